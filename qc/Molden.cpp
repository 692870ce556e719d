// Molden files: bracketed sections ([Atoms], [GTO], [MO], [FREQ], [FR-COORD], [FR-NORM-COORD],
// [INT], [GEOCONV], [GEOMETRIES]); lengths in bohr unless a section says "Angs".
#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "qc/Finish.h"
#include "qc/Readers.h"
#include "qc/Text.h"

namespace KV::QC {

namespace {

// Lowers ASCII letters only and leaves other bytes as they are, which is enough for the section
// names, keys and units compared below.
std::string lowered(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return out;
}

// numbers[i] is the atomic number of the atom at positions[i]; atomLine grows the two together.
struct Geometry {
    std::vector<int> numbers;
    std::vector<glm::dvec3> positions;
};

// One orbital of [MO]. energy stays NoValue until an Ene= line, occupation stays 0 until an Occup=
// line, and beta is set only by Spin= Beta. The coefficients are pairs of a 1-based basis function
// index and its value, in file order.
struct MoldenOrbital {
    double energy = NoValue;
    double occupation = 0;
    bool beta = false;
    std::vector<std::pair<long, double>> coefficients;
};

// Reads a Molden file in one pass. read() tracks the current section and sends each body line to
// the matching handler, and the handlers collect into the fields below. Only after the last line
// are those fields checked against each other and turned into a Result.
class MoldenReader {
  public:
    explicit MoldenReader(std::istream& in) : lines_(in) {}
    ReadOutcome read();

  private:
    // Keeps only the first error, with the number of the line where it arose; read stops its loop
    // once error_ is set.
    void fail(std::string reason) {
        if (error_.empty())
            error_ = "line " + std::to_string(lines_.lineNumber()) + ": " + reason;
    }
    // The body lines of the current section go to these; `line` is trimmed and not empty.
    void atomLine(std::string_view line, Geometry& into, double scale, bool numbered);
    void gtoLine(std::string_view line);
    void moLine(std::string_view line);

