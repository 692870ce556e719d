/*
 * Keeps one list of geometric constraints per model: fixed atoms, distances, angles and dihedrals.
 * It also writes these constraints as text records and reads them back. A constraint holds atom
 * pointers. While not all of its atoms are in the model it stays in the list but is left out of
 * current(), of remove()'s numbering and of the records, and it shows again once they are all
 * back. indexOf takes the model's lock and releases it before the list's own mutex is taken, so
 * the two locks are never held together.
 */
#include "Constraints.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <locale>
#include <map>
#include <sstream>

#include "Measure.h"

namespace KV {

namespace {

// The largest distance a constraint accepts, in angstrom.
constexpr double MAX_DISTANCE = 100.0;

// Index of each atom of the model, for the numbers the list shows and for presence checks.
std::unordered_map<const Atom*, size_t> indexOf(const Model& model) {
    std::unordered_map<const Atom*, size_t> index;
    std::lock_guard lock(model.mutex);
    index.reserve(model.atoms.size());
    for (size_t i = 0; i < model.atoms.size(); ++i)
        index.emplace(model.atoms[i].get(), i);
    return index;
}

// A null atom counts as absent.
bool allIn(const Constraint& c, const std::unordered_map<const Atom*, size_t>& index) {
    return std::all_of(c.atoms.begin(), c.atoms.end(),
                       [&](const AtomPtr& a) { return a && index.count(a.get()); });
}

// The same atoms forwards or reversed match. So B-A matches A-B, and D-C-B-A matches A-B-C-D.
bool sameAtoms(const Constraint& a, const Constraint& b) {
    if (a.atoms.size() != b.atoms.size())
        return false;
    return a.atoms == b.atoms ||
           std::equal(a.atoms.begin(), a.atoms.end(), b.atoms.rbegin(), b.atoms.rend());
}

} // namespace

// The kind comes from the atom count alone. One atom, or any count outside 2 to 4, means a fixed
// atom.
Constraint::Kind Constraint::kind() const {
    switch (atoms.size()) {
    case 2:
        return Kind::Distance;
    case 3:
        return Kind::Angle;
    case 4:
        return Kind::Dihedral;
    default:
        return Kind::Atom;
    }
}

std::string Constraint::kindName() const {
    switch (kind()) {
    case Kind::Distance:
        return "Distance";
    case Kind::Angle:
        return "Angle";
    case Kind::Dihedral:
        return "Dihedral";
    case Kind::Atom:
        break;
    }
    return "Fix";
}

// Checks run in this order: atom count, distinct atoms, presence in the model, a finite value,
// then the range for the kind. The first failure's sentence is returned, and an empty string means
// the constraint was stored.
std::string Constraints::add(const Model& model, Constraint constraint) {
    const size_t n = constraint.atoms.size();
    if (n < 1 || n > 4)
        return "A constraint holds one to four atoms";
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 1; j < n; ++j)
            if (constraint.atoms[i] == constraint.atoms[j])
                return "A constraint's atoms must be different";
    if (!allIn(constraint, indexOf(model)))
        return "The atoms are not in the molecule";
    double& v = constraint.value;
    if (!std::isfinite(v))
        return "The value is not a number";
    switch (constraint.kind()) {
    case Constraint::Kind::Atom:
        v = 0;
        break;
    case Constraint::Kind::Distance:
        if (v <= 0 || v > MAX_DISTANCE)
            return "A distance lies between 0 and 100 \u00c5";
        break;
    case Constraint::Kind::Angle:
        if (v < 0 || v > 180)
            return "An angle lies between 0 and 180\u00b0";
        break;
    case Constraint::Kind::Dihedral:
        if (v < -180 || v > 180)
            return "A dihedral lies between -180 and 180\u00b0";
        // -180 and 180 are the same dihedral, so it is stored as 180.
        if (v == -180)
            v = 180;
        break;
    }
    std::lock_guard lock(mutex);
    // A constraint over the same atoms, in either direction, replaces the old one. Adding B-A 1.5
    // after A-B 1.2 leaves one entry, B-A 1.5.
    auto same = std::find_if(list.begin(), list.end(),
                             [&](const Constraint& c) { return sameAtoms(c, constraint); });
    if (same != list.end())
        *same = std::move(constraint);
    else
        list.push_back(std::move(constraint));
    return "";
}

std::vector<Constraint> Constraints::current(const Model& model) const {
    const auto index = indexOf(model);
    std::vector<Constraint> out;
    std::lock_guard lock(mutex);
    for (const Constraint& c : list)
        if (allIn(c, index))
            out.push_back(c);
    return out;
}

// The index counts only constraints whose atoms are all present, the same numbering current()
// gives. It returns false when the index is beyond them.
bool Constraints::remove(const Model& model, size_t index) {
    const auto present = indexOf(model);
    std::lock_guard lock(mutex);
    size_t k = 0;
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (!allIn(*it, present))
            continue;
        if (k++ == index) {
            list.erase(it);
            return true;
        }
    }
    return false;
}

void Constraints::clear() {
    std::lock_guard lock(mutex);
    list.clear();
}

// Unlike current(), this does not check that the atoms are still in the model.
std::unordered_set<const Atom*> Constraints::fixedAtoms() const {
    std::unordered_set<const Atom*> fixed;
    std::lock_guard lock(mutex);
    for (const Constraint& c : list)
        if (c.kind() == Constraint::Kind::Atom && !c.atoms.empty())
            fixed.insert(c.atoms[0].get());
    return fixed;
}

