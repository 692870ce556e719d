// Gaussian input files: Link 0 lines, the route section, the title, charge and multiplicity,
// then the molecule as Cartesian or internal coordinates, symbolic values given in a variables
// section and a constants section after it.
#include "chem/GaussianInput.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <ostream>

#include <GraphMol/FileParsers/FileParsers.h>
#include <GraphMol/RWMol.h>

#include "FormatSupport.h"
#include "chem/ZMatrix.h"
#include "model/PeriodicTable.h"

namespace KV::Chem {

namespace {

// A line holding nothing but what trim removes; blank lines separate the sections of the input.
bool blank(std::string_view line) {
    return trim(line).empty();
}

// Words separated by blanks, commas and, where `equals`, "=" signs.
std::vector<std::string> split(std::string_view line, bool equals) {
    std::vector<std::string> out;
    std::string word;
    // Runs of separators count as one and empty words are dropped: "C 1 R1,,2" gives {"C", "1",
    // "R1", "2"}; with `equals`, "R1=1.09" gives {"R1", "1.09"}.
    for (char c : line) {
        if (std::isspace(static_cast<unsigned char>(c)) || c == ',' || (equals && c == '=')) {
            if (!word.empty())
                out.push_back(std::move(word));
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty())
        out.push_back(std::move(word));
    return out;
}

std::optional<double> number(const std::string& word) {
    if (word.empty())
        return std::nullopt;
    // The first character must begin a plain decimal number, so words strtod would also take, such
    // as "inf", "nan" or "  1", are no numbers and go on to the variable lookup.
    const char first = word[0];
    if (!(std::isdigit(static_cast<unsigned char>(first)) || first == '-' || first == '+' ||
          first == '.'))
        return std::nullopt;
    char* end = nullptr;
    const double v = std::strtod(word.c_str(), &end);
    // The whole word must be the number ("1.5A" is refused), and an overflow such as "1e999",
    // which strtod gives back as infinity, is refused too.
    if (end != word.c_str() + word.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

bool isName(const std::string& word) {
    // A name is a letter followed by letters, digits and "_": "R1" and "A_2" are names, "1R" and
    // "R-1" are not.
    if (word.empty() || !std::isalpha(static_cast<unsigned char>(word[0])))
        return false;
    for (char c : word)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
            return false;
    return true;
}

std::string lineNote(size_t line) {
    return "line " + std::to_string(line + 1) + ": ";
}

// An atom line of the molecule block.
struct CentreLine {
    std::string symbol; // "" for a dummy or ghost atom
    std::string label;  // the first word as written, by which later lines may refer to it
    // Set by centre from Cartesian values or from earlier atoms' positions; the first atom of a
    // Z-matrix keeps this origin.
    glm::dvec3 position{0};
};

// The element of a centre's first word: "C", "C12", "Cl-CA", "O(Fragment=1)", "6"; "" with
// `dummy` set for X and ghost atoms.
bool elementOf(const std::string& word, std::string& symbol, bool& dummy) {
    dummy = false;
    std::string ghost;
    for (char c : word)
        ghost += char(std::tolower(static_cast<unsigned char>(c)));
    // Ghost atoms are found anywhere in the word, ignoring case, so "C-Bq" and "c-bq" are dummies
    // before any element is looked for.
    if (ghost.find("-bq") != std::string::npos) {
        dummy = true;
        return true;
    }
    // The element part ends at "(" or "-": "O(Fragment=1)" gives "O", "Cl-CA" gives "Cl".
    std::string w = word.substr(0, word.find_first_of("(-"));
    if (!w.empty() && std::isdigit(static_cast<unsigned char>(w[0]))) {
        size_t n = 0;
        if (!parseCount(w, n))
            return false;
        if (n == 0) {
            dummy = true;
            return true;
        }
        // The count is capped at 1000 before narrowing to 32 bits, so a huge number such as
        // 4294967302 cannot wrap round to 6 and read as carbon; a number the table lacks gives
        // false.
        const ElementData* e = PeriodicTable::byNumber(uint32_t(std::min<size_t>(n, 1000)));
        if (!e)
            return false;
        symbol = e->symbol;
        return true;
    }
    // Only the leading letters count: "C12" has one letter, "CH3" two.
    size_t letters = 0;
    while (letters < w.size() && std::isalpha(static_cast<unsigned char>(w[letters])))
        ++letters;
    if (letters == 0)
        return false;
    std::string lower;
    for (size_t k = 0; k < letters; ++k)
        lower += char(std::tolower(static_cast<unsigned char>(w[k])));
    // X, Bq and Gh in any case are dummy centres; the word as written stays the label.
    if (lower == "x" || lower == "bq" || lower == "gh") {
        dummy = true;
        return true;
    }
    // Two letters are one element where they make one and the second is not written as a
    // capital label ("Cl1", "CL", "Na"; "CH3" and "HB1" are carbon and hydrogen).
    if (letters >= 2 && (letters == 2 || std::islower(static_cast<unsigned char>(w[1]))))
        if (const ElementData* e = PeriodicTable::bySymbol(lower.substr(0, 2))) {
            symbol = e->symbol;
            return true;
        }
    // Otherwise the first letter alone: "CLA" has a capital second letter, so only "c" is looked
    // up and it is carbon, while "Cla" is tried as "cl" first.
    if (const ElementData* e = PeriodicTable::bySymbol(lower.substr(0, 1))) {
        symbol = e->symbol;
        return true;
    }
    return false;
}

// Reads the input by its blank-line sections, then the molecule: parse collects the definitions
// first and only then turns each centre line into a position, since Z-matrix lines name variables
// defined further down. Every step stops at the first problem with `error` set through fail.
struct Parser {
    Lines lines;
    // Variables and constants share this map; a later definition of a name replaces the earlier
    // value.
    std::map<std::string, double> variables;
    std::vector<CentreLine> atoms;
    // The first atom of each label, so that references by label take no search.
    std::map<std::string, size_t> labels;
    std::string error;

    explicit Parser(std::string_view text) : lines(text) {}

    // Always false, so that a check can end with return fail(...).
    bool fail(size_t line, const std::string& what) {
        error = lineNote(line) + what;
        return false;
    }

    // A definition "name value", "name=value" or "name = value" (anything after the value, such
    // as a scan's steps, is the calculation's business).
    bool definition(size_t line, bool& isDefinition) {
        // Split on "=" too, so "R1=1.09", "R1 = 1.09" and "R1 1.09" all give {"R1", "1.09"}. A
        // line such as "1 2 1.0" has no name first and is no definition.
        const std::vector<std::string> w = split(lines[line], true);
        isDefinition = w.size() >= 2 && isName(w[0]) && number(w[1]).has_value();
        if (isDefinition)
            variables[w[0]] = *number(w[1]);
        return isDefinition;
    }

    // A value: a number, or a variable with an optional sign.
    bool value(size_t line, const std::string& word, double& v) {
        // Numbers are tried first, so "-1.5" is a value and "-R1" is R1 negated; "+-R1" leaves
        // "-R1", which is no name.
        if (std::optional<double> n = number(word)) {
            v = *n;
            return true;
        }
        double sign = 1;
        std::string name = word;
        if (!name.empty() && (name[0] == '-' || name[0] == '+')) {
            sign = name[0] == '-' ? -1 : 1;
            name.erase(0, 1);
        }
        if (!isName(name))
            return fail(line, "\"" + word + "\" is not a number");
        auto it = variables.find(name);
        if (it == variables.end())
            return fail(line, "the variable " + name + " is not defined");
        v = sign * it->second;
        return true;
    }

    // An earlier atom by its number (from 1) or its label.
    bool reference(size_t line, const std::string& word, size_t self, size_t& ref) {
        size_t n = 0;
        // A word that is a count is always taken as an atom number, never as a label.
        if (parseCount(word, n)) {
            // Zero is refused first, since n - 1 would wrap round; then, for atom 3 (self 2), "3"
            // names itself and "4" a later atom.
            if (n == 0)
                return fail(line, "atom " + std::to_string(self + 1) + " refers to atom 0");
            if (n - 1 >= self)
                return fail(line, "atom " + std::to_string(self + 1) + " refers to atom " + word +
                                      (n - 1 == self ? ", itself" : ", which comes later"));
            ref = n - 1;
            return true;
        }
        // Labels map to the first atom written with them, and only atoms already read are in the
        // map.
        if (auto it = labels.find(word); it != labels.end() && it->second < self) {
            ref = it->second;
            return true;
        }
        return fail(line, "atom " + std::to_string(self + 1) + " refers to " + word +
                              ", which is no earlier atom");
    }

    bool centre(size_t line, const std::vector<std::string>& w) {
        // The number of words decides the layout: 4, or 5 with a freezing code, is Cartesian;
        // otherwise the atom at index k needs min(k, 3) pairs of reference and value.
        const size_t self = atoms.size();
        if (w.empty())
            return fail(line, "atom " + std::to_string(self + 1) + " has no element");
        CentreLine atom;
        atom.label = w[0];
        bool dummy = false;
        if (!elementOf(w[0], atom.symbol, dummy))
            return fail(line, "\"" + w[0] + "\" is no element");
        // Dummies are still placed and kept, so later lines may refer to them; parseInput drops
        // them.
        if (dummy)
            atom.symbol.clear();
        // Cartesian: "El x y z", or with a freezing code "El 0 x y z" / "El -1 x y z".
        const bool frozen = w.size() == 5 && (w[1] == "0" || w[1] == "-1");
        if (w.size() == 4 || frozen) {
            const size_t first = frozen ? 2 : 1;
            double xyz[3];
            for (size_t k = 0; k < 3; ++k)
                if (!value(line, w[first + k], xyz[k]))
                    return false;
            atom.position = {xyz[0], xyz[1], xyz[2]};
            labels.emplace(atom.label, self);
            atoms.push_back(std::move(atom));
            return true;
        }
        // Atom 1 needs no reference, atom 2 one, atom 3 two, every later atom three: "H 1 R2" for
        // atom 2, "O 2 R3 1 A3" for atom 3.
        const size_t needed = std::min<size_t>(self, 3);
        // The first atom written alone sits at the origin.
        if (w.size() == 1 && self == 0) {
            labels.emplace(atom.label, self);
            atoms.push_back(std::move(atom));
            return true;
        }
        // An eighth word other than "0" selects placement by two angles; with "0" the eight-word
        // line is read as distance, angle and dihedral.
        if (w.size() == 8 && w[7] != "0")
            return fail(line, "atom " + std::to_string(self + 1) +
                                  " is placed by two angles, which Korvane does not read");
        if (w.size() != 1 + 2 * needed && !(needed == 3 && w.size() == 8))
            return fail(line, "atom " + std::to_string(self + 1) + " needs " +
                                  (needed == 0   ? std::string("no position or x, y and z")
                                   : needed == 1 ? std::string("a reference atom and a distance")
                                   : needed == 2
                                       ? std::string("two reference atoms, a distance and an angle")
                                       : std::string("three reference atoms, a distance, an angle "
                                                     "and a dihedral")) +
                                  ", or x, y and z");
        size_t refs[3] = {0, 0, 0};
        double values[3] = {0, 0, 0};
        // Each pair is an earlier atom and its value: distance, then angle, then dihedral.
        for (size_t k = 0; k < needed; ++k) {
            if (!reference(line, w[1 + 2 * k], self, refs[k]) ||
                !value(line, w[2 + 2 * k], values[k]))
                return false;
            // Naming one atom twice, as in "H 1 R 1 A", is refused.
            for (size_t j = 0; j < k; ++j)
                if (refs[j] == refs[k])
                    return fail(line, "atom " + std::to_string(self + 1) + " names atom " +
                                          std::to_string(refs[k] + 1) + " twice");
        }
        // Checked after the values are resolved, so a variable holding zero or less is caught too;
        // the message quotes the word as written, a variable's name included.
        if (values[0] <= 0)
            return fail(line, "atom " + std::to_string(self + 1) + " has a distance of " + w[2] +
                                  ", not above zero");
        const glm::dvec3& a = atoms[refs[0]].position;
        // The second atom goes along +z from its reference at the given distance; later atoms are
        // placed by placeAtom from two or three references, atom 3 with no third reference and a
        // dihedral of 0.
        if (needed == 1)
            atom.position = a + glm::dvec3(0, 0, values[0]);
        else
            atom.position = placeAtom(a, atoms[refs[1]].position,
                                      needed == 3 ? &atoms[refs[2]].position : nullptr, values[0],
                                      values[1], needed == 3 ? values[2] : 0);
        labels.emplace(atom.label, self);
        atoms.push_back(std::move(atom));
        return true;
    }

    bool parse(std::string& title, Model const& model, IO::ReadResult& limited) {
        // Walks the sections in order, each ended by a blank line: Link 0 and "!" lines, the
        // route, the title, charge and multiplicity, the molecule, then the definitions.
        size_t i = 0;
        auto skipBlank = [&] {
            while (i < lines.size() && blank(lines[i]))
                ++i;
        };
        // Link 0 lines and comments before the route.
        while (i < lines.size() && (blank(lines[i]) || startsWith(trim(lines[i]), "%") ||
                                    startsWith(trim(lines[i]), "!")))
            ++i;
        if (i == lines.size() || !startsWith(trim(lines[i]), "#")) {
            error = "it has no route line beginning with #";
            return false;
        }
        // The route may run over several lines; all of them up to the first blank line are passed
        // over.
        while (i < lines.size() && !blank(lines[i]))
            ++i;
        skipBlank();
        const size_t titleLine = i;
        // A title may span several lines; only the first is kept, trimmed, and with no title lines
        // `title` stays empty.
        while (i < lines.size() && !blank(lines[i]))
            ++i;
        if (i > titleLine)
            title = std::string(trim(lines[titleLine]));
        skipBlank();
        if (i == lines.size()) {
            error = "it ends before its charge and multiplicity";
            return false;
        }
        // Split on blanks and commas, so "0 1" and "0,1" both read.
        const std::vector<std::string> cm = split(lines[i], false);
        int charge = 0, multiplicity = 0;
        char extra = 0;
        // sscanf gives 1 only for a whole integer with nothing after it: "1" converts one item,
        // "1a" two (the %c takes "a"), "a" none. Further words on the line are not looked at.
        if (cm.size() < 2 || std::sscanf(cm[0].c_str(), "%d%c", &charge, &extra) != 1 ||
            std::sscanf(cm[1].c_str(), "%d%c", &multiplicity, &extra) != 1)
            return fail(i, "the charge and multiplicity are not two whole numbers");
        ++i;

        // The molecule: its lines are read once the variables are known.
        const size_t firstCentre = i;
        while (i < lines.size() && !blank(lines[i]))
            ++i;
        const size_t endCentre = i;
        if (endCentre == firstCentre)
            return fail(firstCentre, "the molecule has no atoms");
        // The limits are checked on the number of centre lines, dummies included, before any line
        // is interpreted.
        if (overLimits(endCentre - firstCentre, 0, model, limited))
            return false;

        // Variables, then, after a blank line or a "Constants:" line, constants. Sections after
        // them (connectivity, basis sets, ...) are not definitions and end the reading.
        skipBlank();
        bool inVariables = true;
        while (i < lines.size()) {
            std::string head;
            for (char c : trim(lines[i]))
                head += char(std::tolower(static_cast<unsigned char>(c)));
            // Prefix tests in lower case, so "Variables:" or "CONSTANTS:" lines are passed over
            // whatever their case.
            if (head.rfind("variables:", 0) == 0 || head.rfind("constants:", 0) == 0) {
                ++i;
                continue;
            }
            // The first blank line ends the variables and starts the constants; the second ends
            // the reading.
            if (blank(lines[i])) {
                if (!inVariables)
                    break;
                inVariables = false;
                ++i;
                continue;
            }
            bool isDefinition = false;
            // The first line that is no definition ends the reading without an error.
            if (!definition(i, isDefinition))
                break;
            ++i;
        }

        // Centres are read in file order, so each reference can only reach atoms already placed.
        for (size_t k = firstCentre; k < endCentre; ++k)
            if (!centre(k, split(lines[k], false)))
                return false;
        return true;
    }
};

IO::ReadResult parseInput(std::string_view text, const Model& model) {
    Parser parser(text);
    std::string title;
    IO::ReadResult limited;
    if (!parser.parse(title, model, limited))
        return limited.status != FileStatus::Ok ? limited : invalid(parser.error);

    std::string block;
    size_t count = 0;
    // Dummy and ghost centres are dropped here, after serving as references; a molecule of them
    // alone is refused.
    for (const CentreLine& a : parser.atoms)
        count += a.symbol.empty() ? 0 : 1;
    if (count == 0)
        return invalid("the molecule has only dummy atoms");
    // The remaining atoms become an XYZ block (count, empty comment line, "El x y z" lines) that
    // RDKit turns into a molecule; atoms after a dropped dummy move up in the numbering.
    block = std::to_string(count) + "\n\n";
    char buf[200];
    for (const CentreLine& a : parser.atoms) {
        if (a.symbol.empty())
            continue;
        // Coordinates beyond 1e6 are refused; this also keeps each "%.10f" line well inside buf,
        // where a value like 1e300 would print hundreds of digits.
        if (std::fabs(a.position.x) > 1e6 || std::fabs(a.position.y) > 1e6 ||
            std::fabs(a.position.z) > 1e6)
            return invalid("atom " + a.label + " lies too far out for a molecule");
        std::snprintf(buf, sizeof buf, "%s %.10f %.10f %.10f\n", a.symbol.c_str(), a.position.x,
                      a.position.y, a.position.z);
        block += buf;
    }
    std::string error;
    auto mol = parseWithRDKit([](const std::string& b) { return RDKit::XYZBlockToMol(b); }, block,
                              error, "Gaussian input");
    if (!mol)
        return invalid(error);
    // One molecule and no skipped records; bonds are perceived from the positions (`true`), and
    // the title is the first title line.
    return finishRead(std::move(mol), model, 0, "", true, title);
}

} // namespace

// Writes the route line from keywordLine with "#", a blank line, the title, a blank line and
// "charge multiplicity"; the caller writes the molecule right after.
void writeGaussianHeader(std::ostream& out, const IO::WriteOptions& o) {
    // The title section may not be empty, and a blank line ends it; a few characters have
    // meanings of their own in the input and are left out of it.
    std::string title = oneLine(o.title, 80);
    // oneLine has already cut the title to at most 80 bytes; here each "@", "#", "!", "-", "_" and
    // "\" becomes a blank.
    for (char& c : title)
        if (std::strchr("@#!-_\\", c))
            c = ' ';
    if (title.find_first_not_of(' ') == std::string::npos)
        title = "Molecule from Korvane";
    out << keywordLine(o, GaussianDefaultKeywords, '#') << "\n\n" << title << "\n\n";
    out << o.charge << " " << o.multiplicity << "\n";
}

namespace {

std::string writeZMatrix(std::ostream& out, const Indexed& m, const IO::WriteOptions& o) {
    // The spin check comes before any output, so a refusal writes nothing.
    if (std::string error = checkSpin(m, o); !error.empty())
        return error;
    writeGaussianHeader(out, o);

    std::vector<glm::dvec3> positions;
    positions.reserve(m.atoms.size());
    for (const AtomPtr& a : m.atoms)
        positions.emplace_back(a->position);
    // Indexed numbers atoms from 1, so each bond's ends are lowered by one; every bond enters both
    // atoms' lists.
    std::vector<std::vector<size_t>> neighbours(m.atoms.size());
    for (const auto& [i, j] : m.ends) {
        neighbours[i - 1].push_back(j - 1);
        neighbours[j - 1].push_back(i - 1);
    }
    // One row per atom; a negative reference ends that row's references.
    const std::vector<ZMatrixRow> rows = toZMatrix(positions, neighbours);
    static const char* const NAMES[3] = {"R", "A", "D"};
    for (size_t i = 0; i < rows.size(); ++i) {
        out << m.symbols[i];
        // Each value is named by its kind and its atom's number: atom 3 with references 2 and 1 is
        // written "O  2  R3  1  A3", so no two names clash.
        for (size_t k = 0; k < 3 && rows[i].refs[k] >= 0; ++k)
            out << "  " << rows[i].refs[k] + 1 << "  " << NAMES[k] << i + 1;
        out << "\n";
    }
    // The layout is what parse reads back: a blank line ends the molecule, the "Variables:" line
    // is passed over, each "R3= 1.234567" is a definition, and the closing blank line ends the
    // section.
    out << "\nVariables:\n";
    char buf[80];
    for (size_t i = 0; i < rows.size(); ++i) {
        const double values[3] = {rows[i].distance, rows[i].angle, rows[i].dihedral};
        for (size_t k = 0; k < 3 && rows[i].refs[k] >= 0; ++k) {
            // %zu matches the size_t atom number; values get six decimals, with the decimal point
            // of the C locale that writeText sets.
            std::snprintf(buf, sizeof buf, "%s%zu= %.6f\n", NAMES[k], i + 1, values[k]);
            out << buf;
        }
    }
    out << "\n";
    return {};
}

} // namespace

IO::ReadResult readGaussianInput(std::istream& in, const Model& model) {
    // readText reads the whole stream, refuses binary or oversized input, and calls parseInput
    // with numbers in the C locale.
    return readText(in, model, parseInput);
}

bool isGaussianInput(std::string_view head) {
    // Decides on the first line that is not blank, Link 0 or "!": a route line starting with "#"
    // makes it Gaussian input; text with no such line is not.
    Lines lines(head);
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string_view l = trim(lines[i]);
        if (l.empty() || startsWith(l, "%") || startsWith(l, "!"))
            continue;
        return startsWith(l, "#");
    }
    return false;
}

std::string writeGaussianZMatrix(std::ostream& out, const Fragment& fragment,
                                 const IO::WriteOptions& options) {
    // writeText numbers the atoms, checks that there are atoms and that their symbols are
    // elements, then calls writeZMatrix.
    return writeText(out, fragment, options, writeZMatrix);
}

} // namespace KV::Chem