    LineReader lines_;
    std::string error_;
    Geometry atoms_;
    Geometry vibrationAtoms_;
    std::vector<Geometry> geometries_;
    std::vector<double> geometryEnergies_;
    std::string geoconvList_;
    std::vector<Shell> shells_;
    // Zero-based atom of the [GTO] block being read, or -1 outside a block; a shell line with no
    // block open fails.
    int gtoAtom_ = -1;
    // Primitive lines still expected for the last shell. While this is above 0, each [GTO] line is
    // read as a primitive.
    long pendingPrimitives_ = 0;
    // Set by the [5D], [5D7F], [5D10F], [7F] and [9G] section names. When the basis is built they
    // make d, f, and g-and-higher shells pure.
    bool pureD_ = false, pureF_ = false, pureG_ = false;
    std::vector<MoldenOrbital> orbitals_;
    // True after a coefficient line, so the next key line starts a new orbital instead of adding
    // to the last one.
    bool inCoefficients_ = false;
    std::vector<double> frequencies_;
    std::vector<double> intensities_;
    std::vector<std::vector<glm::dvec3>> modes_;
    std::string title_;
    // [GEOMETRIES] in XYZ form: atoms left in the current frame (-1 before its count line).
    long xyzLeft_ = -1;
    // True while the next [GEOMETRIES] line is a frame's comment line, which is skipped.
    bool xyzComment_ = false;
};

void MoldenReader::atomLine(std::string_view line, Geometry& into, double scale, bool numbered) {
    // "C 1 6 x y z" in [Atoms], "C x y z" in [FR-COORD].
    auto w = words(line);
    // In [Atoms] the third word gives the atomic number, and if it is not 1 to 118 the element
    // symbol in the first word is tried instead. The coordinates are the last three of the needed
    // words, so any extra words after them are ignored.
    std::size_t need = numbered ? 6 : 4;
    if (w.size() < need) {
        fail("an atom row has missing values");
        return;
    }
    int z = numbered ? int(toLong(w[2]).value_or(0)) : atomicNumber(w[0]);
    if (numbered && (z < 1 || z > 118))
        z = atomicNumber(w[0]);
    auto x = toDouble(w[need - 3]), y = toDouble(w[need - 2]), zc = toDouble(w[need - 1]);
    if (z < 1 || z > 118 || !x || !y || !zc) {
        fail("an atom row does not read");
        return;
    }
    into.numbers.push_back(z);
    // scale brings the coordinates to the stored unit: BohrInAngstrom for bohr input, 1 for
    // ångström.
    into.positions.push_back(glm::dvec3(*x, *y, *zc) * scale);
}

// A [GTO] line is tested in this order. While primitives are pending, it is a primitive of the
// last shell. Otherwise it may be an atom header of two integers, such as "1 0", or a shell header
// naming a kind and a primitive count, such as "p 3 1.00", which then waits for that many
// primitive lines.
void MoldenReader::gtoLine(std::string_view line) {
    auto w = words(line);
    if (pendingPrimitives_ > 0) {
        Shell& s = shells_.back();
        // An sp shell (type -1) needs a third column for its p coefficient; other shells keep only
        // the exponent and the coefficient.
        std::size_t need = s.type == -1 ? 3 : 2;
        if (w.size() < need) {
            fail("a primitive has missing values");
            return;
        }
        auto e = toDouble(w[0]), c = toDouble(w[1]);
        auto p = need == 3 ? toDouble(w[2]) : std::optional<double>(0.0);
        if (!e || !c || !p) {
            fail("a primitive does not read");
            return;
        }
        s.exponents.push_back(*e);
        s.coefficients.push_back(*c);
        if (s.type == -1)
            s.pCoefficients.push_back(*p);
        --pendingPrimitives_;
        return;
    }
    // The dot test keeps a decimal first word from counting as an atom index.
    if (w.size() >= 2 && toLong(w[0]) && toLong(w[1]) && w[0].find('.') == std::string_view::npos) {
        long atom = *toLong(w[0]);
        if (atom < 1 || atom > 1000000) {
            fail("a basis block names no atom");
            return;
        }
        // Atom numbers in the file are 1-based, and the upper limit keeps the conversion to int in
        // range.
        gtoAtom_ = int(atom - 1);
        return;
    }
    std::string kind = w.empty() ? "" : lowered(w[0]);
    static const std::vector<std::string> Kinds = {"s", "p", "d", "f", "g", "h", "i"};
    auto it = std::find(Kinds.begin(), Kinds.end(), kind);
    auto count = w.size() >= 2 ? toLong(w[1]) : std::nullopt;
    if ((it == Kinds.end() && kind != "sp") || !count || *count < 1 || gtoAtom_ < 0) {
        fail("a basis shell does not read");
        return;
    }
    Shell s;
    s.atom = gtoAtom_;
    // The type is the kind's index in Kinds, from s as 0 up to i as 6, with sp as -1; for example,
    // "d 2" makes type 2 and expects two primitives.
    s.type = kind == "sp" ? -1 : int(it - Kinds.begin());
    shells_.push_back(std::move(s));
    pendingPrimitives_ = *count;
}

// A line with '=' sets a property of an orbital. The first such line, or one after coefficient
// lines, opens a new orbital, so Sym=, Ene=, Spin= and Occup= before each block of coefficients
// all land on the same orbital. Other keys open an orbital but set nothing. Lines without '=' must
// be exactly "index value".
void MoldenReader::moLine(std::string_view line) {
    std::size_t eq = line.find('=');
    if (eq != std::string_view::npos) {
        std::string key = lowered(trim(line.substr(0, eq)));
        std::string_view value = trim(line.substr(eq + 1));
        if (inCoefficients_ || orbitals_.empty()) {
            orbitals_.emplace_back();
            inCoefficients_ = false;
        }
        MoldenOrbital& o = orbitals_.back();
        if (key == "ene") {
            auto e = toDouble(value);
            if (!e)
                return fail("an orbital energy does not read");
            o.energy = *e;
        } else if (key == "occup") {
            auto occ = toDouble(value);
            // Occupations outside 0 to 2 are refused.
            if (!occ || *occ < 0 || *occ > 2)
                return fail("an occupation does not read");
            o.occupation = *occ;
        } else if (key == "spin") {
            // Any spin other than beta counts as alpha.
            o.beta = lowered(value) == "beta";
        }
        return;
    }
    auto w = words(line);
    auto index = w.size() == 2 ? toLong(w[0]) : std::nullopt;
    auto c = w.size() == 2 ? toDouble(w[1]) : std::nullopt;
    if (orbitals_.empty() || !index || !c || *index < 1) {
        fail("an orbital coefficient does not read");
        return;
    }
    inCoefficients_ = true;
    orbitals_.back().coefficients.emplace_back(*index, *c);
}

ReadOutcome MoldenReader::read() {
    std::string section;
    // Each section header resets scale: 1 when the header's trailing text names ångström,
    // BohrInAngstrom otherwise.
    double scale = BohrInAngstrom;
    bool first = true;
    while (error_.empty()) {
        auto raw = lines_.next();
        if (!raw)
            break;
        std::string_view line = trim(*raw);
        if (line.empty()) {
            // A blank line in [GTO] closes the atom block unless primitives are still pending, so
            // a shell line after it needs a new atom header.
            if (section == "gto")
                gtoAtom_ = pendingPrimitives_ > 0 ? gtoAtom_ : -1;
            continue;
        }
        // The first non-blank line must be the [Molden Format] header, in any case; anything else
        // means the file is of another kind.
        if (first) {
            if (lowered(line) != "[molden format]")
                return {nullptr, "this is not a Molden file"};
            first = false;
            continue;
        }
        if (line[0] == '[') {
            std::size_t close = line.find(']');
            if (close == std::string_view::npos)
                return {nullptr, "line " + std::to_string(lines_.lineNumber()) +
                                     ": a section name is not closed"};
            // A new section name while a shell or an XYZ frame is unfinished is refused. The same
            // state at the end of the file is instead kept, and the file is noted as cut off.
            if (pendingPrimitives_ > 0 || xyzLeft_ > 0 || xyzComment_)
                return {nullptr, "line " + std::to_string(lines_.lineNumber()) +
                                     ": the section before ends too early"};
            section = lowered(line.substr(1, close - 1));
            std::string unit = lowered(line.substr(close + 1));
            // The text after ']' is the unit; for example, "[Atoms] Angs" gives a scale of 1.0.
            scale = contains(unit, "ang") ? 1.0 : BohrInAngstrom;
            // These names only set the pure flags, and the chain below ignores any lines under
            // them.
            if (section == "5d" || section == "5d7f")
                pureD_ = pureF_ = true;
            else if (section == "5d10f")
                pureD_ = true;
            else if (section == "7f")
                pureF_ = true;
            else if (section == "9g")
                pureG_ = true;
            else if (section == "geometries") {
                scale = 1.0; // XYZ frames are in ångström
                if (!contains(unit, "xyz"))
                    return {nullptr, "only geometries in XYZ form can be read"};
            }
            continue;
        }
        if (section == "title")
            title_ = std::string(line);
        else if (section == "atoms")
            atomLine(line, atoms_, scale, true);
        else if (section == "gto")
            gtoLine(line);
        else if (section == "mo")
            moLine(line);
        else if (section == "freq" || section == "int") {
            // Each line of [FREQ] or [INT] holds one value in its first word; frequencies and
            // intensities are paired by position later.
            auto w = words(line);
            auto v = w.empty() ? std::nullopt : toDouble(w[0]);
            if (!v)
                fail("a value does not read");
            else
                (section == "freq" ? frequencies_ : intensities_).push_back(*v);
        } else if (section == "fr-coord")
            atomLine(line, vibrationAtoms_, BohrInAngstrom, false);
        else if (section == "fr-norm-coord") {
            auto w = words(line);
            // A "vibration N" line opens the next mode, and the three-number lines after it are
            // that mode's per-atom displacements.
            if (!w.empty() && lowered(w[0]) == "vibration") {
                modes_.emplace_back();
                continue;
            }
            auto x = w.size() == 3 ? toDouble(w[0]) : std::nullopt;
            auto y = w.size() == 3 ? toDouble(w[1]) : std::nullopt;
            auto z = w.size() == 3 ? toDouble(w[2]) : std::nullopt;
            if (modes_.empty() || !x || !y || !z)
                fail("a displacement does not read");
            else
                modes_.back().push_back(glm::dvec3(*x, *y, *z));
        } else if (section == "geoconv") {
            auto w = words(line);
            // A lone word that is not a number names the list that follows. A repeated energy list
            // replaces the earlier values, and lines of other lists are ignored.
            if (w.size() == 1 && !toDouble(w[0])) {
                // The name of the list that follows; only energies are kept.
                geoconvList_ = lowered(w[0]);
                if (geoconvList_ == "energy")
                    geometryEnergies_.clear();
                continue;
            }
            if (geoconvList_ == "energy")
                if (auto v = toDouble(w[0]))
                    geometryEnergies_.push_back(*v);
        } else if (section == "geometries") {
            // Each XYZ frame is a count line, a comment line, then that many atom lines; for
            // example, "3", a comment, and three atoms. When xyzLeft_ is back at 0, the next line
            // is read as a count again.
            if (xyzLeft_ <= 0 && !xyzComment_) {
                auto count = toLong(line);
                if (!count || *count < 1 || *count > 10000000)
                    fail("a frame's atom count does not read");
                else {
                    xyzLeft_ = *count;
                    xyzComment_ = true;
                    geometries_.emplace_back();
                }
            } else if (xyzComment_) {
                xyzComment_ = false;
            } else {
                atomLine(line, geometries_.back(), 1.0, false);
                --xyzLeft_;
            }
        }
    }
    // An error from the line source takes precedence over a parse error, and a parse error takes
    // precedence over an empty file.
    if (!lines_.error().empty())
        return {nullptr, lines_.error()};
    if (!error_.empty())
        return {nullptr, error_};
    if (first)
        return {nullptr, "the file is empty"};

    auto r = std::make_shared<Result>();
    r->title = title_;
    r->finished = true;
    // cut marks a file that ended inside a shell's primitives or inside an XYZ frame.
    bool cut = pendingPrimitives_ > 0 || xyzLeft_ > 0 || xyzComment_;
    // An unfinished last frame is dropped; its count line had already opened it.
    if (xyzLeft_ > 0 || xyzComment_)
        geometries_.pop_back();
    // The molecule's atoms come from [Atoms], else from the last complete XYZ frame, else from
    // [FR-COORD].
    const Geometry& base = !atoms_.numbers.empty() ? atoms_
                           : !geometries_.empty()  ? geometries_.back()
                                                   : vibrationAtoms_;
    if (base.numbers.empty())
        return {nullptr, "the file holds no complete geometry"};
    r->atomicNumbers = base.numbers;
    if (!geometries_.empty()) {
        // Every frame must list the same atoms in the same order as the molecule. Energies are
        // paired with frames only when [GEOCONV] gave exactly one energy per frame.
        for (std::size_t g = 0; g < geometries_.size(); ++g) {
            if (geometries_[g].numbers != base.numbers)
                return {nullptr,
                        "geometry " + std::to_string(g + 1) + " has other atoms than the molecule"};
            double e =
                geometryEnergies_.size() == geometries_.size() ? geometryEnergies_[g] : NoValue;
            r->frames.push_back({geometries_[g].positions, e});
        }
    } else {
        r->frames.push_back({base.positions, NoValue});
    }

    // Basis set: the shells' pure or Cartesian forms follow the flags.
    if (pendingPrimitives_ == 0) {
        // A cut-off shell leaves the whole basis out. Pure shells get a negative type: with [5D],
        // a d shell's 2 becomes -2, while s, p and sp shells keep theirs.
        for (Shell& s : shells_) {
            if ((s.type == 2 && pureD_) || (s.type == 3 && pureF_) || (s.type >= 4 && pureG_))
                s.type = -s.type;
            r->basis.shells.push_back(s);
        }
    }
    // The function count depends on the signs set above, so it is taken after that loop.
    const int nbasis = r->basis.functionCount();

    // Orbitals, alpha and beta apart; one that is cut off leaves them all out.
    bool orbitalsWhole = !orbitals_.empty();
    // The largest coefficient index over all orbitals stands for the function count when there is
    // no basis; for example, indices up to 10 give 10 functions.
    long largest = 0;
    for (const MoldenOrbital& o : orbitals_)
        for (const auto& [i, c] : o.coefficients)
            largest = std::max(largest, i);
    const long functions = nbasis > 0 ? nbasis : largest;
    if (nbasis > 0 && largest > nbasis)
        return {nullptr, "an orbital has more coefficients than the basis has functions"};
    // An orbital with no coefficients or a non-finite energy leaves all the orbitals out.
    for (const MoldenOrbital& o : orbitals_)
        orbitalsWhole = orbitalsWhole && !o.coefficients.empty() && std::isfinite(o.energy);
    // A file cut off inside its last orbital gives that one fewer coefficients than the first.
    if (orbitalsWhole &&
        orbitals_.back().coefficients.size() < orbitals_.front().coefficients.size()) {
        orbitalsWhole = false;
        cut = true;
    }
    // Coefficients left out are zeros; a file that names far more than it gives is refused
    // the orbitals rather than given memory for them.
    double given = 0;
    for (const MoldenOrbital& o : orbitals_)
        given += double(o.coefficients.size());
    // For example, two orbitals that give one coefficient each but name index 1000000 yield 2e6 >
    // 4*2+1e6, so the orbitals are left out.
    if (double(orbitals_.size()) * double(functions) > 4 * given + 1e6)
        orbitalsWhole = false;
    // Each orbital becomes one zero-filled row of functions values in alpha or beta, with index i
    // stored at column i-1. Rows follow the file order within each spin.
    if (orbitalsWhole && functions > 0 && functions < 100000) {
        for (const MoldenOrbital& o : orbitals_) {
            Orbitals& into = o.beta ? r->beta : r->alpha;
            into.energies.push_back(o.energy);
            into.occupations.push_back(o.occupation);
            into.basisFunctions = int(functions);
            std::size_t start = into.coefficients.size();
            into.coefficients.resize(start + std::size_t(functions), 0.0);
            for (const auto& [i, c] : o.coefficients)
                into.coefficients[start + std::size_t(i - 1)] = c;
        }
    } else if (!orbitals_.empty()) {
        r->notes.push_back("the orbitals are incomplete and were left out");
    }

    // Vibrations.
    if (!frequencies_.empty()) {
        const std::size_t n = r->atomicNumbers.size();
        // Modes are kept only if there is one per frequency and each has one displacement per
        // atom. With no [FR-NORM-COORD] at all, the frequencies are kept without displacements.
        bool whole = modes_.size() == frequencies_.size();
        for (const auto& m : modes_)
            whole = whole && m.size() == n;
        if (!whole && !modes_.empty()) {
            r->notes.push_back("the vibrations are incomplete and were left out");
        } else {
            for (std::size_t i = 0; i < frequencies_.size(); ++i) {
                Vibration v;
                v.frequency = frequencies_[i];
                // Intensities are matched by position, and frequencies past the end of [INT] get
                // NoValue.
                v.intensity = i < intensities_.size() ? intensities_[i] : NoValue;
                if (!modes_.empty())
                    v.displacements = modes_[i];
                r->vibrations.push_back(std::move(v));
            }
        }
    }
    if (cut)
        r->notes.push_back(CutOffNote);
    return finishRead(r);
}

} // namespace

ReadOutcome readMolden(std::istream& in) {
    return MoldenReader(in).read();
}

// Checks only the first line: once trimmed, it must be 15 characters long, start with '[' and
// contain "olden" and "ormat", so both words pass with either a capital or a small first letter.
bool looksLikeMolden(std::string_view head) {
    std::string_view t = trim(head.substr(0, head.find('\n')));
    return t.size() == 15 && (t[0] == '[') && contains(t, "olden") && contains(t, "ormat");
}

} // namespace KV::QC
