// Distances, angles and dihedrals set by number: the moving part found by cutting one bond, then
// moved along the bond or turned about an axis.
#include "SetGeometry.h"

#include <cmath>
#include <unordered_map>

#include <glm/geometric.hpp>

#include "Measure.h"
#include "Snapshot.h"

namespace KV {

namespace {

constexpr double PI = 3.14159265358979323846;

// Scans only the neighbour list of `a`, so it answers for a bond in either direction as long as
// the list is symmetric, as setSelectedGeometry builds it.
bool bonded(const std::vector<std::vector<size_t>>& neighbours, size_t a, size_t b) {
    for (size_t n : neighbours[a])
        if (n == b)
            return true;
    return false;
}

// The atoms joined to `start` without crossing the bond start-`cut` (no bond cut when `cut` is
// `start`).
std::vector<size_t> sideOf(const std::vector<std::vector<size_t>>& neighbours, size_t start,
                           size_t cut) {
    // Depth-first flood fill with an explicit stack. The cut blocks only the direct step from
    // `start` to `cut`, so if `cut` can still be reached another way, as in a ring, it ends up in
    // the part. For example, with ring 0-1-2-0 and sideOf(2, 1), the walk goes 2, 0, 1.
    std::vector<char> seen(neighbours.size(), 0);
    std::vector<size_t> part{start}, stack{start};
    seen[start] = 1;
    while (!stack.empty()) {
        const size_t at = stack.back();
        stack.pop_back();
        for (size_t n : neighbours[at]) {
            if (seen[n] || (at == start && n == cut && cut != start))
                continue;
            seen[n] = 1;
            part.push_back(n);
            stack.push_back(n);
        }
    }
    // `start` comes first, then the other atoms in the order they were found.
    return part;
}

bool holds(const std::vector<size_t>& part, size_t atom) {
    for (size_t a : part)
        if (a == atom)
            return true;
    return false;
}

// Rodrigues' rotation of p about the axis through `origin` along the unit vector `axis`.
glm::dvec3 turn(const glm::dvec3& p, const glm::dvec3& origin, const glm::dvec3& axis,
                double radians) {
    // `axis` must be of unit length for the result to keep distances, so callers normalize it
    // first.
    const glm::dvec3 v = p - origin;
    const double c = std::cos(radians), s = std::sin(radians);
    return origin + v * c + glm::cross(axis, v) * s + axis * glm::dot(axis, v) * (1 - c);
}

// Only the error is set, so `positions` and `moved` stay empty.
GeometryChange refuse(const std::string& why) {
    GeometryChange change;
    change.error = why;
    return change;
}

std::string number(size_t atom) {
    // Messages number atoms from one: index 0 is shown as "1".
    return std::to_string(atom + 1);
}

} // namespace

// Returns the full set of new positions together with the indices that moved, or only an error.
// `chosen` is in pick order, and `neighbours` must list each bond from both ends.
GeometryChange setGeometry(const std::vector<glm::dvec3>& positions,
                           const std::vector<std::vector<size_t>>& neighbours,
                           const std::vector<size_t>& chosen, double value) {
    const size_t n = chosen.size();
    if (n < 2 || n > 4)
        return refuse("Select two, three or four atoms to set a distance, an angle or a dihedral.");
    // At most six comparisons, since n is at most four.
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < i; ++j)
            if (chosen[i] == chosen[j])
                return refuse("The same atom is selected twice.");
    // Rejects NaN and infinity before the range tests, so they get their own message.
    if (!std::isfinite(value))
        return refuse("The value is not a number.");
    // Indexed by n; entries 0 and 1 are never used.
    const char* what[] = {"", "", "Distance", "Angle", "Dihedral"};
    if (n == 2 && !(value > 0 && value <= 1000))
        return refuse("A distance must be above 0 and at most 1000 \u00c5.");
    if (n == 3 && !(value >= 0 && value <= 180))
        return refuse("An angle must be between 0 and 180\u00b0.");
    if (n == 4 && !(value >= -180 && value <= 360))
        return refuse("A dihedral must be between -180 and 180\u00b0.");
    // A distance needs no bond. For an angle or a dihedral, each atom must be bonded to the next
    // one in pick order.
    const bool chain = n == 2 || [&] {
        for (size_t i = 1; i < n; ++i)
            if (!bonded(neighbours, chosen[i - 1], chosen[i]))
                return false;
        return true;
    }();
    if (!chain)
        return refuse("The selected atoms do not form a bonded chain: each must be bonded to the "
                      "next, in the order selected.");

    // The moving part: the last atom's side of the bond before it (for an angle and a distance)
    // or of the middle bond (for a dihedral).
    const size_t last = chosen[n - 1];
    // For a distance the pivot is the first atom, for an angle it is the vertex, and for a
    // dihedral it is the second atom. The part moved is `from`'s side of the bond to the pivot.
    const size_t pivot = chosen[n == 4 ? 1 : n - 2];
    const size_t from = n == 4 ? chosen[2] : last;
    std::vector<size_t> part;
    // For unbonded atoms, the whole fragment of the last atom moves (`cut` == `start` cuts
    // nothing). This works only if the first atom is not in that fragment.
    if (n == 2 && !bonded(neighbours, chosen[0], last)) {
        part = sideOf(neighbours, last, last);
        if (holds(part, chosen[0]))
            return refuse("Atoms " + number(chosen[0]) + " and " + number(last) +
                          " are joined through other atoms: their distance can be set only "
                          "across a bond or between separate fragments.");
    } else {
        part = sideOf(neighbours, from, pivot);
        // If the pivot can be reached from `from` without the bond, both atoms lie on a ring.
        if (holds(part, pivot))
            return refuse("The bond between atoms " + number(pivot) + " and " + number(from) +
                          " is in a ring: the part beyond it cannot be moved alone.");
    }

