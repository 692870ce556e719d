/*
 * Builds the basis functions of a quantum-chemistry result as normalised contracted Gaussian
 * shells and evaluates them, the orbitals and the electron density at points and on grids. make
 * validates the result, calls addShell once per shell (twice for a shell of type -1), copies the
 * orbital data and then calls finishShells, which has to come last because it sets the cut-off
 * distances that functionsAt relies on. functionsAt is the core evaluator: orbitalAt, densityAt
 * and the grid fills all combine its per-function values with coefficient rows of functionCount_
 * entries each. overlap and orbitalNorms let make choose how Cartesian coefficients are
 * normalised, and volumeOf ties everything to a grid around the molecule.
 */
#include "qc/Wavefunction.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <thread>

namespace KV::QC {

namespace {

// Geometry positions are multiplied by this to get bohr, the unit every evaluation here works in.
constexpr double BohrPerAngstrom = 1.0 / 0.52917721092;

// Multiplies n, n-2, n-4 and so on down to 2 or 1, so 5!! = 15; (-1)!! = 1 is what the Gaussian
// moment formulas need for a zero power.
double doubleFactorial(int n) { // (n)!!, 1 for n <= 0
    double r = 1;
    for (int k = n; k > 1; k -= 2)
        r *= k;
    return r;
}

double binomial(int n, int k) {
    // Returning 0 out of range lets solidHarmonic and overlap1d use indices past n without
    // checking them.
    if (k < 0 || k > n)
        return 0;
    double r = 1;
    // Dividing at each step keeps every intermediate value a binomial itself, so it stays exact:
    // binomial(5,2) goes 1·4/1 = 4, then 4·5/2 = 10.
    for (int i = 1; i <= k; ++i)
        r = r * (n - k + i) / i;
    return r;
}

// The Cartesian powers of a shell of angular momentum l, in the file's order.
std::vector<std::array<int, 3>> cartesianOrder(int l, bool gaussianOrder) {
    using P = std::array<int, 3>;
    // Shells up to f, and g outside Gaussian, have fixed tables; everything else falls through to
    // the generated order. Every list holds (l+1)(l+2)/2 entries.
    switch (l) {
    case 0:
        return {P{0, 0, 0}};
    case 1:
        return {P{1, 0, 0}, P{0, 1, 0}, P{0, 0, 1}};
    case 2:
        return {P{2, 0, 0}, P{0, 2, 0}, P{0, 0, 2}, P{1, 1, 0}, P{1, 0, 1}, P{0, 1, 1}};
    case 3:
        return {P{3, 0, 0}, P{0, 3, 0}, P{0, 0, 3}, P{1, 2, 0}, P{2, 1, 0},
                P{2, 0, 1}, P{1, 0, 2}, P{0, 1, 2}, P{0, 2, 1}, P{1, 1, 1}};
    case 4:
        if (!gaussianOrder)
            return {P{4, 0, 0}, P{0, 4, 0}, P{0, 0, 4}, P{3, 1, 0}, P{3, 0, 1},
                    P{1, 3, 0}, P{0, 3, 1}, P{1, 0, 3}, P{0, 1, 3}, P{2, 2, 0},
                    P{2, 0, 2}, P{0, 2, 2}, P{2, 1, 1}, P{1, 2, 1}, P{1, 1, 2}};
        break;
    default:
        break;
    }
    // Higher shells, and Gaussian's g: x descending, then y descending, reversed for Gaussian.
    std::vector<P> order;
    // For l = 4 this yields (4,0,0), (3,1,0), (3,0,1), (2,2,0) and so on; reversing it for
    // Gaussian starts at (0,0,4), (0,1,3), (0,2,2).
    for (int a = l; a >= 0; --a)
        for (int b = l - a; b >= 0; --b)
            order.push_back(P{a, b, l - a - b});
    if (gaussianOrder)
        std::reverse(order.begin(), order.end());
    return order;
}

// ∫ P Q e^{-s r²} / (π/s)^{3/2} for the monomials' sums, all centred at one point.
double angularOverlap(const std::vector<std::array<double, 4>>& p, double twoS) {
    // Each entry is (coefficient, x power, y power, z power). Along one axis, ∫ x^n e^{-s x²} is
    // (n-1)!!/(2s)^{n/2} times √(π/s), and the √π factors are divided out. Odd powers integrate to
    // zero by symmetry. addShell passes twoS = 1, and with that a lone x^l gives (2l-1)!!.
    double total = 0;
    for (const auto& a : p)
        for (const auto& b : p) {
            int x = int(a[1] + b[1]), y = int(a[2] + b[2]), z = int(a[3] + b[3]);
            if (x % 2 || y % 2 || z % 2)
                continue;
            total += a[0] * b[0] * doubleFactorial(x - 1) * doubleFactorial(y - 1) *
                     doubleFactorial(z - 1) / std::pow(twoS, (x + y + z) / 2);
        }
    return total;
}

// Real solid harmonic r^l S_lm as a sum of monomials (coefficient, x, y, z), not normalised.
std::vector<std::array<double, 4>> solidHarmonic(int l, int m) {
    // Every (t, u, k) triple adds one monomial, and several triples can land on the same powers.
    // Scanning the existing terms merges them. For m ≥ 0, k runs over even values, so y appears
    // only to even powers; for m < 0 it runs over odd values. Example: l = 1 gives z for m = 0, x
    // for m = 1 and y for m = -1, each with coefficient 1.
    std::vector<std::array<double, 4>> terms;
    const int am = std::abs(m);
    const int k0 = m >= 0 ? 0 : 1;
    for (int t = 0; t <= (l - am) / 2; ++t)
        for (int u = 0; u <= t; ++u)
            for (int k = k0; k <= am; k += 2) {
                double sign = ((t + (k - k0) / 2) % 2) ? -1.0 : 1.0;
                double c = sign * std::pow(0.25, t) * binomial(l, t) * binomial(l - t, am + t) *
                           binomial(t, u) * binomial(am, k);
                int x = 2 * t + am - 2 * u - k, y = 2 * u + k, z = l - 2 * t - am;
                bool merged = false;
                for (auto& term : terms)
                    if (int(term[1]) == x && int(term[2]) == y && int(term[3]) == z) {
                        term[0] += c;
                        merged = true;
                    }
                if (!merged)
                    terms.push_back({c, double(x), double(y), double(z)});
            }
    return terms;
}

// ∫ (x-A)^a (x-B)^b e^{-α(x-A)² - β(x-B)²} dx without the exp(-αβ/p (A-B)²) factor.
double overlap1d(int a, int b, double A, double B, double alpha, double beta) {
    // Uses the Gaussian product theorem: the two Gaussians combine into one of exponent p centred
    // at P. Each power is expanded binomially around P, and only even total powers survive; with a
    // = b = 0 the result is √(π/p).
    double p = alpha + beta;
    double P = (alpha * A + beta * B) / p;
    double total = 0;
    for (int i = 0; i <= a; ++i)
        for (int j = 0; j <= b; ++j) {
            int n = i + j;
            if (n % 2)
                continue;
            total += binomial(a, i) * binomial(b, j) * std::pow(P - A, a - i) *
                     std::pow(P - B, b - j) * doubleFactorial(n - 1) / std::pow(2 * p, n / 2) *
                     std::sqrt(std::numbers::pi / p);
        }
    return total;
}

} // namespace

void Wavefunction::addShell(const glm::dvec3& centre, int l, bool pure, bool gaussianOrder,
                            const std::vector<double>& exponents,
                            const std::vector<double>& coefficients, bool eachNormalised) {
    ShellData s;
    s.centre = centre;
    s.l = l;
    // Functions are numbered consecutively in call order, so shells must be added in the order the
    // orbital coefficients list them.
    s.first = functionCount_;
    // Angular parts, each scaled so that with the primitive factor below it is normalised
    // (or, for Cartesian functions read "like x^l", normalised as x^l is).
    if (pure) {
        for (int i = 0; i <= 2 * l; ++i) {
            // Maps i = 0, 1, 2, 3, 4 to m = 0, +1, -1, +2, -2; for example, i = 3 gives (3+1)/2 =
            // 2 and i = 4 gives -(4/2).
            int m = i == 0 ? 0 : (i % 2 ? (i + 1) / 2 : -(i / 2));
            auto terms = solidHarmonic(l, m);
            // For a lone x^l this norm would be √((2l-1)!!), the same factor the Cartesian "like
            // x^l" scaling uses. Dividing by it makes the spherical function normalised under the
            // primitive factor below.
            double norm = std::sqrt(angularOverlap(terms, 1.0));
            Component c;
            for (const auto& t : terms)
                if (t[0] != 0)
                    c.terms.push_back({t[0] / norm, int(t[1]), int(t[2]), int(t[3])});
            s.components.push_back(std::move(c));
        }
    } else {
        for (const auto& p : cartesianOrder(l, gaussianOrder)) {
            // With eachNormalised, every component gets its own norm: for d, xx is divided by √3
            // and xy by 1. Without it, all components are divided by √((2l-1)!!), so xy is also
            // divided by √3. For l ≤ 1 the two readings are identical.
            double a = eachNormalised
                           ? doubleFactorial(2 * p[0] - 1) * doubleFactorial(2 * p[1] - 1) *
                                 doubleFactorial(2 * p[2] - 1)
                           : doubleFactorial(2 * l - 1);
            s.components.push_back({{Term{1.0 / std::sqrt(a), p[0], p[1], p[2]}}});
        }
    }
    // Primitives: (2α/π)^{3/4} (4α)^{l/2} normalises x^l / sqrt((2l-1)!!) e^{-αr²}; the
    // contraction is then normalised as a whole.
    const double pi = std::numbers::pi;
    // Coefficients are indexed like exponents; make has already checked that the two have the same
    // length.
    for (std::size_t p = 0; p < exponents.size(); ++p) {
        double a = exponents[p];
        s.primitives.push_back(
            {a, coefficients[p] * std::pow(2 * a / pi, 0.75) * std::pow(4 * a, 0.5 * l), 0.0});
    }
    // Computes the self-overlap of the contracted radial part, taken with x^l/√((2l-1)!!). A
    // single primitive with coefficient c gives c², so after the division below its coefficient
    // becomes ±1 times its normalisation factor.
    double norm = 0;
    for (const auto& p : s.primitives)
        for (const auto& q : s.primitives) {
            double sum = p.exponent + q.exponent;
            norm += p.coefficient * q.coefficient * std::pow(pi / sum, 1.5) / std::pow(2 * sum, l);
        }
    // A contraction whose coefficients are all zero has norm 0; it is left unscaled instead of
    // being divided by zero.
    if (norm > 0)
        for (auto& p : s.primitives)
            p.coefficient /= std::sqrt(norm);
    // Advances by 2l+1 for spherical shells and by (l+1)(l+2)/2 for Cartesian ones.
    functionCount_ += int(s.components.size());
    shells_.push_back(std::move(s));
}

// Must run after the last addShell and before any evaluation. Until it runs, each reachSquared is
// 0 and functionsAt skips every shell.
void Wavefunction::finishShells() {
    // Beyond its reach a primitive's value (with the angular factor) is below 1e-10.
    constexpr double Negligible = 1e-10;
    for (ShellData& s : shells_) {
        double reach = 0;
        for (auto& p : s.primitives) {
            // The floor keeps the logarithm finite for a zero coefficient.
            double c = std::max(std::abs(p.coefficient), 1e-300);
            // Solves c·r^l·e^{-αr²} = 1e-10 for r² by fixed-point iteration, starting from the l =
            // 0 answer and floored at 1 bohr². For example, c = 1 and α = 1 with l = 0 give r² ≈
            // ln(1e10) ≈ 23.0, a reach of about 4.8 bohr.
            double r2 = std::max(1.0, std::log(c / Negligible) / p.exponent);
            for (int it = 0; it < 4; ++it)
                r2 = std::max(1.0,
                              (std::log(c / Negligible) + 0.5 * s.l * std::log(r2)) / p.exponent);
            p.reachSquared = r2;
            // A shell's reach is the largest reach of its primitives.
            reach = std::max(reach, r2);
        }
        s.reachSquared = reach;
    }
}

std::optional<Wavefunction> Wavefunction::make(const Result& result, std::string& error) {
    if (result.basis.shells.empty()) {
        error = "the file has no basis set";
        return std::nullopt;
    }
    if (result.alpha.coefficients.empty()) {
        error = "the file has no orbital coefficients";
        return std::nullopt;
    }
    const auto& atoms = result.finalGeometry();
    for (const Shell& s : result.basis.shells) {
        // Shell atom indices count from 0; the message reports them from 1.
        if (s.atom < 0 || std::size_t(s.atom) >= atoms.size()) {
            error = "a basis shell is on atom " + std::to_string(s.atom + 1) + " of " +
                    std::to_string(atoms.size());
            return std::nullopt;
        }
        // A shell of type -1 also carries p coefficients, one per exponent.
        if (s.exponents.empty() || s.coefficients.size() != s.exponents.size() ||
            (s.type == -1 && s.pCoefficients.size() != s.exponents.size())) {
            error = "a basis shell has no primitives or fewer coefficients than exponents";
            return std::nullopt;
        }
        for (double e : s.exponents)
            if (!(e > 0) || !std::isfinite(e)) {
                error = "a basis shell has an exponent that is not positive";
                return std::nullopt;
            }
        // The limit keeps l within the eight-entry power tables of functionsAt.
        if (std::abs(s.type) > 6) {
            error = "a basis shell has angular momentum " + std::to_string(std::abs(s.type)) +
                    ", beyond what Korvane evaluates";
            return std::nullopt;
        }
    }
    const int functions = result.basis.functionCount();
    for (const Orbitals* o : {&result.alpha, &result.beta}) {
        if (o->empty())
            continue;
        // Coefficients are stored orbital by orbital: orbital o fills entries o·n to (o+1)·n - 1.
        if (o->basisFunctions != functions ||
            o->coefficients.size() != o->energies.size() * std::size_t(functions)) {
            error = "the orbitals have " + std::to_string(o->basisFunctions) +
                    " coefficients each but the basis set has " + std::to_string(functions) +
                    " functions";
            return std::nullopt;
        }
    }

    const bool gaussianOrder = result.program == "Gaussian";
    bool cartesianHigh = false;
    // Only positive types of 2 or more are Cartesian d and higher; negative types below -1 are
    // spherical.
    for (const Shell& s : result.basis.shells)
        cartesianHigh = cartesianHigh || s.type >= 2;

    auto build = [&](bool eachNormalised) {
        Wavefunction w;
        for (const Shell& s : result.basis.shells) {
            glm::dvec3 c = atoms[std::size_t(s.atom)] * BohrPerAngstrom;
            // Type -1 is read as an s and a p shell sharing exponents; both are always normalised
            // each on their own, which for l ≤ 1 is the only reading.
            if (s.type == -1) {
                w.addShell(c, 0, false, gaussianOrder, s.exponents, s.coefficients, true);
                w.addShell(c, 1, false, gaussianOrder, s.exponents, s.pCoefficients, true);
            } else {
                // The absolute value of the type is l, and types below -1 are spherical.
                w.addShell(c, std::abs(s.type), s.type < -1, gaussianOrder, s.exponents,
                           s.coefficients, eachNormalised);
            }
        }
        // Beta energies are not kept.
        w.alphaEnergies_ = result.alpha.energies;
        w.alphaOccupations_ = result.alpha.occupations;
        w.alphaCoefficients_ = result.alpha.coefficients;
        if (!result.beta.empty()) {
            w.betaOccupations_ = result.beta.occupations;
            w.betaCoefficients_ = result.beta.coefficients;
        }
        w.finishShells();
        return w;
    };
    // Each function normalised on its own is the default reading.
    Wavefunction w = build(true);
    if (cartesianHigh) {
        // The orbitals are normalised over the basis the file means: compare the two readings.
        auto deviation = [](const Wavefunction& f) {
            double worst = 0;
            for (double n : f.orbitalNorms())
                worst = std::max(worst, std::abs(n - 1));
            return worst;
        };
        Wavefunction other = build(false);
        double each = deviation(w), like = deviation(other);
        // The other reading is kept only when it is both better and within 0.01; for example,
        // 0.001 against 0.2 switches, but 0.05 against 0.2 does not.
        if (like < each && like < 0.01) {
            w = std::move(other);
            w.notes_.push_back("the orbital coefficients of Cartesian d and f functions refer to "
                               "functions all normalised like x², x³ (not each on its own); "
                               "they were read that way");
        }
    }
    return w;
}

std::vector<double> Wavefunction::overlap() const {
    const int n = functionCount_;
    // The result is an n×n matrix stored row by row.
    std::vector<double> s(std::size_t(n) * n, 0.0);
    for (std::size_t a = 0; a < shells_.size(); ++a)
        for (std::size_t b = 0; b <= a; ++b) {
            const ShellData& A = shells_[a];
            const ShellData& B = shells_[b];
            glm::dvec3 d = A.centre - B.centre;
            double ab2 = glm::dot(d, d);
            for (const auto& p : A.primitives)
                for (const auto& q : B.primitives) {
                    double sum = p.exponent + q.exponent;
                    // This is the Gaussian product prefactor; primitive pairs whose prefactor is
                    // below 1e-16 are skipped as negligible.
                    double k = std::exp(-p.exponent * q.exponent / sum * ab2);
                    if (k < 1e-16)
                        continue;
                    double f = p.coefficient * q.coefficient * k;
                    for (std::size_t i = 0; i < A.components.size(); ++i)
                        for (std::size_t j = 0; j < B.components.size(); ++j) {
                            double v = 0;
                            for (const Term& t : A.components[i].terms)
                                for (const Term& u : B.components[j].terms)
                                    v += t.coefficient * u.coefficient *
                                         overlap1d(t.x, u.x, A.centre.x, B.centre.x, p.exponent,
                                                   q.exponent) *
                                         overlap1d(t.y, u.y, A.centre.y, B.centre.y, p.exponent,
                                                   q.exponent) *
                                         overlap1d(t.z, u.z, A.centre.z, B.centre.z, p.exponent,
                                                   q.exponent);
                            std::size_t r = std::size_t(A.first) + i, c = std::size_t(B.first) + j;
                            // Accumulates over all primitive pairs of the two shells.
                            s[r * n + c] += f * v;
                        }
                }
            // A diagonal block (a == b) is already computed in full, so only off-diagonal blocks
            // are mirrored.
            if (a != b)
                for (std::size_t i = 0; i < A.components.size(); ++i)
                    for (std::size_t j = 0; j < B.components.size(); ++j) {
                        std::size_t r = std::size_t(A.first) + i, c = std::size_t(B.first) + j;
                        s[c * n + r] = s[r * n + c];
                    }
        }
    return s;
}

// Builds the full overlap matrix and then forms cᵀSc for each coefficient row; an empty spin
// yields an empty vector.
std::vector<double> Wavefunction::orbitalNorms(bool beta) const {
    const auto& coefficients = beta ? betaCoefficients_ : alphaCoefficients_;
    const std::size_t n = std::size_t(functionCount_);
    std::vector<double> s = overlap();
    std::vector<double> norms;
    std::vector<double> sc(n);
    for (std::size_t o = 0; o * n < coefficients.size(); ++o) {
        const double* c = coefficients.data() + o * n;
        double total = 0;
        for (std::size_t i = 0; i < n; ++i) {
            double row = 0;
            for (std::size_t j = 0; j < n; ++j)
                row += s[i * n + j] * c[j];
            total += c[i] * row;
        }
        norms.push_back(total);
    }
    return norms;
}

void Wavefunction::functionsAt(const glm::dvec3& point, std::vector<double>& values) const {
    // Resetting to zero first means shells beyond their reach contribute 0.
    values.assign(std::size_t(functionCount_), 0.0);
    double px[8], py[8], pz[8];
    for (const ShellData& s : shells_) {
        glm::dvec3 d = point - s.centre;
        double r2 = glm::dot(d, d);
        // Uses the squared distance so that no square root is needed.
        if (r2 > s.reachSquared)
            continue;
        double radial = 0;
        for (const auto& p : s.primitives)
            if (r2 < p.reachSquared)
                radial += p.coefficient * std::exp(-p.exponent * r2);
        // This happens when every primitive is beyond its own reach.
        if (radial == 0)
            continue;
        if (s.l == 0) {
            // An s shell has a single one-term component with all powers zero.
            values[std::size_t(s.first)] = radial * s.components[0].terms[0].coefficient;
            continue;
        }
        // Fills tables of d.x, d.y and d.z powers up to l, so each term costs three lookups
        // instead of calls to pow.
        px[0] = py[0] = pz[0] = 1;
        for (int k = 1; k <= s.l; ++k) {
            px[k] = px[k - 1] * d.x;
            py[k] = py[k - 1] * d.y;
            pz[k] = pz[k - 1] * d.z;
        }
        for (std::size_t i = 0; i < s.components.size(); ++i) {
            double v = 0;
            for (const Term& t : s.components[i].terms)
                v += t.coefficient * px[t.x] * py[t.y] * pz[t.z];
            values[std::size_t(s.first) + i] = radial * v;
        }
    }
}

// Expects orbital to be within range for the chosen spin. This evaluates every basis function at
// the point, so it is meant for single points; the fills handle grids.
double Wavefunction::orbitalAt(int orbital, bool beta, const glm::dvec3& point) const {
    std::vector<double> values;
    functionsAt(point, values);
    const auto& coefficients = beta ? betaCoefficients_ : alphaCoefficients_;
    const double* c = coefficients.data() + std::size_t(orbital) * std::size_t(functionCount_);
    double v = 0;
    for (int j = 0; j < functionCount_; ++j)
        v += c[j] * values[std::size_t(j)];
    return v;
}

// Splits the grid into slabs along the first axis and deals them out round-robin; with 4 threads
// and 10 slabs, thread 1 takes slabs 1, 5 and 9. Each thread has its own buffer and writes
// disjoint entries, so f is called concurrently and must only read shared state. The max(1, …)
// guards against hardware_concurrency returning 0.
template <class PointFunction> void Wavefunction::fill(Volume& volume, PointFunction f) const {
    volume.values.assign(volume.size(), 0.0);
    const int slabs = volume.counts[0];
    const int threads = std::max(1, std::min<int>(int(std::thread::hardware_concurrency()), slabs));
    auto work = [&](int t) {
        std::vector<double> values;
        for (int i = t; i < slabs; i += threads)
            for (int j = 0; j < volume.counts[1]; ++j)
                for (int k = 0; k < volume.counts[2]; ++k) {
                    functionsAt(volume.point(i, j, k), values);
                    // Entries are laid out with the first index slowest and the last fastest.
                    volume.values[(std::size_t(i) * volume.counts[1] + j) * volume.counts[2] + k] =
                        f(values);
                }
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t)
        pool.emplace_back(work, t);
    // The calling thread works through slab set 0 itself while the others run.
    work(0);
    for (auto& th : pool)
        th.join();
}

bool Wavefunction::fillOrbital(Volume& volume, int orbital, bool beta, std::string& error) const {
    const auto& coefficients = beta ? betaCoefficients_ : alphaCoefficients_;
    // max(1, …) avoids dividing by zero for an empty basis.
    const int count = int(coefficients.size() / std::size_t(std::max(1, functionCount_)));
    // Checked before the range, so a missing beta spin gets its own message rather than "out of
    // range: there are 0".
    if (beta && coefficients.empty()) {
        error = "the calculation has no beta orbitals";
        return false;
    }
    if (orbital < 0 || orbital >= count) {
        error = "orbital " + std::to_string(orbital + 1) + " is out of range: there are " +
                std::to_string(count);
        return false;
    }
    const double* c = coefficients.data() + std::size_t(orbital) * std::size_t(functionCount_);
    const std::size_t n = std::size_t(functionCount_);
    fill(volume, [&](const std::vector<double>& values) {
        double v = 0;
        for (std::size_t j = 0; j < n; ++j)
            v += c[j] * values[j];
        return v;
    });
    return true;
}

double Wavefunction::densityAt(const glm::dvec3& point) const {
    std::vector<double> values;
    functionsAt(point, values);
    double rho = 0;
    const std::size_t n = std::size_t(functionCount_);
    // Adds occupation × orbital² for each orbital with nonzero occupation. Orbitals without a full
    // coefficient row are ignored.
    auto add = [&](const std::vector<double>& occupations,
                   const std::vector<double>& coefficients) {
        for (std::size_t o = 0; o < occupations.size() && (o + 1) * n <= coefficients.size(); ++o) {
            if (occupations[o] == 0)
                continue;
            double v = 0;
            for (std::size_t j = 0; j < n; ++j)
                v += coefficients[o * n + j] * values[j];
            rho += occupations[o] * v * v;
        }
    };
    add(alphaOccupations_, alphaCoefficients_);
    add(betaOccupations_, betaCoefficients_);
    return rho;
}

void Wavefunction::fillDensity(Volume& volume) const {
    // The occupied orbitals only, with their occupations.
    const std::size_t n = std::size_t(functionCount_);
    // The occupied rows are copied once into a contiguous buffer, so the per-point loop skips
    // unoccupied orbitals and reads memory in order.
    std::vector<double> occupied;
    std::vector<double> weights;
    auto collect = [&](const std::vector<double>& occupations,
                       const std::vector<double>& coefficients) {
        for (std::size_t o = 0; o < occupations.size() && (o + 1) * n <= coefficients.size(); ++o)
            if (occupations[o] != 0) {
                weights.push_back(occupations[o]);
                occupied.insert(occupied.end(), coefficients.begin() + long(o * n),
                                coefficients.begin() + long((o + 1) * n));
            }
    };
    collect(alphaOccupations_, alphaCoefficients_);
    collect(betaOccupations_, betaCoefficients_);
    fill(volume, [&](const std::vector<double>& values) {
        double rho = 0;
        for (std::size_t o = 0; o < weights.size(); ++o) {
            const double* c = occupied.data() + o * n;
            double v = 0;
            for (std::size_t j = 0; j < n; ++j)
                v += c[j] * values[j];
            rho += weights[o] * v * v;
        }
        return rho;
    });
}

bool volumeOf(const Result& result, const std::string& what, GridQuality quality, Volume& volume,
              std::string& error, std::vector<std::string>* notes) {
    auto w = Wavefunction::make(result, error);
    if (!w)
        return false;
    if (notes)
        notes->insert(notes->end(), w->notes().begin(), w->notes().end());
    std::vector<glm::dvec3> atoms;
    for (const auto& p : result.finalGeometry())
        atoms.push_back(p * BohrPerAngstrom);
    // The atoms are converted to bohr to match the basis centres.
    volume = volumeAround(atoms, gridSpacing(quality));
    if (what == "density") {
        w->fillDensity(volume);
        volume.description = "electron density";
        return true;
    }
    // HOMO and LUMO are taken from the alpha orbitals; volumeOf evaluates only alpha orbitals.
    const int homo = result.alpha.homo();
    int orbital = -1;
    std::string label;
    if (what == "homo" || what == "lumo") {
        if (homo < 0) {
            error = "the orbitals have no occupations to find the HOMO by";
            return false;
        }
        // The LUMO is homo + 1; when no such orbital exists, fillOrbital reports it as out of
        // range.
        orbital = what == "homo" ? homo : homo + 1;
        label = what == "homo" ? " (HOMO)" : " (LUMO)";
    } else {
        int n = 0;
        auto [end, ec] = std::from_chars(what.data(), what.data() + what.size(), n);
        // The whole string must be a number, so "5a" is rejected. "0" parses, becomes orbital -1
        // and is rejected by fillOrbital.
        if (ec != std::errc() || end != what.data() + what.size()) {
            error = "'" + what + "' names no orbital: give homo, lumo, density or a number from 1";
            return false;
        }
        orbital = n - 1;
    }
    if (!w->fillOrbital(volume, orbital, false, error))
        return false;
    volume.description = "orbital " + std::to_string(orbital + 1) + label;
    // The energy is appended only when the file lists one for this orbital.
    if (std::size_t(orbital) < result.alpha.energies.size()) {
        char energy[64];
        std::snprintf(energy, sizeof energy, ", energy %.6f hartree",
                      result.alpha.energies[std::size_t(orbital)]);
        volume.description += energy;
    }
    return true;
}

} // namespace KV::QC
