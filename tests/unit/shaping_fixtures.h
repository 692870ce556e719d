// Small helpers shared by the shaping tests: models from a configuration text, molecules
// built atom by atom, and exact comparison of positions.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include <glm/vec2.hpp>
#include <gtest/gtest.h>

#include "model/Model.h"

namespace shaping_test {

// A model read from the given configuration text (written to a private temporary directory).
inline std::unique_ptr<KV::Model> modelFromConfig(const std::string& text,
                                                  const KV::Settings& settings) {
    static int serial = 0;
    auto dir = std::filesystem::temp_directory_path() /
               ("kv-shaping-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "config") << text;
    auto model = std::make_unique<KV::Model>(dir.string(), "config", settings);
    std::filesystem::remove_all(dir);
    return model;
}

// A model with the program's own configuration.
inline std::unique_ptr<KV::Model> programModel(const KV::Settings& settings) {
    return std::make_unique<KV::Model>(std::string(KV_SOURCE_DIR) + "/resources", "config",
                                       settings);
}

// Builds molecules straight into the model's lists, so that fixtures are not limited by the
// bonding rules.
struct Builder {
    KV::Model& model;

    KV::AtomPtr atom(const std::string& element, glm::vec3 position) {
        auto e = model.findElementByName(element);
        EXPECT_TRUE(e) << element;
        auto a = KV::Atom::create(e, position);
        model.atoms.push_back(a);
        return a;
    }
    KV::BondPtr bond(const KV::AtomPtr& a, const KV::AtomPtr& b, int32_t order = 1) {
        auto bond = KV::Bond::create(a, b, order);
        model.bonds.push_back(bond);
        return bond;
    }
    // A ring of the given elements around the z axis, alternately puckered up and down, bonded
    // in order with the given orders (the last bond closes the ring).
    std::vector<KV::AtomPtr> ring(const std::vector<std::string>& elements, glm::vec2 radius,
                                  float pucker, const std::vector<int32_t>& orders) {
        std::vector<KV::AtomPtr> made;
        const size_t n = elements.size();
        for (size_t i = 0; i < n; ++i) {
            const float a = 6.2831853f * float(i) / float(n);
            made.push_back(atom(elements[i], {radius.x * std::cos(a), radius.y * std::sin(a),
                                              i % 2 ? pucker : -pucker}));
        }
        for (size_t i = 0; i < n; ++i)
            bond(made[i], made[(i + 1) % n], orders[i]);
        return made;
    }
    // The missing hydrogens, as the program adds them.
    void hydrogenate() { model.addFrag(model.createHydrogensFrag(), false); }
};

// Copies atoms (same elements and positions) and bonds (same atoms by index, same orders).
inline void copyMolecule(const KV::Model& from, KV::Model& to) {
    std::vector<KV::AtomPtr> made;
    for (const auto& a : from.atoms) {
        made.push_back(KV::Atom::create(to.findElementByName(a->element->name), a->position));
        to.atoms.push_back(made.back());
    }
    auto indexOf = [&](const KV::AtomPtr& a) {
        for (size_t i = 0; i < from.atoms.size(); ++i)
            if (from.atoms[i] == a)
                return i;
        ADD_FAILURE() << "bond atom not in the atom list";
        return size_t(0);
    };
    for (const auto& b : from.bonds)
        to.bonds.push_back(
            KV::Bond::create(made[indexOf(b->atom1)], made[indexOf(b->atom2)], b->order));
}

inline uint32_t bits(float f) {
    return std::bit_cast<uint32_t>(f);
}

// True when every coordinate of every atom has the same bits in both models.
inline ::testing::AssertionResult samePositions(const KV::Model& a, const KV::Model& b) {
    if (a.atoms.size() != b.atoms.size())
        return ::testing::AssertionFailure() << "atom counts differ";
    for (size_t i = 0; i < a.atoms.size(); ++i)
        for (int c = 0; c < 3; ++c)
            if (bits(a.atoms[i]->position[c]) != bits(b.atoms[i]->position[c]))
                return ::testing::AssertionFailure()
                       << "atom " << i << " coordinate " << c << ": " << a.atoms[i]->position[c]
                       << " vs " << b.atoms[i]->position[c];
    return ::testing::AssertionSuccess();
}

} // namespace shaping_test

namespace shaping_test {

// Round force constants and a few made-up elements: B forced to three directions, Q to four
// (it is listed for both), O to four, P takes five bonds.
inline std::string testConfig(const std::string& without = "") {
    const std::vector<std::string> lines = {
        "Element C 1.7 0x909090 4 12.011",
        "Element H 1.2 0xFFFFFF 1 1.008",
        "Element N 1.55 0x3050F8 4 14.007",
        "Element O 1.52 0xFF0D0D 2 15.999",
        "Element B 1.9 0xFFB5B5 3 10.81",
        "Element Q 1.9 0x000000 4 1.0",
        "Element P 1.8 0xFF8000 5 30.974",
        "AlwaysSP3 B Q",
        "AlwaysSP4 O Q",
        "Stiffness Distance 2.0",
        "Stiffness Angle 3.0",
        "Stiffness TorsionSp2Sp2 5.0",
        "Stiffness TorsionSp3Sp3 7.0",
        "Stiffness OutOfPlane 11.0",
        "Bond 1 C C 1.5",
        "Bond 2 C C 1.3",
        "Bond 1 C H 1.1",
        "Bond 1 O H 0.96",
        "Bond 1 C N 1.47",
        "Bond 2 C N 1.28",
        "Bond 1 N H 1.01",
    };
    std::string text;
    for (const auto& line : lines)
        if (without.empty() || (" " + line + " ").find(" " + without + " ") == std::string::npos)
            text += line + "\n";
    return text;
}

} // namespace shaping_test
