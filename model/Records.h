// The molecule's shared records: elements, atoms, bonds and element pairs.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include <glm/vec3.hpp>

#include "Residue.h"

namespace KV {

class Element {
  public:
    std::string name;
    float radius;
    glm::vec3 color;
    uint32_t valence;
    float mass;
    // Atomic number, 1 to 118; 0 for a configured name that is no element of the periodic table.
    uint32_t number = 0;

    static std::shared_ptr<Element> create(std::string name, float radius, uint32_t color,
                                           uint32_t valence, float mass);
    static std::shared_ptr<Element> create(std::string name, float radius, uint32_t color,
                                           uint32_t valence, float mass, uint32_t number);

  private:
    Element(std::string name_, float radius_, uint32_t color_, uint32_t valence_, float mass_,
            uint32_t number_ = 0)
        : name(std::move(name_)), radius(radius_),
          color(float((color_ >> 16) & 0xFF) / 255.0f, float((color_ >> 8) & 0xFF) / 255.0f,
                float(color_ & 0xFF) / 255.0f),
          valence(valence_), mass(mass_), number(number_) {}
    struct shared_enabler;
};

struct Element::shared_enabler : public Element {
    template <typename... Args>
    explicit shared_enabler(Args&&... args) : Element(std::forward<Args>(args)...) {}
};

inline std::shared_ptr<Element> Element::create(std::string name, float radius, uint32_t color,
                                                uint32_t valence, float mass) {
    return std::make_shared<shared_enabler>(std::move(name), radius, color, valence, mass);
}

inline std::shared_ptr<Element> Element::create(std::string name, float radius, uint32_t color,
                                                uint32_t valence, float mass, uint32_t number) {
    return std::make_shared<shared_enabler>(std::move(name), radius, color, valence, mass, number);
}

class Atom {
  public:
    glm::vec3 position;
    std::shared_ptr<Element> element;
    // Formal charge, MIN_CHARGE to MAX_CHARGE; changed under the model's lock, like the element.
    int32_t charge = 0;
    // Where the atom sits in a biopolymer; empty for a plain molecule, so most atoms pay one
    // pointer. The record is never changed once made: atoms copied from this one share it.
    std::shared_ptr<const Residue> residue;

    static constexpr int32_t MIN_CHARGE = -8;
    static constexpr int32_t MAX_CHARGE = 8;

    static std::shared_ptr<Atom> create(std::shared_ptr<Element> element, glm::vec3 position);

  private:
    Atom(std::shared_ptr<Element> element_, glm::vec3 position_)
        : position(position_), element(std::move(element_)) {}
    struct shared_enabler;
};

struct Atom::shared_enabler : public Atom {
    template <typename... Args>
    explicit shared_enabler(Args&&... args) : Atom(std::forward<Args>(args)...) {}
};

inline std::shared_ptr<Atom> Atom::create(std::shared_ptr<Element> element, glm::vec3 position) {
    return std::make_shared<shared_enabler>(std::move(element), position);
}

class Bond {
  public:
    std::shared_ptr<Atom> atom1;
    std::shared_ptr<Atom> atom2;
    int32_t order;

    static std::shared_ptr<Bond> create(std::shared_ptr<Atom> a1, std::shared_ptr<Atom> a2);
    static std::shared_ptr<Bond> create(std::shared_ptr<Atom> a1, std::shared_ptr<Atom> a2,
                                        int32_t order);

  private:
    Bond(std::shared_ptr<Atom> a1, std::shared_ptr<Atom> a2, int32_t order_)
        : atom1(std::move(a1)), atom2(std::move(a2)), order(order_) {}
    struct shared_enabler;
};

struct Bond::shared_enabler : public Bond {
    template <typename... Args>
    explicit shared_enabler(Args&&... args) : Bond(std::forward<Args>(args)...) {}
};

inline std::shared_ptr<Bond> Bond::create(std::shared_ptr<Atom> a1, std::shared_ptr<Atom> a2) {
    return std::make_shared<shared_enabler>(std::move(a1), std::move(a2), 1);
}

inline std::shared_ptr<Bond> Bond::create(std::shared_ptr<Atom> a1, std::shared_ptr<Atom> a2,
                                          int32_t order) {
    return std::make_shared<shared_enabler>(std::move(a1), std::move(a2), order);
}

// An unordered pair; keys the bond-length tables with T = element pointer.
template <typename T> class Pair {
  public:
    T first;
    T second;

    static std::shared_ptr<Pair<T>> create(T first, T second);

  private:
    Pair(T first_, T second_) : first(std::move(first_)), second(std::move(second_)) {}
    struct shared_enabler;
};

template <typename T> struct Pair<T>::shared_enabler : public Pair<T> {
    shared_enabler(T a, T b) : Pair<T>(std::move(a), std::move(b)) {}
};

template <typename T> std::shared_ptr<Pair<T>> Pair<T>::create(T first, T second) {
    return std::make_shared<shared_enabler>(std::move(first), std::move(second));
}

using ElementPair = Pair<std::shared_ptr<Element>>;

// Bonds are equal when they join the same two atoms, in either order; the order is ignored.
inline bool operator==(const std::shared_ptr<Bond>& a, const std::shared_ptr<Bond>& b) {
    if (a.get() == b.get())
        return true;
    if (!a || !b)
        return false;
    return (a->atom1 == b->atom1 && a->atom2 == b->atom2) ||
           (a->atom1 == b->atom2 && a->atom2 == b->atom1);
}

inline bool operator==(const std::shared_ptr<ElementPair>& a,
                       const std::shared_ptr<ElementPair>& b) {
    if (a.get() == b.get())
        return true;
    if (!a || !b)
        return false;
    return (a->first == b->first && a->second == b->second) ||
           (a->first == b->second && a->second == b->first);
}

} // namespace KV

namespace std {
// Elements hash by content; every name occurs once, so equal pointers give equal hashes.
template <> struct hash<std::shared_ptr<KV::Element>> {
    size_t operator()(const std::shared_ptr<KV::Element>& e) const noexcept {
        if (!e)
            return 0;
        uint64_t h = 0;
        h += std::hash<std::string>{}(e->name);
        h += std::hash<float>{}(e->radius);
        h += std::hash<float>{}(e->color.r);
        h += std::hash<float>{}(e->color.g);
        h += std::hash<float>{}(e->color.b);
        h += std::hash<float>{}(e->mass);
        h += uint64_t(e->valence);
        return size_t(h);
    }
};
} // namespace std

namespace KV {

struct up_hash {
    size_t operator()(const std::shared_ptr<ElementPair>& p) const noexcept {
        std::hash<std::shared_ptr<Element>> h;
        return size_t(uint64_t(h(p->first)) + uint64_t(h(p->second)));
    }
};

// Key equality for the bond tables (unordered pair equality).
struct up_equal {
    bool operator()(const std::shared_ptr<ElementPair>& a,
                    const std::shared_ptr<ElementPair>& b) const noexcept {
        return a == b;
    }
};

} // namespace KV
