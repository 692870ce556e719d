// ORCA outputs (5 and 6), read by their headed blocks: "CARTESIAN COORDINATES (ANGSTROEM)",
// "TOTAL SCF ENERGY", "ORBITAL ENERGIES", the charge tables, the frequency, normal mode and IR
// blocks and the termination line. A frame is the geometry printed last before an SCF energy.
// Where the output prints them (a larger print level), the basis set ("BASIS SET IN INPUT
// FORMAT") and the orbital coefficients ("MOLECULAR ORBITALS") are read too.
#include <algorithm>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "qc/Finish.h"
#include "qc/OutputReader.h"

namespace KV::QC {

namespace {

class OrcaReader : OutputReader {
  public:
    explicit OrcaReader(std::istream& in) : OutputReader(in) {}
    ReadOutcome read();

  private:
    bool readCoordinates();
    bool readOrbitals();
    bool readOrbitalList(Orbitals& o);
    bool readCharges(const std::string& scheme);
    bool readHirshfeld();
    bool readFrequencies();
    bool readNormalModes();
    bool readIrSpectrum();
    void scfEnergy(std::string_view s);
    void readSetting(std::string_view s, int& into, long least, const char* reason);
    bool readBasisInput();
    bool readCoefficients();
    void attachCoefficients();

    // The basis set by element, its shells in the order of the input.
    std::map<int, std::vector<Shell>> basisByElement_;
    bool basisAmbiguous_ = false;
    // The last "MOLECULAR ORBITALS" block: each row's atom and function label, and the columns
    // (orbitals) of one or two sets (alpha, then beta after the numbering starts again).
    struct CoefficientRow {
        long atom;
        std::string label;
    };
    std::vector<CoefficientRow> rows_;
    std::vector<std::vector<double>> columns_[2];

