// Gaussian logs (09 and 16), read by their blocks: orientation tables, "SCF Done", the orbital
// energy lists, charge tables, the harmonic frequency section and the termination line. A frame
// is the geometry printed last before an SCF energy.
#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "qc/Finish.h"
#include "qc/OutputReader.h"

namespace KV::QC {

namespace {

// Reads one Gaussian log line by line through the OutputReader base. read() dispatches on header
// lines, and the block readers pull the lines under each header. The fields below carry state
// between blocks until read() builds the result at the end.
class GaussianReader : OutputReader {
  public:
    explicit GaussianReader(std::istream& in) : OutputReader(in) {}
    ReadOutcome read();

  private:
    // Each returns false when the file ends inside the block (the block is dropped) and sets
    // error_ when the block is malformed.
    bool readOrientation();
    bool readCharges(const std::string& scheme);
    bool readVibrations();
    bool readBasis();
    bool readCoefficients(bool beta);
    void readEigenvalues(std::string_view s, bool beta, bool occupied);
    void scfEnergy(std::string_view s);

    // Set by the first "Charge = ... Multiplicity =" line, so later jobs in the same log do not
    // replace the charge and multiplicity.
    bool chargeSeen_ = false;
    // True when the line just read was an eigenvalue line. A run of such lines makes one listing,
    // and the first line of a new run clears the previous listing.
    bool lastWasEigen_ = false;
    // Whether the stored vibrations came from the long, more precise form of the frequency
    // section.
    bool vibsPrecise_ = false;
    // Set by an "Error termination" line; read() then adds a note to the result.
    bool errorTermination_ = false;
    // Set when a block ran into the end of the file or the last line was left unfinished; read()
    // then clears the finished flag.
    bool cut_ = false;
    // Set when an orbital energy would not read; read() then drops all orbital energies and
    // occupations.
    bool orbitalsUnread_ = false;
    // Shells as "AO basis set in the form of general basis input" lists them, before the
    // pure or Cartesian forms of the "Standard basis" line are applied.
    std::vector<Shell> shells_;
    // Spherical d and f shells, unless a "Standard basis" line names 6D or 10F.
    bool pureD_ = true, pureF_ = true;
    // Orbital coefficients of the last listing, by spin: one list per orbital.
    std::vector<std::vector<double>> coefficients_[2];
    // One entry per orbital energy: 1 for an occupied orbital and 0 for a virtual one. read()
    // doubles the alpha entries when there is no beta listing.
    std::vector<double> alphaOcc_, betaOcc_;
};

// True for a line of only dashes, at least five after trimming, as used to frame tables.
bool isDashes(std::string_view s) {
    s = trim(s);
    return s.size() >= 5 && s.find_first_not_of('-') == std::string_view::npos;
}

// Reads the table after an orientation header into a geometry. A malformed table sets the error
// but returns true, so only the end of the file counts as a cut block.
bool GaussianReader::readOrientation() {
    // Dashes, two header lines, dashes, one row per atom, dashes.
    for (int i = 0; i < 4; ++i) {
        auto line = next();
        if (!line)
            return false;
        if ((i == 0 || i == 3) && !isDashes(*line)) {
            fail("an orientation table has no header");
            return true;
        }
    }
    std::vector<int> numbers;
    std::vector<glm::dvec3> positions;
    for (;;) {
        auto line = next();
        if (!line)
            return false;
        if (isDashes(*line))
            break;
        // Rows have five words (centre, atomic number, x, y, z) or six, with an atomic type after
        // the number. The coordinates are always the last three words, so both layouts read; e.g.
        // "1 6 0 0.0 0.0 1.2" gives carbon at (0, 0, 1.2).
        auto w = words(*line);
        auto centre = w.empty() ? std::nullopt : toLong(w[0]);
        auto z = w.size() >= 5 ? toLong(w[1]) : std::nullopt;
        auto x = w.size() >= 5 ? toDouble(w[w.size() - 3]) : std::nullopt;
        auto y = w.size() >= 5 ? toDouble(w[w.size() - 2]) : std::nullopt;
        auto zc = w.size() >= 5 ? toDouble(w[w.size() - 1]) : std::nullopt;
        // The centre number must equal the count of rows so far plus one, so a skipped or repeated
        // row fails the table.
        if (!centre || !z || !x || !y || !zc || w.size() > 6 ||
            *centre != long(positions.size()) + 1) {
            fail("an orientation table has a row that does not read");
            return true;
        }
        const long number = z.value_or(0);
        // Only atomic numbers 1 to 118 are accepted.
        if (number < 1 || number > 118) {
            fail("atomic number " + std::to_string(number) + " is no element");
            return true;
        }
        numbers.push_back(int(number));
        positions.push_back({*x, *y, *zc});
    }
    takeGeometry(std::move(numbers), std::move(positions), "an orientation table has no atoms");
    return true;
}

// Takes the number after the first "=" as the SCF energy and, when the third word has the form
// E(...), the text inside the parentheses as the method.
void GaussianReader::scfEnergy(std::string_view s) {
    // "SCF Done:  E(RB3LYP) =  -382.308266602     A.U. after    7 cycles"
    auto w = words(s);
    std::optional<double> e;
    for (std::size_t i = 0; i + 1 < w.size(); ++i)
        if (w[i] == "=") {
            e = toDouble(w[i + 1]);
            break;
        }
    if (!e) {
        fail("an SCF energy does not read");
        return;
    }
    // E.g. "E(RB3LYP)" has 9 characters, so substr(2, 6) is "RB3LYP", which is passed through
    // plainMethod.
    if (w.size() > 2 && w[2].starts_with("E(") && w[2].ends_with(")"))
        r_->method = plainMethod(std::string(w[2].substr(2, w[2].size() - 3)));
    takeScfEnergy(*e);
}

// Appends the energies on one "occ./virt. eigenvalues --" line to the alpha or beta orbitals, each
// with occupation 1 or 0.
void GaussianReader::readEigenvalues(std::string_view s, bool beta, bool occupied) {
    // The first line of a new run of eigenvalue lines starts the listing afresh, so only the last
    // listing in the log is kept. This also clears an earlier unread-energy flag.
    if (!lastWasEigen_) {
        orbitalsUnread_ = false;
        r_->alpha = {};
        r_->beta = {};
        alphaOcc_.clear();
        betaOcc_.clear();
    }
    // Callers pass only lines that contain "--"; the values start right after it.
    std::string_view rest = s.substr(s.find("--") + 2);
    std::vector<double> values;
    bool whole = true;
    // Whitespace-separated words are tried first. Any word that does not read as a number switches
    // to the fixed-width reading.
    for (std::string_view w : words(rest)) {
        auto v = toDouble(w);
        if (!v) {
            whole = false;
            break;
        }
        values.push_back(*v);
    }
    if (!whole) {
        // Wide numbers run together: the list is in fields of ten characters.
        values.clear();
        // If rest is "-100.12345-100.23456", the fields are "-100.12345" and "-100.23456". Blank
        // fields at the end are skipped.
        for (std::size_t i = 0; i < rest.size(); i += 10) {
            std::string_view field = trim(rest.substr(i, 10));
            if (field.empty())
                continue;
            auto v = toDouble(field);
            if (!v) {
                // An energy too wide for its field ("**********"): the orbitals are left out,
                // the rest of the output still holds.
                orbitalsUnread_ = true;
                return;
            }
            values.push_back(*v);
        }
    }
    // Energies and occupations grow side by side, so alphaOcc_ and betaOcc_ stay index-aligned
    // with their energy lists.
    Orbitals& o = beta ? r_->beta : r_->alpha;
    std::vector<double>& occ = beta ? betaOcc_ : alphaOcc_;
    for (double v : values) {
        o.energies.push_back(v);
        occ.push_back(occupied ? 1.0 : 0.0);
    }
}

// Reads a Mulliken or APT charge table under the given scheme name through readChargeTable. A row
// gives its first word as the atom number and its third as the charge; a row with fewer than three
// words yields an empty ChargeRow.
bool GaussianReader::readCharges(const std::string& scheme) {
    // "     1  C   -0.123456" rows, numbered from 1, up to "Sum of Mulliken charges".
    return readChargeTable(
        scheme, 1, [](std::string_view s, const auto&) { return s.starts_with("Sum of"); },
        [](std::string_view s) {
            auto w = words(s);
            if (w.size() < 3)
                return ChargeRow{};
            return ChargeRow{toLong(w[0]), toDouble(w[2])};
        });
}

// Reads the harmonic frequency section into vibrations, one group of modes at a time. Every mode
// gets a displacement for each atom, so the atoms must already be known from a geometry. A line
// that is neither a label line nor a "Frequencies" line ends the section and is handed back with
// hold.
bool GaussianReader::readVibrations() {
    // Groups of up to five (three in the short form) modes: index line, symmetry line,
    // "Frequencies --", further properties, the table header, then the displacements.
    const std::size_t n = r_->atomicNumbers.size();
    std::vector<Vibration> modes;
    bool precise = false;
    for (;;) {
        auto line = next();
        if (!line)
            return false;
        std::string_view s = trim(*line);
        // "Frequencies ---" with three dashes marks the long form, whose displacement rows each
        // hold one coordinate of one atom. It is tested first because it also starts with
        // "Frequencies --".
        bool longForm = s.starts_with("Frequencies ---");
        if (!longForm && !s.starts_with("Frequencies --")) {
            auto w = words(s);
            // Index and symmetry lines have one to five words. Lines starting with "-", "Harmonic"
            // or "Low" are excluded, so they end the section instead of being skipped.
            bool labels = !w.empty() && w.size() <= 5 && !s.starts_with("-") &&
                          !s.starts_with("Harmonic") && !s.starts_with("Low");
            if (labels || s.starts_with("and normal coordinates") || s.starts_with("activities") ||
                s.starts_with("incident light"))
                continue;
            hold(*line);
            break;
        }
        precise = longForm;
        // first is the index of this group's first mode in modes, so modes[first + i] is the
        // group's i-th mode.
        std::size_t first = modes.size();
        for (std::string_view w : words(s.substr(s.find("--") + (longForm ? 3 : 2)))) {
            auto f = toDouble(w);
            if (!f) {
                fail("a frequency does not read");
                return true;
            }
            modes.push_back({*f, NoValue, {}});
        }
        // A group must hold one to five modes; e.g. "Frequencies --  100.1  200.2  300.3" gives k
        // = 3.
        std::size_t k = modes.size() - first;
        if (k == 0 || k > 5 || n == 0) {
            fail("a frequency group is malformed");
            return true;
        }
        // Properties up to the table header.
        for (;;) {
            auto p = next();
            if (!p)
                return false;
            std::string_view ps = trim(*p);
            // Property lines run until the column header of the displacement table; only IR
            // intensities are kept.
            if (ps.starts_with("Atom") || ps.starts_with("Coord Atom"))
                break;
            if (ps.starts_with("IR Inten")) {
                auto w = words(ps.substr(ps.find("--") + (longForm ? 3 : 2)));
                // There must be exactly one intensity per mode of the group.
                if (w.size() != k) {
                    fail("IR intensities do not fit their modes");
                    return true;
                }
                for (std::size_t i = 0; i < k; ++i) {
                    auto v = toDouble(w[i]);
                    if (!v) {
                        fail("an IR intensity does not read");
                        return true;
                    }
                    modes[first + i].intensity = *v;
                }
            }
            // A blank line or a new "Frequencies" line before any table header means the group has
            // no table.
            if (ps.empty() || ps.starts_with("Frequencies")) {
                fail("a frequency group has no displacements");
                return true;
            }
        }
        for (std::size_t i = 0; i < k; ++i)
            modes[first + i].displacements.assign(n, glm::dvec3(0));
        // Short-form rows are one per atom: atom, atomic number, then x, y, z for each mode, 2 +
        // 3k words. Long-form rows are one per atom and coordinate: coordinate, atom, element,
        // then one value per mode, 3 + k words over 3n rows.
        std::size_t rows = precise ? 3 * n : n;
        for (std::size_t row = 0; row < rows; ++row) {
            auto d = next();
            if (!d)
                return false;
            auto w = words(*d);
            std::size_t lead = precise ? 3 : 2;
            if (w.size() != lead + (precise ? k : 3 * k)) {
                fail("a row of displacements has missing values");
                return true;
            }
            // Short-form rows carry no coordinate number; the 1 given here only passes the range
            // check and is not used.
            auto atom = toLong(w[precise ? 1 : 0]);
            auto coord = precise ? toLong(w[0]) : std::optional<long>(1);
            if (!atom || *atom < 1 || std::size_t(*atom) > n || !coord || *coord < 1 ||
                *coord > 3) {
                fail("a row of displacements names no atom");
                return true;
            }
            for (std::size_t i = 0; i < k; ++i) {
                // Displacements are indexed by atom number minus one, so rows may come in any
                // order. A long-form row sets one component of each mode's vector.
                glm::dvec3& disp = modes[first + i].displacements[std::size_t(*atom - 1)];
                if (precise) {
                    auto v = toDouble(w[lead + i]);
                    if (!v) {
                        fail("a displacement does not read");
                        return true;
                    }
                    disp[int(*coord - 1)] = *v;
                } else {
                    for (int c = 0; c < 3; ++c) {
                        auto v = toDouble(w[lead + 3 * i + std::size_t(c)]);
                        if (!v) {
                            fail("a displacement does not read");
                            return true;
                        }
                        disp[c] = *v;
                    }
                }
            }
        }
    }
    // A section with no Frequencies line leaves earlier vibrations unchanged.
    if (modes.empty())
        return true;
    // The short form that follows the long one repeats it with fewer digits: keep the long one.
    if (!(vibsPrecise_ && !precise && r_->vibrations.size() == modes.size())) {
        r_->vibrations = std::move(modes);
        vibsPrecise_ = precise;
    }
    return true;
}

// Reads the basis listing into shells_. Shell types are indexes into Kinds (S = 0, P = 1, D = 2,
// ...) and -1 for SP shells, whose primitives also carry a p coefficient. shells_ is replaced only
// when the blank line that ends the list is reached.
bool GaussianReader::readBasis() {
    // Per atom: "  1 0", then shells ("SP   3 1.00  0.000") each followed by its primitives
    // ("exponent coefficient [p coefficient]"), then "****". A blank line ends the list.
    static const std::vector<std::string_view> Kinds = {"S", "P", "D", "F", "G", "H", "I"};
    std::vector<Shell> shells;
    int atom = -1;
    for (;;) {
        std::string_view s;
        if (!nextTrimmed(s))
            return false;
        if (s.empty())
            break;
        // "****" closes an atom's shells; the next line must then be an atom line.
        if (s == "****") {
            atom = -1;
            continue;
        }
        auto w = words(s);
        if (atom < 0) {
            // An atom line has two words, the first being an atom number from 1 to the count of
            // atoms read so far.
            auto index = w.size() == 2 ? toLong(w[0]) : std::nullopt;
            if (!index || *index < 1 || std::size_t(*index) > r_->atomicNumbers.size()) {
                fail("the basis set names no atom");
                return true;
            }
            atom = int(*index - 1);
            continue;
        }
        auto kind = std::find(Kinds.begin(), Kinds.end(), w.empty() ? "" : w[0]);
        // A shell line starts with a known type letter or "SP" and has at least three words. The
        // second word is the primitive count, limited to 1..1000.
        if (w.size() >= 3 && (kind != Kinds.end() || w[0] == "SP")) {
            auto count = toLong(w[1]);
            if (!count || *count < 1 || *count > 1000) {
                fail("a basis shell does not read");
                return true;
            }
            Shell shell;
            shell.atom = atom;
            shell.type = w[0] == "SP" ? -1 : int(kind - Kinds.begin());
            for (long p = 0; p < *count; ++p) {
                auto prim = next();
                if (!prim)
                    return false;
                auto v = words(*prim);
                // SP primitives need three numbers and others exactly two. pc stays 0 for non-SP
                // shells and is not stored.
                std::size_t need = shell.type == -1 ? 3 : 2;
                auto e = v.size() == need ? toDouble(v[0]) : std::nullopt;
                auto c = v.size() == need ? toDouble(v[1]) : std::nullopt;
                auto pc = need == 3 && v.size() == 3 ? toDouble(v[2]) : std::optional<double>(0);
                if (!e || !c || !pc) {
                    fail("a basis primitive does not read");
                    return true;
                }
                shell.exponents.push_back(*e);
                shell.coefficients.push_back(*c);
                if (shell.type == -1)
                    shell.pCoefficients.push_back(*pc);
            }
            shells.push_back(std::move(shell));
            continue;
        }
        fail("the basis set does not read");
        return true;
    }
    shells_ = std::move(shells);
    return true;
}

// Reads one coefficient listing into coefficients_[beta] as groups of up to five orbitals side by
// side, each group repeating the basis-function rows. The first group fixes the row count, and
// every later group must match it. The listing ends at the first line that is not an all-integer
// index line of one to five words; that line is handed back with hold.
bool GaussianReader::readCoefficients(bool beta) {
    // Groups of up to five orbitals: an index line, a line of symmetries and occupations, the
    // eigenvalues, then one row per basis function ("  1 1   C  1S    0.69930  0.69929 ...")
    // with the values in fields of ten characters at the end of the row.
    std::vector<std::vector<double>> orbitals;
    std::size_t rows = 0;
    for (;;) {
        auto line = next();
        if (!line)
            return false;
        auto w = words(*line);
        // An index line is one to five words that all read as integers, e.g. "6 7 8 9 10".
        bool indices = !w.empty() && w.size() <= 5;
        for (std::string_view x : w)
            indices = indices && toLong(x).has_value();
        if (!indices) {
            hold(*line);
            break;
        }
        const std::size_t k = w.size();
        const std::size_t first = orbitals.size();
        // Groups must continue the numbering: after 5 orbitals, the next index line must start at
        // 6.
        if (toLong(w[0]) != long(first) + 1) {
            fail("the orbital coefficients are out of order");
            return true;
        }
        orbitals.resize(first + k);
        std::size_t row = 0;
        int headerLines = 0;
        for (;;) {
            auto r = next();
            if (!r)
                return false;
            auto rw = words(*r);
            auto index = rw.empty() ? std::nullopt : toLong(rw[0]);
            // Before the first row, lines that do not start with an integer are the group's header
            // lines. A blank one, or more than three, fails the listing.
            if (row == 0 && !index) {
                // Symmetries and occupations, then the eigenvalues.
                if (rw.empty() || ++headerLines > 3) {
                    fail("the orbital coefficients do not read");
                    return true;
                }
                continue;
            }
            // The next group's index line (no decimal point) or the end of the listing.
            if (!index || *index != long(row) + 1 || (rows > 0 && row == rows) ||
                r->find('.') == std::string_view::npos) {
                hold(*r);
                break;
            }
            std::string_view values = *r;
            while (!values.empty() && values.back() == ' ')
                values.remove_suffix(1);
            // The row must hold k ten-character fields plus at least five characters of label in
            // front of them.
            if (values.size() < 10 * k + 5) {
                fail("a row of orbital coefficients is short");
                return true;
            }
            for (std::size_t i = 0; i < k; ++i) {
                // Fields are counted back from the row's end after trailing spaces are cut; with k
                // = 5, the first orbital's field starts 50 characters before the end.
                auto v = toDouble(trim(values.substr(values.size() - 10 * (k - i), 10)));
                if (!v) {
                    fail("an orbital coefficient does not read");
                    return true;
                }
                orbitals[first + i].push_back(*v);
            }
            ++row;
        }
        // The first group sets rows; e.g. 25 basis functions give 25 rows, and each later group
        // must also have 25.
        if (rows == 0)
            rows = row;
        if (row == 0 || row != rows) {
            fail("the orbital coefficients do not fit the basis");
            return true;
        }
    }
    // A listing that hits the end of the file or fails leaves the earlier coefficients in place.
    coefficients_[beta ? 1 : 0] = std::move(orbitals);
    return true;
}

// Reads the whole log, matching each line's first character against the headers that start with
// that letter. It then assembles the result: a stored error first, then the Gaussian check, then
// orbitals, basis and coefficients, and finally the cut-off and error notes.
ReadOutcome GaussianReader::read() {
    bool sawGaussian = false;
    std::string_view line, s;
    while (nextWithText(line, s)) {
        bool eigen = false;
        bool whole = true;
        switch (s[0]) {
        case 'A':
            if (s.starts_with("Alpha  occ. eigenvalues --") ||
                s.starts_with("Alpha virt. eigenvalues --")) {
                // Index 7 is "o" only in "Alpha  occ." (in "Alpha virt." it is "i"), so it tells
                // occupied from virtual. Index 6 does the same for "Beta".
                readEigenvalues(s, false, s[7] == 'o');
                eigen = true;
            } else if (s == "APT charges:" || s == "APT atomic charges:") {
                whole = readCharges("apt");
            } else if (s.starts_with("AO basis set in the form of general basis input")) {
                whole = readBasis();
            } else if (s == "Alpha Molecular Orbital Coefficients:") {
                whole = readCoefficients(false);
            }
            break;
        case 'B':
            if (s.starts_with("Beta  occ. eigenvalues --") ||
                s.starts_with("Beta virt. eigenvalues --")) {
                readEigenvalues(s, true, s[6] == 'o');
                eigen = true;
            } else if (s == "Beta Molecular Orbital Coefficients:") {
                whole = readCoefficients(true);
            }
            break;
        case 'C':
            // "Charge =  0 Multiplicity = 1" splits into six words, with the charge third and the
            // multiplicity sixth; a multiplicity below 1 fails.
            if (!chargeSeen_ && s.starts_with("Charge =") && contains(s, "Multiplicity =")) {
                auto w = words(s);
                auto c = w.size() >= 6 ? toLong(w[2]) : std::nullopt;
                auto m = w.size() >= 6 ? toLong(w[5]) : std::nullopt;
                if (!c || !m || *m < 1) {
                    fail("the charge and multiplicity do not read");
                    break;
                }
                r_->charge = int(*c);
                r_->multiplicity = int(*m);
                chargeSeen_ = true;
            }
            break;
        case 'E':
            // Each link or command start clears finished, so only a normal termination line after
            // the last start leaves the log finished.
            if (s.starts_with("Entering Link 1"))
                r_->finished = false;
            else if (s.starts_with("Error termination"))
                errorTermination_ = true, r_->finished = false;
            else if (contains(s, "EUMP")) {
                auto w = words(s);
                // Words "EUMP2", "=", value give the name "MP2" from the character after "EUMP".
                // An earlier energy of that name is replaced, and the method becomes the latest
                // name found.
                for (std::size_t i = 0; i + 2 < w.size(); ++i)
                    if (w[i].starts_with("EUMP") && w[i + 1] == "=") {
                        auto v = toDouble(w[i + 2]);
                        std::string name = "MP" + std::string(w[i].substr(4, 1));
                        if (!v) {
                            fail("a correlated energy does not read");
                            break;
                        }
                        std::erase_if(r_->correlatedEnergies,
                                      [&](const auto& p) { return p.first == name; });
                        r_->correlatedEnergies.emplace_back(name, *v);
                        r_->method = name;
                    }
            }
            break;
        case 'G':
            // Only the first program line counts. The version is the second word up to its colon
            // plus the third word when present, e.g. "Gaussian 09:" gives "09" followed by the
            // next word.
            if (!sawGaussian && (s.starts_with("Gaussian 09:") || s.starts_with("Gaussian 16:") ||
                                 s.starts_with("Gaussian 03:") || s.starts_with("Gaussian 2"))) {
                auto w = words(s);
                r_->program = "Gaussian";
                r_->version = std::string(w[1].substr(0, w[1].find(':')));
                if (w.size() > 2)
                    r_->version += " " + std::string(w[2]);
                sawGaussian = true;
            }
            break;
        case 'H':
            if (s.starts_with("Harmonic frequencies"))
                whole = readVibrations();
            break;
        case 'I':
            if (s == "Input orientation:")
                whole = readOrientation();
            else if (s.starts_with("Initial command"))
                r_->finished = false;
            break;
        case 'M':
            if (s == "Mulliken charges:" || s == "Mulliken atomic charges:" ||
                s == "Mulliken charges and spin densities:")
                whole = readCharges("mulliken");
            else if (s == "Molecular Orbital Coefficients:")
                whole = readCoefficients(false);
            break;
        case 'N':
            if (s.starts_with("Normal termination of Gaussian"))
                r_->finished = true;
            break;
        case 'S':
            if (s == "Standard orientation:")
                whole = readOrientation();
            else if (s.starts_with("SCF Done:"))
                scfEnergy(s);
            else if (s.starts_with("Standard basis:")) {
                // E.g. "Standard basis: 6-31G(d) (6D, 7F)" gives the name "6-31G(d)" with
                // Cartesian d and spherical f shells.
                auto w = words(s);
                if (w.size() > 2)
                    r_->basisName = std::string(w[2]);
                // "(5D, 7F)" or "(6D, 10F)": spherical or Cartesian d and f shells.
                pureD_ = !contains(s, "6D");
                pureF_ = !contains(s, "10F");
            }
            break;
        case 'Z':
            if (s == "Z-Matrix orientation:")
                whole = readOrientation();
            break;
        default:
            break;
        }
        // Any line that is not an eigenvalue line ends the current eigenvalue run.
        lastWasEigen_ = eigen;
        // A block reader that returned false ran into the end of the file, so reading stops and
        // the output is marked cut.
        if (!whole) {
            cut_ = true;
            break;
        }
    }
    // An error set by any block is returned in place of everything read.
    if (auto failed = failure())
        return *failed;
    // A log with no program line is refused even when blocks were read.
    if (!sawGaussian)
        return {nullptr, "this is not a Gaussian output"};
    keepGeometryWithoutEnergy();
    // One unreadable energy drops every orbital energy and occupation, so no listing is left
    // partly filled.
    if (orbitalsUnread_) {
        r_->alpha = {};
        r_->beta = {};
        alphaOcc_.clear();
        betaOcc_.clear();
        r_->notes.push_back("an orbital energy does not read; the orbitals were left out");
    }
    // With no beta energies, the orbitals are closed-shell and each occupied alpha orbital holds
    // two electrons: 1 becomes 2.
    const bool closed = r_->beta.empty();
    for (std::size_t i = 0; i < alphaOcc_.size(); ++i)
        r_->alpha.occupations.push_back(closed ? 2 * alphaOcc_[i] : alphaOcc_[i]);
    r_->beta.occupations = betaOcc_;
    // The basis set, with the pure or Cartesian forms the job used.
    for (Shell& shell : shells_) {
        // A negative type marks a spherical shell: D becomes -2 under 5D, F becomes -3 under 7F,
        // and G and higher are always negated. SP stays -1 and P stays 1.
        if ((shell.type == 2 && pureD_) || (shell.type == 3 && pureF_) || shell.type >= 4)
            shell.type = -shell.type;
        r_->basis.shells.push_back(shell);
    }
    r_->basis.name = r_->basisName;
    // Coefficients belong to the orbitals listed when there is one for every orbital.
    for (int spin = 0; spin < 2; ++spin) {
        Orbitals& o = spin == 0 ? r_->alpha : r_->beta;
        const auto& c = coefficients_[spin];
        // E.g. 30 orbital energies need 30 coefficient lists; a mismatch leaves that spin without
        // coefficients.
        if (c.empty() || c.size() != o.energies.size())
            continue;
        const std::size_t n = c.front().size();
        // When a basis was read, each orbital's coefficient count must equal its function count.
        if (!r_->basis.shells.empty() && int(n) != r_->basis.functionCount())
            continue;
        o.basisFunctions = int(n);
        // Coefficients are stored orbital after orbital, with basisFunctions values for each.
        for (const auto& orbital : c)
            o.coefficients.insert(o.coefficients.end(), orbital.begin(), orbital.end());
    }
    // An unfinished last line also counts as a cut, and a cut output has finished cleared even
    // after a termination line.
    cut_ = cut_ || lines_.leftOutUnfinishedLine();
    if (cut_ && r_->finished)
        r_->finished = false;
    if (cut_)
        r_->notes.push_back(CutOffNote);
    if (errorTermination_)
        r_->notes.push_back("the calculation ended with an error");
    return finish("Gaussian");
}

} // namespace

// Reads a whole Gaussian log from the stream into a ReadOutcome.
ReadOutcome readGaussianLog(std::istream& in) {
    return GaussianReader(in).read();
}

// The start of a text counts as a Gaussian log when it holds either banner phrase, or "Entering
// Link 1" together with the word Gaussian anywhere in it.
bool looksLikeGaussianLog(std::string_view head) {
    return contains(head, "Entering Gaussian System") || contains(head, "Gaussian, Inc.") ||
           (contains(head, "Entering Link 1") && contains(head, "Gaussian"));
}

} // namespace KV::QC
