// ORCA outputs (5 and 6), read by their headed blocks: "CARTESIAN COORDINATES (ANGSTROEM)",
// "TOTAL SCF ENERGY", "ORBITAL ENERGIES", the charge tables, the frequency, normal mode and IR
// blocks and the termination line. A frame is the geometry printed last before an SCF energy.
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