    std::vector<double> frequencies_;        // all 3N, as printed
    std::vector<std::vector<double>> modes_; // 3N columns of 3N values
    std::map<long, double> intensities_;     // by mode index
};

bool OrcaReader::readCoordinates() {
    if (!skipLine())
        return false;
    std::vector<int> numbers;
    std::vector<glm::dvec3> positions;
    for (;;) {
        std::string_view s;
        if (!nextTrimmed(s))
            return false;
        if (s.empty())
            break;
        auto w = words(s);
        if (w.size() != 4) {
            fail("a coordinate row does not read");
            return true;
        }
        std::string_view symbol = w[0];
        // Ghost and point-charge marks after the symbol.
        while (!symbol.empty() && (symbol.back() == ':' || symbol.back() == '>'))
            symbol.remove_suffix(1);
        int z = atomicNumber(symbol);
        auto x = toDouble(w[1]), y = toDouble(w[2]), zc = toDouble(w[3]);
        if (z == 0 || !x || !y || !zc) {
            fail(z == 0 ? "\"" + std::string(w[0]) + "\" is no element"
                        : "a coordinate does not read");
            return true;
        }
        numbers.push_back(z);
        positions.push_back({*x, *y, *zc});
    }
    takeGeometry(std::move(numbers), std::move(positions), "a coordinate block has no atoms");
    return true;
}

void OrcaReader::scfEnergy(std::string_view s) {
    // "Total Energy       :         -382.05510864 Eh          -10396.24804 eV"
    auto w = words(s);
    auto e = w.size() >= 4 ? toDouble(w[3]) : std::nullopt;
    if (!e) {
        fail("an SCF energy does not read");
        return;
    }
    takeScfEnergy(*e);
}

bool OrcaReader::readOrbitalList(Orbitals& o) {
    // "  NO   OCC          E(Eh)            E(eV)" then one row per orbital up to a blank line.
    Orbitals list;
    for (;;) {
        std::string_view s;
        if (!nextTrimmed(s))
            return false;
        if (s.starts_with("NO") && contains(s, "OCC"))
            continue;
        if (s.empty() || s[0] == '*' || s[0] == '-')
            break;
        auto w = words(s);
        auto index = w.size() >= 3 ? toLong(w[0]) : std::nullopt;
        auto occ = w.size() >= 3 ? toDouble(w[1]) : std::nullopt;
        auto e = w.size() >= 3 ? toDouble(w[2]) : std::nullopt;
        if (!index || !occ || !e || *index != long(list.energies.size())) {
            fail("an orbital energy row does not read");
            return true;
        }
        list.energies.push_back(*e);
        list.occupations.push_back(*occ);
    }
    o = std::move(list);
    return true;
}

bool OrcaReader::readOrbitals() {
    // Dashes, a blank line, then either one list or "SPIN UP ORBITALS" and "SPIN DOWN ORBITALS".
    if (!skipLine())
        return false;
    Orbitals alpha, beta;
    for (;;) {
        std::string_view s;
        if (!nextTrimmed(s))
            return false;
        if (s.empty())
            continue;
        if (s == "SPIN UP ORBITALS") {
            if (!readOrbitalList(alpha))
                return false;
        } else if (s == "SPIN DOWN ORBITALS") {
            if (!readOrbitalList(beta))
                return false;
            break;
        } else if (s.starts_with("NO") && contains(s, "OCC")) {
            if (!readOrbitalList(alpha))
                return false;
            break;
        } else {
            fail("an orbital energy block does not read");
            return true;
        }
        if (!error_.empty())
            return true;
    }
    r_->alpha = std::move(alpha);
    r_->beta = std::move(beta);
    return true;
}

bool OrcaReader::readCharges(const std::string& scheme) {
    // "   0 C :   -0.004317" rows, numbered from 0, up to "Sum of atomic charges".
    auto ends = [](std::string_view s, const std::vector<double>& values) {
        return s.starts_with("Sum of atomic charges") || (s.empty() && !values.empty());
    };
    return readChargeTable(scheme, 0, ends, [](std::string_view s) {
        std::size_t colon = s.find(':');
        if (colon == std::string_view::npos)
            return ChargeRow{};
        auto before = words(s.substr(0, colon));
        auto after = words(s.substr(colon + 1));
        return ChargeRow{before.empty() ? std::nullopt : toLong(before[0]),
                         after.empty() ? std::nullopt : toDouble(after[0])};
    });
}

bool OrcaReader::readHirshfeld() {
    // Totals, then "ATOM CHARGE SPIN" and one row per atom up to "TOTAL".
    std::vector<double> values;
    bool table = false;
    for (int guard = 0;; ++guard) {
        std::string_view s;
        if (!nextTrimmed(s))
            return false;
        if (!table) {
            if (s.starts_with("ATOM") && contains(s, "CHARGE"))
                table = true;
            else if (guard > 10) {
                fail("the Hirshfeld block has no table");
                return true;
            }
            continue;
        }
        if (s.empty() || s.starts_with("TOTAL"))
            break;
        auto w = words(s);
        auto index = w.size() >= 3 ? toLong(w[0]) : std::nullopt;
        auto v = w.size() >= 3 ? toDouble(w[2]) : std::nullopt;
        if (!addCharge(values, index, v, 0, "Hirshfeld"))
            return true;
    }
    setCharges("hirshfeld", std::move(values));
    return true;
}

bool OrcaReader::readFrequencies() {
    // "   6:        45.66 cm**-1" rows, after a few lines of text, up to a blank line.
    std::vector<double> freqs;
    for (int guard = 0;; ++guard) {
        std::string_view s;
        if (!nextTrimmed(s))
            return false;
        auto w = words(s);
        if (w.size() >= 3 && w[0].ends_with(':') && w[2].starts_with("cm")) {
            auto index = toLong(w[0].substr(0, w[0].size() - 1));
            auto f = toDouble(w[1]);
            if (!index || !f || *index != long(freqs.size())) {
                fail("a frequency row does not read");
                return true;
            }
            freqs.push_back(*f);
            continue;
        }
        if (!freqs.empty() && s.empty())
            break;
        if (freqs.empty() && guard < 10)
            continue;
        fail("the frequency block does not read");
        return true;
    }
    frequencies_ = std::move(freqs);
    modes_.clear();
    intensities_.clear();
    return true;
}

bool OrcaReader::readNormalModes() {
    // Text, then blocks of up to six columns: a header of mode indices and 3N rows.
    const std::size_t dim = frequencies_.size();
    if (dim == 0) {
        fail("normal modes come before their frequencies");
        return true;
    }
    std::vector<std::vector<double>> columns;
    int guard = 0;
    while (columns.size() < dim) {
        auto line = next();
        if (!line)
            return false;
        auto w = words(*line);
        bool header = !w.empty() && w.size() <= 6;
        for (std::string_view x : w)
            header = header && x.find('.') == std::string_view::npos && toLong(x);
        if (!header) {
            if (columns.empty() && ++guard < 10)
                continue;
            fail("the normal modes do not read");
            return true;
        }
        if (toLong(w[0]) != long(columns.size())) {
            fail("the normal modes are out of order");
            return true;
        }
        std::size_t k = w.size();
        std::size_t first = columns.size();
        columns.resize(first + k);
        for (std::size_t row = 0; row < dim; ++row) {
            auto d = next();
            if (!d)
                return false;
            auto v = words(*d);
            if (v.size() != k + 1 || toLong(v[0]) != long(row)) {
                fail("a row of normal modes has missing values");
                return true;
            }
            for (std::size_t i = 0; i < k; ++i) {
                auto x = toDouble(v[i + 1]);
                if (!x) {
                    fail("a normal mode value does not read");
                    return true;
                }
                columns[first + i].push_back(*x);
            }
        }
    }
    modes_ = std::move(columns);
    return true;
}

bool OrcaReader::readIrSpectrum() {
    // Dashes, a blank line, a header naming the columns, units, dashes, rows up to a blank line.
    std::optional<std::size_t> column;
    std::map<long, double> values;
    for (int guard = 0;; ++guard) {
        std::string_view s;
        if (!nextTrimmed(s))
            return false;
        auto w = words(s);
        if (!column) {
            if (!w.empty() && w[0] == "Mode") {
                for (std::size_t i = 0; i < w.size(); ++i)
                    if (w[i] == "Int")
                        column = i;
                if (!column) {
                    fail("the IR spectrum has no intensity column");
                    return true;
                }
            } else if (guard > 10) {
                fail("the IR spectrum has no header");
                return true;
            }
            continue;
        }
        if (s.empty()) {
            if (values.empty())
                continue;
            break;
        }
        if (!w[0].ends_with(':'))
            continue; // units and dashes
        auto index = toLong(w[0].substr(0, w[0].size() - 1));
        auto v = *column < w.size() ? toDouble(w[*column]) : std::nullopt;
        if (!index || !v || *index < 0) {
            fail("an IR intensity row does not read");
            return true;
        }
        values[*index] = *v;
    }
    intensities_ = std::move(values);
    return true;
}

// "Multiplicity           Mult            ....    1": the whole number that ends the line.
void OrcaReader::readSetting(std::string_view s, int& into, long least, const char* reason) {
    auto value = toLong(words(s).back());
    if (!value || *value < least)
        fail(reason);
    else
        into = int(*value);
}

bool OrcaReader::readBasisInput() {
    // " # Basis set for element : C", " NewGTO C", then shells ("S 3" and three rows of index,
    // exponent and coefficient; "L 3" rows carry an s and a p coefficient) up to "end;".
    if (!skipLine())
        return false;
    int element = 0;
    bool inside = false;
    std::vector<Shell> shells;
    auto keep = [&] {
        if (element == 0)
            return;
        if (basisByElement_.count(element))
            basisAmbiguous_ = true; // atoms of one element with different basis sets
        basisByElement_[element] = std::move(shells);
        shells.clear();
        element = 0;
    };
    for (;;) {
        auto line = next();
        if (!line)
            return false;
        std::string_view s = trim(*line);
        if (s.empty() || s[0] == '#')
            continue;
        auto w = words(s);
        if (w[0] == "NewGTO" && w.size() >= 2) {
            keep();
            element = atomicNumber(w[1]);
            // A basis set of one atom (by its number) is not read: atoms of an element differ.
            if (element == 0)
                basisAmbiguous_ = true;
            inside = true;
            continue;
        }
        if (w[0] == "end;") {
            keep();
            inside = false;
            continue;
        }
        if (!inside) {
            hold(*line);
            return true;
        }
        if (element == 0)
            continue;
        static const std::string_view LETTERS = "SPDFGHI";
        const bool sp = w[0] == "L";
        const size_t l = sp ? 1 : LETTERS.find(w[0]);
        auto count = w.size() == 2 ? toLong(w[1]) : std::nullopt;
        if (l == std::string_view::npos || l > 4 || !count || *count < 1 || *count > 100) {
            fail("a basis set shell does not read");
            return true;
        }
        Shell shell;
        shell.type = sp ? -1 : (l >= 2 ? -int(l) : int(l));
        for (long k = 0; k < *count; ++k) {
            std::string_view row;
            if (!nextTrimmed(row))
                return false;
            auto v = words(row);
            auto e = v.size() >= 3 ? toDouble(v[1]) : std::nullopt;
            auto c = v.size() >= 3 ? toDouble(v[2]) : std::nullopt;
            auto pc = sp && v.size() >= 4 ? toDouble(v[3]) : std::nullopt;
            if (!e || !c || (sp && !pc) || !(*e > 0)) {
                fail("a basis set primitive does not read");
                return true;
            }
            shell.exponents.push_back(*e);
            shell.coefficients.push_back(*c);
            if (sp)
                shell.pCoefficients.push_back(*pc);
        }
        shells.push_back(std::move(shell));
    }
}

bool OrcaReader::readCoefficients() {
    // Dashes, then blocks of up to six orbitals: their numbers, energies, occupations, dashes,
    // and a row per basis function ("  0C   1px    0.1 0.2 ..."). An unrestricted job prints
    // the beta orbitals after the alpha ones, numbered from 0 again.
    if (!skipLine())
        return false;
    std::vector<CoefficientRow> rows;
    std::vector<std::vector<double>> sets[2];
    int set = 0;
    bool firstBlock = true;
    for (;;) {
        auto line = next();
        if (!line)
            return false;
        std::string_view s = trim(*line);
        if (s.empty())
            continue;
        auto header = words(s);
        std::vector<long> numbers;
        for (std::string_view w : header) {
            auto n = toLong(w);
            if (!n)
                break;
            numbers.push_back(*n);
        }
        if (numbers.empty() || numbers.size() != header.size() || numbers.size() > 64) {
            hold(*line);
            break;
        }
        if (numbers[0] == 0 && !sets[set].empty()) {
            if (set == 1) {
                fail("the orbital coefficients hold more than two sets");
                return true;
            }
            set = 1;
        }
        if (numbers[0] != long(sets[set].size())) {
            fail("the orbital coefficients are out of order");
            return true;
        }
        // Energies, occupations and a rule.
        for (int k = 0; k < 3; ++k)
            if (!skipLine())
                return false;
        const size_t width = numbers.size();
        const size_t first = sets[set].size();
        sets[set].resize(first + width);
        size_t row = 0;
        for (;;) {
            auto r = next();
            if (!r)
                return false;
            std::string_view t = trim(*r);
            auto w = words(t);
            if (t.empty() || w.size() != width + 2) {
                hold(*r);
                break;
            }
            // The atom: its number and symbol written together ("12C").
            const std::string_view atom = w[0];
            size_t digits = 0;
            while (digits < atom.size() && atom[digits] >= '0' && atom[digits] <= '9')
                ++digits;
            auto index = digits > 0 ? toLong(atom.substr(0, digits)) : std::nullopt;
            if (!index || digits == atom.size()) {
                hold(*r);
                break;
            }
            if (firstBlock) {
                rows.push_back({*index, std::string(w[1])});
            } else if (row >= rows.size() || rows[row].atom != *index || rows[row].label != w[1]) {
                fail("the rows of the orbital coefficients differ between blocks");
                return true;
            }
            for (size_t k = 0; k < width; ++k) {
                auto v = toDouble(w[k + 2]);
                if (!v) {
                    fail("an orbital coefficient does not read");
                    return true;
                }
                sets[set][first + k].push_back(*v);
            }
            ++row;
        }
        if (row == 0 || row != rows.size()) {
            fail("a block of orbital coefficients is cut short");
            return true;
        }
        firstBlock = false;
    }
    rows_ = std::move(rows);
    columns_[0] = std::move(sets[0]);
    columns_[1] = std::move(sets[1]);
    return true;
}

// The coefficients in the order the orbital evaluation takes: shells as the basis set gives them
// per atom, sorted by angular momentum as ORCA numbers its functions; p functions as x, y, z
// (ORCA prints z, x, y); spherical functions m = 0, +1, -1, +2, -2, ... as ORCA has them, with
// the sign of its f(+3), f(-3), g(+3), g(-3), g(+4) and g(-4) functions turned to the usual one.
void OrcaReader::attachCoefficients() {
    if (columns_[0].empty() || basisByElement_.empty())
        return;
    auto leaveOut = [&](const std::string& why) {
        r_->notes.push_back("The orbital coefficients were left out: " + why + ".");
    };
    if (basisAmbiguous_)
        return leaveOut("atoms of one element have different basis sets");
    BasisSet basis;
    std::vector<size_t> order; // for each function in our order, its row in the file
    std::vector<double> sign;
    for (size_t a = 0; a < r_->atomicNumbers.size(); ++a) {
        auto it = basisByElement_.find(r_->atomicNumbers[a]);
        if (it == basisByElement_.end())
            return leaveOut("an element has no basis set");
        std::vector<Shell> shells = it->second;
        for (Shell& sh : shells)
            sh.atom = int(a);
        // An sp shell as an s and a p shell, as ORCA numbers them.
        std::vector<Shell> split;
        for (const Shell& sh : shells) {
            if (sh.type != -1) {
                split.push_back(sh);
                continue;
            }
            Shell sPart = sh, pPart = sh;
            sPart.type = 0;
            sPart.pCoefficients.clear();
            pPart.type = 1;
            pPart.coefficients = sh.pCoefficients;
            pPart.pCoefficients.clear();
            split.push_back(sPart);
            split.push_back(pPart);
        }
        std::stable_sort(split.begin(), split.end(), [](const Shell& x, const Shell& y) {
            return std::abs(x.type) < std::abs(y.type);
        });
        for (const Shell& sh : split) {
            const int l = std::abs(sh.type);
            const size_t at = order.size();
            for (int m = 0; m < 2 * l + 1; ++m) {
                order.push_back(at + size_t(m));
                sign.push_back(1.0);
            }
            if (l == 1) {
                order[at] = at + 1;     // x is the file's second
                order[at + 1] = at + 2; // y its third
                order[at + 2] = at;     // z its first
            }
            if (l == 3 || l == 4)
                for (int m = 5; m < 2 * l + 1; ++m)
                    sign[at + size_t(m)] = -1.0;
            basis.shells.push_back(sh);
        }
    }
    if (order.size() != rows_.size())
        return leaveOut("their rows do not fit the basis set");
    // Each row belongs to its shell's atom and names a function of its angular momentum.
    {
        size_t k = 0;
        for (const Shell& sh : basis.shells) {
            const int l = std::abs(sh.type);
            for (int m = 0; m < 2 * l + 1; ++m, ++k) {
                const CoefficientRow& row = rows_[k];
                const size_t letter = row.label.find_first_not_of("0123456789");
                if (row.atom != long(sh.atom) || letter == std::string::npos ||
                    row.label[letter] != "spdfg"[l])
                    return leaveOut("their rows do not fit the basis set");
            }
        }
    }
    auto fill = [&](Orbitals& o, const std::vector<std::vector<double>>& columns) {
        if (columns.empty())
            return true;
        if (!o.empty() && o.energies.size() != columns.size())
            return false;
        o.basisFunctions = int(order.size());
        o.coefficients.clear();
        o.coefficients.reserve(columns.size() * order.size());
        for (const std::vector<double>& c : columns)
            for (size_t k = 0; k < order.size(); ++k)
                o.coefficients.push_back(sign[k] * c[order[k]]);
        return true;
    };
    Orbitals alpha = r_->alpha, beta = r_->beta;
    if (!fill(alpha, columns_[0]) || !fill(beta, columns_[1]) ||
        (alpha.empty() && !alpha.coefficients.empty()))
        return leaveOut("their number differs from the orbital energies'");
    r_->basis = std::move(basis);
    r_->alpha = std::move(alpha);
    r_->beta = std::move(beta);
}

ReadOutcome OrcaReader::read() {
    bool sawOrca = false;
    std::string_view line, s;
    while (nextWithText(line, s)) {
        bool whole = true;
        switch (s[0]) {
        case '*':
            if (s == "****ORCA TERMINATED NORMALLY****")
                r_->finished = true;
            else if (contains(s, "O   R   C   A"))
                sawOrca = true;
            break;
        case 'B':
            if (s == "BASIS SET IN INPUT FORMAT")
                whole = readBasisInput();
            break;
        case 'C':
            if (s == "CARTESIAN COORDINATES (ANGSTROEM)")
                whole = readCoordinates();
            break;
        case 'D':
            // The Hamiltonian block: "Density Functional     Method          .... DFT(GTOs)".
            if (s.starts_with("Density Functional") && contains(s, "DFT") && r_->method != "MP2")
                r_->method = "DFT";
            break;
        case 'H':
            if (s == "HIRSHFELD ANALYSIS")
                whole = readHirshfeld();
            else if (s.starts_with("Hartree-Fock type") && contains(s, "....") &&
                     r_->method.empty())
                r_->method = "HF";
            break;
        case 'I':
            if (s == "IR SPECTRUM")
                whole = readIrSpectrum();
            break;
        case 'L':
            if (s == "LOEWDIN ATOMIC CHARGES" || s == "LOEWDIN ATOMIC CHARGES AND SPIN POPULATIONS")
                whole = readCharges("lowdin");
            break;
        case 'M':
            if (s == "MULLIKEN ATOMIC CHARGES" ||
                s == "MULLIKEN ATOMIC CHARGES AND SPIN POPULATIONS")
                whole = readCharges("mulliken");
            else if (s.starts_with("MP2 TOTAL ENERGY:")) {
                auto w = words(s);
                auto v = w.size() >= 4 ? toDouble(w[3]) : std::nullopt;
                if (!v)
                    fail("the MP2 energy does not read");
                else {
                    std::erase_if(r_->correlatedEnergies,
                                  [](const auto& p) { return p.first == "MP2"; });
                    r_->correlatedEnergies.emplace_back("MP2", *v);
                    r_->method = "MP2";
                }
            } else if (s == "MOLECULAR ORBITALS") {
                whole = readCoefficients();
            } else if (s.starts_with("Multiplicity") && contains(s, "....")) {
                readSetting(s, r_->multiplicity, 1, "the multiplicity does not read");
            }
            break;
        case 'N':
            if (s == "NORMAL MODES")
                whole = readNormalModes();
            break;
        case 'O':
            if (s == "ORBITAL ENERGIES")
                whole = readOrbitals();
            break;
        case 'P':
            if (s.starts_with("Program Version")) {
                auto w = words(s);
                if (w.size() > 2)
                    r_->version = std::string(w[2]);
                sawOrca = true;
            }
            break;
        case 'T':
            // The SCF's result, at the start of its line and in two units ("Eh" and "eV"),
            // whether or not the "TOTAL SCF ENERGY" heading is printed; the indented lines of
            // the same name inside the iterations are not results.
            if (line.starts_with("Total Energy") && contains(s, " Eh") && s.ends_with(" eV")) {
                scfEnergy(s);
            } else if (s.starts_with("Total Charge") && contains(s, "....")) {
                readSetting(s, r_->charge, std::numeric_limits<long>::min(),
                            "the charge does not read");
            }
            break;
        case 'V':
            if (s == "VIBRATIONAL FREQUENCIES")
                whole = readFrequencies();
            break;
        case 'Y':
            if (s.starts_with("Your calculation utilizes the basis:")) {
                auto w = words(s);
                r_->basisName = std::string(w.back());
            }
            break;
        default:
            break;
        }
        if (!whole) {
            r_->notes.push_back(CutOffNote);
            r_->finished = false;
            break;
        }
    }
    if (auto failed = failure())
        return *failed;
    if (lines_.leftOutUnfinishedLine() && r_->notes.empty()) {
        r_->notes.push_back(CutOffNote);
        r_->finished = false;
    }
    if (!sawOrca)
        return {nullptr, "this is not an ORCA output"};
    keepGeometryWithoutEnergy();
    attachCoefficients();
    // Vibrations: the zero modes (translations and rotations) are left out.
    if (!frequencies_.empty() && modes_.size() == frequencies_.size()) {
        const std::size_t n = r_->atomicNumbers.size();
        if (frequencies_.size() != 3 * n)
            return {nullptr, "the normal modes do not fit the atoms"};
        for (std::size_t m = 0; m < frequencies_.size(); ++m) {
            if (frequencies_[m] == 0.0)
                continue;
            Vibration v;
            v.frequency = frequencies_[m];
            auto it = intensities_.find(long(m));
            v.intensity =
                it == intensities_.end() ? (intensities_.empty() ? NoValue : 0.0) : it->second;
            for (std::size_t a = 0; a < n; ++a)
                v.displacements.push_back(
                    {modes_[m][3 * a], modes_[m][3 * a + 1], modes_[m][3 * a + 2]});
            r_->vibrations.push_back(std::move(v));
        }
    }
    return finish("ORCA");
}

} // namespace

ReadOutcome readOrcaOutput(std::istream& in) {
    return OrcaReader(in).read();
}

bool looksLikeOrcaOutput(std::string_view head) {
    return contains(head, "* O   R   C   A *") || contains(head, "O   R   C   A");
}

} // namespace KV::QC
