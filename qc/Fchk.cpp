// Gaussian formatted checkpoint files: a title line, a "type method basis" line, then named
// entries, each a scalar ("Charge  I  0") or an array ("Atomic numbers  I  N=  20" followed by
// its values, six integers or five reals to a line). Only the entries Korvane keeps are stored.
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "qc/Finish.h"
#include "qc/Readers.h"
#include "qc/Text.h"

namespace KV::QC {

namespace {

// Only arrays named here are stored; all other entries are read past. The std::less<> comparator
// allows lookups without building a std::string.
const std::set<std::string, std::less<>> Kept = {
    "Atomic numbers",
    "Current cartesian coordinates",
    "Alpha Orbital Energies",
    "Beta Orbital Energies",
    "Alpha MO coefficients",
    "Beta MO coefficients",
    "Shell types",
    "Number of primitives per shell",
    "Shell to atom map",
    "Primitive exponents",
    "Contraction coefficients",
    "P(S=P) Contraction coefficients",
    "Mulliken Charges",
    "Vib-E2",
    "Vib-Modes",
};

// read() walks the entries once, filling arrays_ and scalars_, and then builds the Result from
// those two maps. fail keeps only the first message, prefixed with the current line number.
class FchkReader {
  public:
    // A last line without an ending is set aside; read() later asks leftOutUnfinishedLine and, if
    // it was, treats the file as cut off.
    explicit FchkReader(std::istream& in) : lines_(in) { lines_.leaveOutUnfinishedLine(); }
    ReadOutcome read();

  private:
    // Reads the values of an array entry; false when the file ends inside it.
    bool readArray(const std::string& name, char type, long count);
    void fail(std::string reason) {
        if (error_.empty())
            error_ = "line " + std::to_string(lines_.lineNumber()) + ": " + reason;
    }
    const std::vector<double>* array(const std::string& name) const {
        auto it = arrays_.find(name);
        return it == arrays_.end() ? nullptr : &it->second;
    }
    std::optional<double> scalar(const std::string& name) const {
        auto it = scalars_.find(name);
        return it == scalars_.end() ? std::nullopt : std::optional<double>(it->second);
    }