bool Constraints::hasFixedAtoms() const {
    std::lock_guard lock(mutex);
    return std::any_of(list.begin(), list.end(),
                       [](const Constraint& c) { return c.kind() == Constraint::Kind::Atom; });
}

bool Constraints::empty() const {
    std::lock_guard lock(mutex);
    return list.empty();
}

Constraints& constraintsOf(const Model& model) {
    // One list per molecule for the life of the program: a molecule is made once per window.
    static std::mutex registryMutex;
    static std::map<const Model*, std::unique_ptr<Constraints>> registry;
    std::lock_guard lock(registryMutex);
    // Entries are never erased, and each list lives behind its own unique_ptr, so a returned
    // reference stays valid.
    std::unique_ptr<Constraints>& slot = registry[&model];
    if (!slot)
        slot = std::make_unique<Constraints>();
    return *slot;
}

// Every atom must be non-null. A fixed atom measures as 0.
double measureConstraint(const Constraint& c) {
    std::vector<glm::dvec3> p;
    for (const AtomPtr& a : c.atoms)
        p.emplace_back(a->position);
    switch (c.kind()) {
    case Constraint::Kind::Distance:
        return distance(p[0], p[1]);
    case Constraint::Kind::Angle:
        return angleDegrees(p[0], p[1], p[2]);
    case Constraint::Kind::Dihedral:
        return dihedralDegrees(p[0], p[1], p[2], p[3]);
    case Constraint::Kind::Atom:
        break;
    }
    return 0;
}

// Atom numbers are 1-based, with "?" for an atom not in the model. For example: Angle 3-1-4
// (H-C-H) 109.50°.
std::string describe(const Constraint& c, const Model& model) {
    const auto index = indexOf(model);
    std::string numbers;
    std::string elements;
    for (const AtomPtr& a : c.atoms) {
        const auto at = index.find(a.get());
        numbers += (numbers.empty() ? "" : "-") +
                   (at == index.end() ? std::string("?") : std::to_string(at->second + 1));
        elements += (elements.empty() ? "" : "-") + a->element->name;
    }
    if (c.kind() == Constraint::Kind::Atom)
        return "Fix atom " + numbers + " (" + elements + ")";
    char value[48];
    if (c.kind() == Constraint::Kind::Distance)
        std::snprintf(value, sizeof value, "%.3f \u00c5", c.value);
    else
        std::snprintf(value, sizeof value, "%.2f\u00b0", c.value);
    return c.kindName() + " " + numbers + " (" + elements + ") " + value;
}

// Writes one record per visible constraint after a leading newline, with atoms as 0-based indices
// in model order. Example: "Hold 0 1 1.540000". Distances get six decimals, angles and dihedrals
// four, and Fix records no value.
std::string constraintRecords(const Model& model) {
    const std::vector<Constraint> list = constraintsOf(model).current(model);
    if (list.empty())
        return "";
    const auto index = indexOf(model);
    std::string text = "\n";
    for (const Constraint& c : list) {
        text += c.kind() == Constraint::Kind::Atom ? "Fix" : "Hold";
        for (const AtomPtr& a : c.atoms)
            text += " " + std::to_string(index.at(a.get()));
        if (c.kind() != Constraint::Kind::Atom) {
            char value[48];
            std::snprintf(value, sizeof value,
                          c.kind() == Constraint::Kind::Distance ? " %.6f" : " %.4f", c.value);
            text += value;
        }
        text += "\n";
    }
    return text;
}

// An atom index must be below the number of Atom lines seen so far, so a record can only name
// atoms listed before it. Records that fail are counted in skipped.
std::vector<Constraint> readConstraintRecords(std::istream& in, const AtomVector& atoms,
                                              size_t& skipped) {
    skipped = 0;
    std::vector<Constraint> found;
    size_t atomLines = 0;
    std::string line;
    while (Model::getline(in, line)) {
        std::istringstream words(line);
        words.imbue(std::locale::classic());
        std::string kind;
        words >> kind;
        if (kind == Model::FILE_FIELD_ATOM) {
            ++atomLines;
            continue;
        }
        if (kind != "Fix" && kind != "Hold")
            continue;
        std::vector<std::string> rest;
        for (std::string w; words >> w;)
            rest.push_back(w);
        // For Hold the last word is the value and the rest are atoms, so 3 to 5 words give 2 to 4
        // atoms. When rest is empty the count wraps, but good is already false and the loop never
        // runs.
        const size_t count = kind == "Fix" ? rest.size() : rest.size() - 1;
        bool good = kind == "Fix" ? rest.size() == 1 : rest.size() >= 3 && rest.size() <= 5;
        Constraint c;
        for (size_t k = 0; good && k < count; ++k) {
            const std::string& w = rest[k];
            size_t position = 0;
            // from_chars refuses a sign or trailing text, so "-1" and "2a" fail.
            const auto [end, error] = std::from_chars(w.data(), w.data() + w.size(), position);
            good = error == std::errc() && end == w.data() + w.size() && position < atomLines &&
                   position < atoms.size();
            if (good)
                c.atoms.push_back(atoms[position]);
        }
        if (good && kind == "Hold") {
            // The value is read in the classic locale and must use the whole word. Its range is
            // not checked here.
            std::istringstream number(rest.back());
            number.imbue(std::locale::classic());
            good = bool(number >> c.value) && number.peek() == std::char_traits<char>::eof();
        }
        if (good)
            found.push_back(std::move(c));
        else
            ++skipped;
    }
    // If the Atom line count differs from the atoms given, no index can be trusted, so every
    // record found is dropped and counted as skipped.
    if (atomLines != atoms.size()) {
        skipped += found.size();
        found.clear();
    }
    return found;
}

} // namespace KV