    GeometryChange change;
    change.what = what[n];
    change.positions = positions;
    change.moved = part;
    auto& p = change.positions;
    if (n == 2) {
        // Each moved atom gets the same shift along the unit direction from the first atom to the
        // last. For example, a length of 1.5 with a value of 1.2 shifts the part by 0.3 toward the
        // first atom.
        const glm::dvec3 d = p[last] - p[chosen[0]];
        const double length = glm::length(d);
        if (length < 1e-9)
            return refuse("The two atoms are in the same place: there is no direction to move in.");
        const glm::dvec3 shift = d / length * (value - length);
        for (size_t a : part)
            p[a] += shift;
    } else if (n == 3) {
        // These references read the input positions, not `p`, so every rotation starts from
        // unmoved coordinates.
        const glm::dvec3 &a = positions[chosen[0]], &b = positions[chosen[1]];
        const glm::dvec3& c = positions[last];
        // A positive turn about (a-b)×(c-b) carries c-b further away from a-b, so a positive delta
        // widens the angle. For example, going from 109.5 to 120 turns the part by 10.5°.
        glm::dvec3 axis = glm::cross(a - b, c - b);
        // The threshold scales with both bond lengths, so it tests the direction, not the size.
        // For parallel bonds, crossing with the x axis gives a perpendicular, or with y when the
        // bond lies almost along x.
        if (glm::length(axis) < 1e-9 * glm::length(a - b) * glm::length(c - b)) {
            // A straight angle: any axis across the bonds will do.
            const glm::dvec3 u = glm::normalize(a - b);
            axis = glm::cross(u, std::abs(u.x) < 0.9 ? glm::dvec3(1, 0, 0) : glm::dvec3(0, 1, 0));
        }
        axis = glm::normalize(axis);
        const double delta = (value - angleDegrees(a, b, c)) * PI / 180;
        for (size_t k : part)
            p[k] = turn(positions[k], b, axis, delta);
    } else {
        const glm::dvec3 &b = positions[chosen[1]], &c = positions[chosen[2]];
        if (glm::length(c - b) < 1e-9)
            return refuse(
                "The middle atoms are in the same place: there is no axis to turn about.");
        const glm::dvec3 &a = positions[chosen[0]], &d = positions[last];
        // Within 1e-3° of 0 or 180 at either inner atom, one of the plane normals used by
        // dihedralDegrees vanishes.
        if (angleDegrees(a, b, c) < 1e-3 || angleDegrees(a, b, c) > 180 - 1e-3 ||
            angleDegrees(b, c, d) < 1e-3 || angleDegrees(b, c, d) > 180 - 1e-3)
            return refuse("Three of the atoms lie on a line: the dihedral is not defined.");
        // The axis runs through b along the middle bond. c lies on it, so only the atoms past it
        // move.
        const glm::dvec3 axis = glm::normalize(c - b);
        const double now = dihedralDegrees(positions[chosen[0]], b, c, positions[last]);
        double delta = value - now;
        for (size_t k : part)
            p[k] = turn(positions[k], b, axis, delta * PI / 180);
        // The measurement's sense of turning decides the sign: check and turn the other way if
        // the rotation ran against it.
        const double reached = dihedralDegrees(positions[chosen[0]], b, c, p[last]);
        // std::remainder wraps the difference into [-180, 180], so a value of 200 and a reached
        // -160 count as a match.
        double miss = std::remainder(reached - value, 360.0);
        if (std::abs(miss) > 1e-6) {
            // The second pass also turns from the original positions, so it replaces the first
            // turn rather than adding to it.
            for (size_t k : part)
                p[k] = turn(positions[k], b, axis, -delta * PI / 180);
        }
    }
    return change;
}

GeometryChange setSelectedGeometry(const Model& model, double value, AtomVector& atoms) {
    // The pick order is read before the snapshot is taken.
    const AtomVector order = model.getSelectionOrder();
    const Snapshot snapshot = takeSnapshot(model);
    // Handed back so the caller can map the returned indices to the model's atoms.
    atoms = snapshot.atoms;
    std::unordered_map<const Atom*, size_t> index;
    index.reserve(atoms.size());
    for (size_t i = 0; i < atoms.size(); ++i)
        index.emplace(atoms[i].get(), i);
    std::unordered_map<const Atom*, size_t> copyIndex;
    // copyOf builds the copies in the same order as the snapshot's atom list, so a copy's index
    // here is also its index in `atoms`.
    for (size_t i = 0; i < snapshot.copy.first.size(); ++i)
        copyIndex.emplace(snapshot.copy.first[i].get(), i);
    std::vector<glm::dvec3> positions(snapshot.positions.begin(), snapshot.positions.end());
    std::vector<std::vector<size_t>> neighbours(atoms.size());
    // Both ends of each copied bond are copies, so `at` finds them.
    for (const BondPtr& bond : snapshot.copy.second) {
        const size_t a = copyIndex.at(bond->atom1.get()), b = copyIndex.at(bond->atom2.get());
        neighbours[a].push_back(b);
        neighbours[b].push_back(a);
    }
    std::vector<size_t> chosen;
    for (const AtomPtr& atom : order) {
        auto it = index.find(atom.get());
        // Selected atoms missing from the snapshot are dropped, which can bring the count below
        // two.
        if (it != index.end())
            chosen.push_back(it->second);
    }
    return setGeometry(positions, neighbours, chosen, value);
}

} // namespace KV