    LineReader lines_;
    std::map<std::string, std::vector<double>, std::less<>> arrays_;
    std::map<std::string, double, std::less<>> scalars_;
    std::string error_;
};

// The array spans ceil(count / perLine) lines, so 20 integers at 6 per line take 4 lines. Those
// lines are consumed even when the array is not kept, so the next entry starts on the right line.
// Returns false only when the file ends inside the array; a bad value goes through fail and
// returns true, and read's loop then stops on error_.
bool FchkReader::readArray(const std::string& name, char type, long count) {
    const long perLine = type == 'I' ? 6 : type == 'R' ? 5 : type == 'C' ? 5 : 72;
    // Only integer and real arrays in Kept are stored.
    const bool keep = Kept.count(name) > 0 && (type == 'I' || type == 'R');
    std::vector<double> values;
    long lineCount = (count + perLine - 1) / perLine;
    for (long i = 0; i < lineCount; ++i) {
        auto line = lines_.next();
        if (!line)
            return false;
        if (!keep)
            continue;
        for (std::string_view w : words(*line)) {
            auto v = toDouble(w);
            if (!v) {
                fail("a value of \"" + name + "\" does not read");
                return true;
            }
            values.push_back(*v);
        }
    }
    if (keep) {
        // Guards against lines holding more or fewer values than N= declared.
        if (long(values.size()) != count) {
            fail("\"" + name + "\" has " + std::to_string(values.size()) + " values, not " +
                 std::to_string(count));
            return true;
        }
        arrays_[name] = std::move(values);
    }
    return true;
}

ReadOutcome FchkReader::read() {
    auto title = lines_.next();
    if (!title)
        return {nullptr, lines_.error().empty() ? "the file is empty" : lines_.error()};
    std::string titleText(trim(*title));
    auto kind = lines_.next();
    if (!kind)
        return {nullptr, "the file ends after its title"};
    auto kindWords = words(*kind);
    bool cut = false;
    while (error_.empty()) {
        auto line = lines_.next();
        if (!line)
            break;
        if (trim(*line).empty())
            continue;
        // An entry line holds the name in its first 40 columns and the type and count after them;
        // a line under 44 characters cannot hold both.
        if (line->size() < 44) {
            fail("an entry does not read");
            break;
        }
        std::string name(trim(line->substr(0, 40)));
        auto w = words(line->substr(40));
        // The type must be a single character from I, R, C or L.
        if (w.empty() || w[0].size() != 1 ||
            std::string_view("IRCL").find(w[0][0]) == std::string_view::npos) {
            fail("entry \"" + name + "\" has no type");
            break;
        }
        char type = w[0][0];
        if (w.size() == 3 && w[1] == "N=") {
            auto count = toLong(w[2]);
            if (!count || *count < 0) {
                fail("entry \"" + name + "\" has a count that is not a number of values");
                break;
            }
            // The file ended inside an array: reading stops, and everything complete so far is
            // kept as a cut-off result.
            if (!readArray(name, type, *count)) {
                cut = true;
                break;
            }
        } else if (w.size() == 2) {
            if (type == 'I' || type == 'R') {
                auto v = toDouble(w[1]);
                if (!v) {
                    fail("the value of \"" + name + "\" does not read");
                    break;
                }
                scalars_[name] = *v;
            }
        } else {
            fail("entry \"" + name + "\" does not read");
            break;
        }
    }
    // A line-reading error takes precedence over an entry error.
    if (!lines_.error().empty())
        return {nullptr, lines_.error()};
    if (!error_.empty())
        return {nullptr, error_};
    cut = cut || lines_.leftOutUnfinishedLine();

    auto r = std::make_shared<Result>();
    r->program = "Gaussian";
    r->title = titleText;
    // A cut file is marked unfinished and gets CutOffNote.
    r->finished = !cut;
    if (cut) {
        r->notes.push_back(CutOffNote);
        r->finished = false;
    }
    // The second and third words of the kind line give the method and the basis; with fewer than
    // three words both stay empty.
    if (kindWords.size() >= 3) {
        r->method = plainMethod(std::string(kindWords[1]));
        r->basisName = std::string(kindWords[2]);
    }
    const auto* numbers = array("Atomic numbers");
    const auto* coords = array("Current cartesian coordinates");
    if (!numbers || !coords || numbers->empty())
        return {nullptr, "the file holds no complete geometry"};
    const std::size_t n = numbers->size();
    if (coords->size() != 3 * n)
        return {nullptr, "the coordinates do not fit the atoms"};
    // When "Number of atoms" is present, it must agree with the atomic numbers.
    if (auto count = scalar("Number of atoms"); count && *count != double(n))
        return {nullptr, "the number of atoms does not fit the atomic numbers"};
    for (double z : *numbers)
        r->atomicNumbers.push_back(wholeNumber(z));
    Frame frame;
    // Coordinates are multiplied by BohrInAngstrom to convert from the file's unit.
    for (std::size_t a = 0; a < n; ++a)
        frame.positions.push_back(
            glm::dvec3((*coords)[3 * a], (*coords)[3 * a + 1], (*coords)[3 * a + 2]) *
            BohrInAngstrom);
    auto scf = scalar("SCF Energy");
    auto total = scalar("Total Energy");
    // The SCF energy is preferred, then the total energy, else NoValue. When both exist and
    // differ, the total energy is also recorded under the method's name.
    frame.energy = scf ? *scf : total ? *total : NoValue;
    r->frames.push_back(std::move(frame));
    r->totalEnergy = r->frames.back().energy;
    if (scf && total && *total != *scf)
        r->correlatedEnergies.emplace_back(r->method, *total);
    if (auto c = scalar("Charge"))
        r->charge = wholeNumber(*c);
    if (auto m = scalar("Multiplicity"))
        r->multiplicity = wholeNumber(*m);

    // Orbitals.
    const int nbasis = wholeNumber(scalar("Number of basis functions").value_or(0), 0);
    const double alphaElectrons = scalar("Number of alpha electrons").value_or(0);
    const double betaElectrons = scalar("Number of beta electrons").value_or(0);
    // Beta orbital energies mark an open shell: alpha orbitals then hold 1 electron each,
    // otherwise 2. The lowest orbitals are filled first: 5 electrons in a closed shell give
    // occupation 2 to orbitals 0 to 4 and 0 to the rest. Coefficients are kept only when the basis
    // function count is known.
    const bool open = array("Beta Orbital Energies") != nullptr;
    auto orbitals = [&](const char* energies, const char* coefficients, double electrons,
                        double full, Orbitals& o) {
        if (const auto* e = array(energies)) {
            o.energies = *e;
            for (std::size_t i = 0; i < e->size(); ++i)
                o.occupations.push_back(double(i) < electrons ? full : 0.0);
            if (const auto* c = array(coefficients); c && nbasis > 0) {
                o.coefficients = *c;
                o.basisFunctions = nbasis;
            }
        }
    };
    orbitals("Alpha Orbital Energies", "Alpha MO coefficients", alphaElectrons, open ? 1 : 2,
             r->alpha);
    if (open)
        orbitals("Beta Orbital Energies", "Beta MO coefficients", betaElectrons, 1, r->beta);

    // Basis set.
    const auto* types = array("Shell types");
    const auto* prims = array("Number of primitives per shell");
    const auto* atoms = array("Shell to atom map");
    const auto* exps = array("Primitive exponents");
    const auto* coefs = array("Contraction coefficients");
    const auto* spCoefs = array("P(S=P) Contraction coefficients");
    if (types && prims && atoms && exps && coefs) {
        if (prims->size() != types->size() || atoms->size() != types->size() ||
            coefs->size() != exps->size() || (spCoefs && spCoefs->size() != exps->size()))
            return {nullptr, "the basis set's lists do not fit together"};
        std::size_t p = 0;
        for (std::size_t s = 0; s < types->size(); ++s) {
            Shell shell;
            shell.type = wholeNumber((*types)[s]);
            // The file numbers atoms from 1; shells store them from 0.
            shell.atom = wholeNumber((*atoms)[s]) - 1;
            double count = (*prims)[s];
            // Each shell needs at least one primitive and no more than remain in the exponent
            // list.
            if (count < 1 || count > double(exps->size() - p))
                return {nullptr, "the basis set's primitives do not add up"};
            for (std::size_t i = 0; i < std::size_t(count); ++i, ++p) {
                shell.exponents.push_back((*exps)[p]);
                shell.coefficients.push_back((*coefs)[p]);
                // An sp shell (type -1) needs the P(S=P) list, read at the same primitive
                // position.
                if (shell.type == -1) {
                    if (!spCoefs)
                        return {nullptr, "an sp shell has no p coefficients"};
                    shell.pCoefficients.push_back((*spCoefs)[p]);
                }
            }
            r->basis.shells.push_back(std::move(shell));
        }
        // The basis set takes its name from the kind line.
        r->basis.name = r->basisName;
    }

    // Stored under the scheme name "mulliken".
    if (const auto* q = array("Mulliken Charges"))
        r->partialCharges.emplace_back("mulliken", *q);

    // Vibrations: Vib-E2 holds frequencies, reduced masses, force constants and IR
    // intensities, one list after the other; Vib-Modes one displacement list per mode.
    const auto* e2 = array("Vib-E2");
    const auto* vibModes = array("Vib-Modes");
    // With m modes, Vib-E2 needs at least 4m values, and intensities start at offset 3m: for m =
    // 2, frequencies sit at 0 and 1 and intensities at 6 and 7.
    if (auto count = scalar("Number of Normal Modes"); count && e2 && vibModes) {
        if (wholeNumber(*count) < 0 || 4 * std::size_t(wholeNumber(*count)) > e2->size())
            return {nullptr, "the vibrations do not fit the atoms"};
        const std::size_t m = std::size_t(wholeNumber(*count));
        // Vib-Modes must hold 3n values per mode; atom a of mode i starts at i·3n + 3a.
        if (vibModes->size() != m * 3 * n)
            return {nullptr, "the vibrations do not fit the atoms"};
        for (std::size_t i = 0; i < m; ++i) {
            Vibration v;
            v.frequency = (*e2)[i];
            v.intensity = (*e2)[3 * m + i];
            for (std::size_t a = 0; a < n; ++a)
                v.displacements.push_back({(*vibModes)[i * 3 * n + 3 * a],
                                           (*vibModes)[i * 3 * n + 3 * a + 1],
                                           (*vibModes)[i * 3 * n + 3 * a + 2]});
            r->vibrations.push_back(std::move(v));
        }
    }
    // finishRead makes the final checks and may still refuse the result.
    return finishRead(r);
}

} // namespace

ReadOutcome readFormattedCheckpoint(std::istream& in) {
    return FchkReader(in).read();
}

bool looksLikeFormattedCheckpoint(std::string_view head) {
    return contains(head, "Number of atoms                            I");
}

} // namespace KV::QC
