/*
 * Measures sampled grids, sets up empty grids around a molecule, and reads and writes Gaussian
 * cube files. readCube walks the file in its order: the two comment lines, the origin line, three
 * grid directions, the atoms, an optional orbital list, then the values. It converts ångström
 * lengths to bohr and stops at the first problem with a reason and an emptied Cube. writeCube
 * writes the same layout back in fixed-width columns. volumeAround gives only the box, with its
 * origin, steps and counts. Its values are left for the caller to fill in the order that
 * Volume::at indexes them.
 */
#include "qc/Volume.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <istream>
#include <limits>
#include <ostream>
#include <sstream>

#include <glm/geometric.hpp>

namespace KV::QC {

// The absolute triple product of the three step vectors is the volume of one parallelepiped cell.
// Steps of 0.1 bohr along x, y and z give 0.001 bohr³.
double Volume::cellVolume() const {
    return std::abs(glm::dot(axes[0], glm::cross(axes[1], axes[2])));
}

// A plain Riemann sum. Density values adding up to 10000 on cells of 0.001 bohr³ integrate to 10
// electrons.
double Volume::integral() const {
    double sum = 0;
    for (double v : values)
        sum += v;
    return sum * cellVolume();
}

double Volume::integralOfSquare() const {
    double sum = 0;
    for (double v : values)
        sum += v * v;
    return sum * cellVolume();
}

double gridSpacing(GridQuality quality) {
    switch (quality) {
    case GridQuality::Coarse:
        return 0.25;
    case GridQuality::Medium:
        return 0.15;
    case GridQuality::Fine:
        return 0.1;
    }
    // Reached only for a value outside the enumeration, which gets the medium spacing.
    return 0.15;
}

Volume volumeAround(const std::vector<glm::dvec3>& positionsBohr, double spacing, double margin) {
    glm::dvec3 low(0.0), high(0.0);
    if (!positionsBohr.empty()) {
        low = high = positionsBohr.front();
        for (const auto& p : positionsBohr) {
            low = glm::min(low, p);
            high = glm::max(high, p);
        }
    }
    low -= glm::dvec3(margin);
    high += glm::dvec3(margin);
    Volume v;
    v.origin = low;
    for (int d = 0; d < 3; ++d) {
        v.counts[std::size_t(d)] = int(std::ceil((high[d] - low[d]) / spacing)) + 1;
        v.axes[std::size_t(d)] = glm::dvec3(0.0);
        v.axes[std::size_t(d)][d] = spacing;
    }
    return v;
}

namespace {

// Dropping a trailing carriage return lets files with CRLF line ends read too.
bool readLine(std::istream& in, std::string& line) {
    if (!std::getline(in, line))
        return false;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return true;
}

// Reads exactly `n` numbers from a line; false when it has fewer or they do not read.
bool numbers(const std::string& line, std::size_t n, std::vector<double>& out) {
    // Numbers after the first n on the line are ignored.
    std::istringstream s(line);
    out.clear();
    double x;
    while (out.size() < n && s >> x)
        out.push_back(x);
    return out.size() == n &&
           std::all_of(out.begin(), out.end(), [](double v) { return std::isfinite(v); });
}

} // namespace

CubeOutcome readCube(std::istream& in) {
    CubeOutcome r;
    Cube& c = r.cube;
    // Clearing the cube means a failed read never hands back partly filled data.
    auto fail = [&](const std::string& why) {
        r.error = why;
        r.cube = Cube{};
        return r;
    };
    std::string line;
    if (!readLine(in, c.title) || !readLine(in, c.comment))
        return fail("the file ends before the cube's header");
    std::vector<double> w;
    // Atom count (negative when orbital numbers follow the atoms) and the origin.
    if (!readLine(in, line) || !numbers(line, 4, w))
        return fail("line 3 does not give the number of atoms and the origin");
    // Rounding and comparing against w[0] rejects a fractional count. A negative count flags the
    // orbital list that follows the atoms.
    const long atomsSigned = std::lround(w[0]);
    const bool withOrbitals = atomsSigned < 0;
    const long atoms = std::labs(atomsSigned);
    if (w[0] != double(atomsSigned) || atoms > 1000000)
        return fail("line 3 does not give a whole number of atoms");
    // Lengths and charges beyond these are no molecule's; the fixed-point columns Korvane writes
    // them back in could not hold them either.
    constexpr double LARGEST = 1.0e6;
    // Checks the line's numbers from index `from` onward, which skips the leading count or element
    // number.
    auto sane = [&](std::size_t from) {
        return std::all_of(w.begin() + std::ptrdiff_t(from), w.end(),
                           [&](double v) { return std::abs(v) <= LARGEST; });
    };
    if (!sane(1))
        return fail("line 3 gives an origin beyond a million bohr");
    c.volume.origin = {w[1], w[2], w[3]};
    bool angstrom = false;
    for (int d = 0; d < 3; ++d) {
        if (!readLine(in, line) || !numbers(line, 4, w))
            return fail("line " + std::to_string(4 + d) + " does not give a grid direction");
        // A count may be negative but must be whole, nonzero and at most 100000 in size.
        if (w[0] != std::round(w[0]) || w[0] == 0 || std::abs(w[0]) > 100000)
            return fail("line " + std::to_string(4 + d) +
                        " does not give a whole, positive number of points");
        if (!sane(1))
            return fail("line " + std::to_string(4 + d) + " gives a step beyond a million bohr");
        // A negative count means the lengths are in ångström.
        angstrom = angstrom || w[0] < 0;
        c.volume.counts[std::size_t(d)] = int(std::abs(w[0]));
        c.volume.axes[std::size_t(d)] = {w[1], w[2], w[3]};
    }
    // The product is formed in double so it cannot overflow int: 1000 points along each direction
    // gives 1e9, which is rejected.
    if (double(c.volume.counts[0]) * c.volume.counts[1] * c.volume.counts[2] > 4.0e8)
        return fail("the grid has more points than Korvane keeps");
    const double toBohr = angstrom ? 1.0 / 0.52917721092 : 1.0;
    c.volume.origin *= toBohr;
    for (auto& a : c.volume.axes)
        a *= toBohr;
    for (long a = 0; a < atoms; ++a) {
        if (!readLine(in, line) || !numbers(line, 5, w))
            return fail("atom " + std::to_string(a + 1) + " of " + std::to_string(atoms) +
                        " does not read");
        // Element 0 is accepted, so atoms with no element still read.
        if (w[0] != std::round(w[0]) || w[0] < 0 || w[0] > 118)
            return fail("atom " + std::to_string(a + 1) + " has no element number");
        if (!sane(1))
            return fail("atom " + std::to_string(a + 1) + " lies beyond a million bohr");
        c.atomicNumbers.push_back(int(w[0]));
        c.atomCharges.push_back(w[1]);
        c.positions.push_back(glm::dvec3(w[2], w[3], w[4]) * toBohr);
    }
    std::size_t perPoint = 1;
    if (withOrbitals) {
        // The count of orbitals, then their numbers, on one or more lines.
        double count = -1;
        // The orbital list is read by words rather than lines, so it may span lines and may start
        // on the line right after the atoms.
        if (!(in >> count) || count < 1 || count > 100000 || count != std::round(count))
            return fail("the list of orbitals does not read");
        for (int i = 0; i < int(count); ++i) {
            double n;
            if (!(in >> n) || n != std::round(n) || std::abs(n) > 1.0e6)
                return fail("the list of orbitals does not read");
            c.orbitalNumbers.push_back(int(n));
        }
        perPoint = c.orbitalNumbers.size();
    }
    const std::size_t expected = c.volume.size();
    // Room for what a small file can hold; a header may claim far more points than follow.
    c.volume.values.reserve(std::min<std::size_t>(expected, std::size_t(1) << 20));
    std::size_t read = 0;
    const std::size_t total = expected * perPoint;
    std::string word;
    // Values come grouped by point, one for each listed orbital, and only the first of each group
    // is kept. With 3 orbitals, the values at reads 0, 3, 6, ... are kept.
    while (read < total && in >> word) {
        char* end = nullptr;
        double v = std::strtod(word.c_str(), &end);
        // strtod must use up the whole word and give a finite value. The quoted word in the
        // message is cut to 20 characters.
        if (end == word.c_str() || *end != '\0' || !std::isfinite(v))
            return fail("value " + std::to_string(read + 1) + " (\"" + word.substr(0, 20) +
                        "\") is not a number");
        if (read % perPoint == 0)
            c.volume.values.push_back(v);
        ++read;
    }
    // Running short is an error, but anything after the last needed value is left unread.
    if (read < total)
        return fail("the cube has " + std::to_string(read) + " values where its dimensions " +
                    std::to_string(c.volume.counts[0]) + " × " +
                    std::to_string(c.volume.counts[1]) + " × " +
                    std::to_string(c.volume.counts[2]) + " need " + std::to_string(total));
    return r;
}

void writeCube(std::ostream& out, const Cube& cube) {
    // Line breaks inside the title or comment are turned into spaces, which keeps the header at
    // exactly two lines.
    auto oneLine = [](std::string s) {
        std::replace(s.begin(), s.end(), '\n', ' ');
        std::replace(s.begin(), s.end(), '\r', ' ');
        return s;
    };
    out << oneLine(cube.title) << '\n' << oneLine(cube.comment) << '\n';
    char buffer[128];
    const Volume& v = cube.volume;
    // The atom count is written as it is, with no orbital list after the atoms.
    std::snprintf(buffer, sizeof buffer, "%5d %11.6f %11.6f %11.6f\n",
                  int(cube.atomicNumbers.size()), v.origin.x, v.origin.y, v.origin.z);
    out << buffer;
    for (int d = 0; d < 3; ++d) {
        const auto& a = v.axes[std::size_t(d)];
        // readCube stores counts without their sign, so a cube it read is written back with
        // positive counts and read again as bohr.
        std::snprintf(buffer, sizeof buffer, "%5d %11.6f %11.6f %11.6f\n", v.counts[std::size_t(d)],
                      a.x, a.y, a.z);
        out << buffer;
    }
    for (std::size_t i = 0; i < cube.atomicNumbers.size(); ++i) {
        // When the charges list is shorter, the atomic number stands in as the charge. The
        // positions list, by contrast, must have an entry for every atom.
        double charge =
            i < cube.atomCharges.size() ? cube.atomCharges[i] : double(cube.atomicNumbers[i]);
        const auto& p = cube.positions[i];
        std::snprintf(buffer, sizeof buffer, "%5d %11.6f %11.6f %11.6f %11.6f\n",
                      cube.atomicNumbers[i], charge, p.x, p.y, p.z);
        out << buffer;
    }
    // Six values to a line, a new line after each run of the last direction.
    const int n2 = v.counts[2];
    // Each run of counts[2] values is one row along the last direction. A newline follows every
    // sixth value and the row's end: with counts[2] = 10, a row takes a line of 6 and a line of 4.
    for (std::size_t start = 0; start < v.values.size(); start += std::size_t(n2)) {
        for (int k = 0; k < n2; ++k) {
            std::snprintf(buffer, sizeof buffer, " %12.5E", v.values[start + std::size_t(k)]);
            out << buffer;
            if (k % 6 == 5 || k == n2 - 1)
                out << '\n';
        }
    }
}

} // namespace KV::QC
