// Reading the exchange formats through RDKit's parsers and the bridge. Counts are checked against
// the limits and the file's length before a parser sees the text, so a file that promises millions
// of atoms is refused at once instead of keeping a parser busy.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <istream>
#include <iterator>
#include <memory>
#include <string_view>

#include <GraphMol/FileParsers/FileParsers.h>
#include <GraphMol/RWMol.h>

#include "Bridge.h"
#include "Formats.h"
#include "Perception.h"
#include "model/CLocale.h"

namespace KV::Chem {

namespace {

// Larger files than this are not molecules Korvane could hold.
constexpr size_t MAX_FILE_BYTES = size_t(512) << 20;

// Views into the text, so the text must outlive them. One trailing '\r' per line is dropped, so
// "A\r\nB\n" gives {"A", "B"}: the final newline adds no empty line, though blank lines between
// others stay.
struct Lines {
    std::vector<std::string_view> lines;
    explicit Lines(std::string_view text) {
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string_view::npos)
                end = text.size();
            std::string_view line = text.substr(start, end - start);
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            lines.push_back(line);
            start = end + 1;
        }
    }
    size_t size() const { return lines.size(); }
    std::string_view operator[](size_t i) const { return lines[i]; }
};

// Characters go through unsigned char because std::isspace is undefined for negative values other
// than EOF.
std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

// substr clamps to the string's length, so a string shorter than the prefix compares unequal.
bool startsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

// A whole word as a non-negative count.
bool parseCount(std::string_view word, size_t& value) {
    // Only surrounding space is trimmed: " 42 " gives 42, while "4 2", "-1" and "3.0" are refused.
    // At most 12 digits keeps the value below 10^12.
    word = trim(word);
    if (word.empty() || word.size() > 12)
        return false;
    size_t v = 0;
    for (char c : word) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + size_t(c - '0');
    }
    value = v;
    return true;
}

// Runs of white space separate words, so no word is ever empty: "  a  b " gives {"a", "b"}.
std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i])))
            ++i;
        size_t start = i;
        while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i])))
            ++i;
        if (i > start)
            out.push_back(line.substr(start, i - start));
    }
    return out;
}

ReadResult invalid(const std::string& reason) {
    ReadResult r;
    r.status = FileStatus::Invalid;
    r.error = reason;
    return r;
}

// The limits as for Korvane's own files: the file's counts alone against the settings.
bool overLimits(size_t atoms, size_t bonds, const Model& model, ReadResult& result) {
    // Both sides are widened to int64_t before comparing. A count equal to the limit passes, and
    // the atom limit is tested first, so only one status is set.
    if (int64_t(model.settings.maxAtoms) < int64_t(atoms)) {
        result.status = FileStatus::AtomLimit;
        return true;
    }
    if (int64_t(model.settings.maxBonds) < int64_t(bonds)) {
        result.status = FileStatus::BondLimit;
        return true;
    }
    return false;
}

// plural(2, "x was", "xs were") gives "2 xs were"; only exactly 1 takes the singular.
std::string plural(size_t n, const std::string& one, const std::string& many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Runs an RDKit parser; any exception or empty answer is an invalid file.
template <typename Parse>
std::unique_ptr<RDKit::RWMol> parse(Parse&& p, std::string& error, const std::string& what) {
    try {
        // The parser hands back a raw pointer; the unique_ptr takes ownership of it at once.
        std::unique_ptr<RDKit::RWMol> mol(p());
        if (!mol)
            error = "it is not a valid " + what;
        return mol;
    } catch (const std::exception& e) {
        // A message of only white space counts as none, so the error carries no empty parentheses.
        std::string message = trim(e.what()).empty() ? std::string() : std::string(e.what());
        // RDKit's messages can be long and multi-line; keep the first line.
        message = message.substr(0, message.find('\n'));
        error = "it is not a valid " + what + (message.empty() ? "" : " (" + message + ")");
    } catch (...) {
        error = "it is not a valid " + what;
    }
    return nullptr;
}

// The common tail: bridge, bond perception, limits and notes.
ReadResult finish(std::unique_ptr<RDKit::RWMol> mol, const Model& model, size_t skippedRecords,
                  const std::string& recordWord, bool perceive, std::string title) {
    // The order is bridge problems, then no atoms, then perception, then limits. The limits are
    // tested on the built fragment because perception may add bonds that no count in the file
    // foresaw.
    Conversion c = fromRDKit(*mol, model);
    ReadResult result;
    if (!c.unknownElements.empty()) {
        result.status = FileStatus::Invalid;
        result.error =
            std::string(c.unknownElements.size() == 1 ? "the element " : "the elements ") +
            joinNames(c.unknownElements) + (c.unknownElements.size() == 1 ? " is" : " are") +
            " not in the configuration";
        return result;
    }
    if (!c.error.empty()) {
        result.status = FileStatus::Invalid;
        result.error = c.error;
        return result;
    }
    if (c.fragment.first.empty())
        return invalid("it holds no atoms");
    size_t refused = c.refusedBonds;
    // Of the readers here, only XYZ asks for perception; the others take their bonds from the file
    // or from RDKit.
    if (perceive)
        refused += perceiveBonds(c.fragment, model);
    if (overLimits(c.fragment.first.size(), c.fragment.second.size(), model, result))
        return result;
    result.fragment = std::move(c.fragment);
    result.title = std::string(trim(title));
    if (skippedRecords > 0)
        result.notes.push_back(plural(skippedRecords, "further " + recordWord + " was skipped",
                                      "further " + recordWord + "s were skipped"));
    if (refused > 0)
        result.notes.push_back(plural(refused, "bond the bond rules refuse was left out",
                                      "bonds the bond rules refuse were left out"));
    if (c.hadCharges)
        result.notes.push_back("formal charges were not kept");
    if (c.hadIsotopes)
        result.notes.push_back("isotopes were not kept");
    if (c.hadStereo)
        result.notes.push_back("stereo marks were not kept");
    if (c.noCoordinates)
        result.notes.push_back("the file has no coordinates");
    else if (c.flat)
        result.notes.push_back("the molecule is flat");
    return result;
}

// ---- MDL molfile and SD file ----

ReadResult readMdl(std::string_view text, const Model& model) {
    // The record's own counts line is checked before RDKit sees anything, and only the first
    // record is handed on.
    Lines lines(text);
    // The first record ends at the first "$$$$" line; the others are counted.
    size_t end = lines.size();
    for (size_t i = 0; i < lines.size(); ++i)
        if (startsWith(lines[i], "$$$$")) {
            end = i;
            break;
        }
    size_t further = 0;
    bool content = false;
    for (size_t i = end + 1; i < lines.size(); ++i) {
        if (startsWith(lines[i], "$$$$")) {
            further += content;
            content = false;
        } else if (!trim(lines[i]).empty()) {
            content = true;
        }
    }
    further += content;

    // The counts line is the fourth line, after three header lines, so a first record needs at
    // least four lines.
    if (end < 4)
        return invalid("it ends before the counts line of its first record");
    const std::string_view counts = lines[3];
    size_t atoms = 0, bonds = 0;
    if (counts.find("V3000") != std::string_view::npos) {
        bool found = false;
        // In "M  V30 COUNTS 12 11 ..." the words are M, V30, COUNTS, 12, 11, so the counts are
        // words 3 and 4. Only the first such line is read.
        for (size_t i = 4; i < end && !found; ++i) {
            if (!startsWith(lines[i], "M  V30 COUNTS"))
                continue;
            auto w = words(lines[i]);
            if (w.size() < 5 || !parseCount(w[3], atoms) || !parseCount(w[4], bonds))
                return invalid("its V3000 counts line is not readable");
            found = true;
        }
        if (!found)
            return invalid("it has no V3000 counts line");
    } else {
        // V2000 counts sit in fixed three-character columns: " 12 11  0..." gives 12 atoms and 11
        // bonds, since parseCount trims the padding.
        if (counts.size() < 6 || !parseCount(counts.substr(0, 3), atoms) ||
            !parseCount(counts.substr(3, 3), bonds))
            return invalid("its counts line is not readable");
        // end is at least 4 here, so end - 4 cannot wrap; the lines after the counts line must
        // hold every atom and bond line.
        if (end - 4 < atoms + bonds)
            return invalid("it holds fewer atom and bond lines than its counts line says");
    }
    ReadResult limited;
    if (overLimits(atoms, bonds, model, limited))
        return limited;

    std::string block;
    for (size_t i = 0; i < end; ++i) {
        block.append(lines[i]);
        block += '\n';
    }
    // A record cut off at "$$$$" without its "M  END" gets one, so the block handed on is
    // terminated.
    if (block.find("M  END") == std::string::npos)
        block += "M  END\n";
    std::string error;
    auto mol =
        parse([&] { return RDKit::MolBlockToMol(block, false, false, true); }, error, "MDL record");
    if (!mol)
        return invalid(error);
    // This also catches a V3000 atom block that disagrees with its COUNTS line, which nothing
    // before checked against the lines.
    if (mol->getNumAtoms() != atoms)
        return invalid("its atom block does not match its counts line");
    // No perception: the MDL record carries its own bonds.
    return finish(std::move(mol), model, further, "record", false, std::string(lines[0]));
}

// ---- Tripos Mol2 ----

ReadResult readMol2(std::string_view text, const Model& model) {
    Lines lines(text);
    const std::string_view MOLECULE = "@<TRIPOS>MOLECULE";
    size_t first = lines.size();
    size_t further = 0;
    size_t end = lines.size();
    // first is the first MOLECULE line and end is the second, so the record handed on runs between
    // them; every later MOLECULE line is counted as a further molecule.
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!startsWith(trim(lines[i]), MOLECULE))
            continue;
        if (first == lines.size()) {
            first = i;
        } else {
            if (end == lines.size())
                end = i;
            ++further;
        }
    }
    if (first == lines.size())
        return invalid("it has no molecule record");
    // The record needs its MOLECULE line, a name line and then the counts line at first + 2.
    if (first + 2 >= end)
        return invalid("its molecule record ends before its counts line");
    auto w = words(lines[first + 2]);
    size_t atoms = 0, bonds = 0;
    // The bond count is optional and stays 0 when absent.
    if (w.empty() || !parseCount(w[0], atoms) || (w.size() > 1 && !parseCount(w[1], bonds)))
        return invalid("its counts line is not readable");
    ReadResult limited;
    if (overLimits(atoms, bonds, model, limited))
        return limited;
    if (end - first < atoms + bonds)
        return invalid("it holds fewer atom and bond lines than its counts line says");

    // RDKit takes the bond lines' atom numbers on trust: check them first.
    std::string_view section;
    // The section resets at each "@<TRIPOS>" line, so only lines under BOND are checked. With 3
    // atoms, the bond line "1 1 4 1" is refused because atom 4 does not exist.
    for (size_t i = first; i < end; ++i) {
        std::string_view line = trim(lines[i]);
        if (startsWith(line, "@<TRIPOS>")) {
            section = line;
            continue;
        }
        if (section != "@<TRIPOS>BOND" || line.empty())
            continue;
        auto b = words(line);
        size_t id = 0, from = 0, to = 0;
        if (b.size() < 4 || !parseCount(b[0], id) || !parseCount(b[1], from) ||
            !parseCount(b[2], to))
            return invalid("a bond line is not readable: " + std::string(line.substr(0, 40)));
        if (from < 1 || from > atoms || to < 1 || to > atoms)
            return invalid("a bond names an atom the file does not have");
    }

    std::string block;
    for (size_t i = first; i < end; ++i) {
        block.append(lines[i]);
        block += '\n';
    }
    std::string error;
    auto mol =
        parse([&] { return RDKit::Mol2BlockToMol(block, false, false, RDKit::CORINA, false); },
              error, "Mol2 record");
    if (!mol)
        return invalid(error);
    // The line after "@<TRIPOS>MOLECULE" is the molecule's name.
    return finish(std::move(mol), model, further, "molecule", false, std::string(lines[first + 1]));
}

// ---- Protein Data Bank ----

ReadResult readPdb(std::string_view text, const Model& model) {
    Lines lines(text);
    std::string block;
    std::string title;
    size_t models = 0;
    size_t atoms = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string_view line = lines[i];
        // Atoms before any MODEL line and those of the first model are counted and kept. From the
        // second MODEL line on, that model's coordinate, TER and ENDMDL lines are dropped, though
        // the MODEL lines themselves stay in the block.
        if (startsWith(line, "MODEL ") || line == "MODEL") {
            ++models;
        } else if (models > 1 && (startsWith(line, "ATOM  ") || startsWith(line, "HETATM") ||
                                  startsWith(line, "ANISOU") || startsWith(line, "TER") ||
                                  startsWith(line, "ENDMDL"))) {
            continue; // a later model of the same structure
        } else if (startsWith(line, "ATOM  ") || startsWith(line, "HETATM")) {
            ++atoms;
        } else if (title.empty() && (startsWith(line, "COMPND") || startsWith(line, "TITLE "))) {
            // The title is the first COMPND or TITLE line, taken from the eleventh column on.
            title = std::string(trim(line.substr(std::min<size_t>(10, line.size()))));
        }
        block.append(line);
        block += '\n';
    }
    if (atoms == 0)
        return invalid("it has no ATOM or HETATM records");
    ReadResult limited;
    // Only atoms are limited here: the file's bonds are not counted before parsing.
    if (overLimits(atoms, 0, model, limited))
        return limited;
    std::string error;
    // Unsanitised, with hydrogens kept and RDKit's proximity bonding on, so bonds come from RDKit,
    // not from perception.
    auto mol = parse([&] { return RDKit::PDBBlockToMol(block, false, false, 0, true); }, error,
                     "PDB file");
    if (!mol)
        return invalid(error);
    if (mol->getNumConformers() > 1) {
        // Keep the first model's positions only.
        const unsigned keep = mol->getConformer().getId();
        std::vector<unsigned> others;
        for (auto it = mol->beginConformers(); it != mol->endConformers(); ++it)
            if ((*it)->getId() != keep)
                others.push_back((*it)->getId());
        for (unsigned id : others)
            mol->removeConformer(id);
    }
    return finish(std::move(mol), model, models > 1 ? models - 1 : 0, "model", false, title);
}

// ---- XYZ ----

ReadResult readXyz(std::string_view text, const Model& model) {
    Lines lines(text);
    if (lines.size() < 2)
        return invalid("it ends before its title line");
    size_t atoms = 0;
    if (!parseCount(lines[0], atoms))
        return invalid("its first line is not an atom count");
    if (atoms == 0)
        return invalid("it holds no atoms");
    ReadResult limited;
    if (overLimits(atoms, 0, model, limited))
        return limited;
    // lines.size() is at least 2 here, so the subtraction cannot wrap.
    if (lines.size() - 2 < atoms)
        return invalid("it holds fewer atom lines than its first line says");

    // Further frames: count, title, atoms, again and again.
    size_t further = 0;
    size_t next = 2 + atoms;
    // Blank lines between frames are skipped. Counting stops at the first line that is not a count
    // or at a frame that runs past the end. A frame of 3 atoms followed by "3", a title and three
    // lines gives further = 1; a count of 0 still advances by two lines.
    while (next < lines.size()) {
        size_t n = 0;
        if (trim(lines[next]).empty()) {
            ++next;
            continue;
        }
        if (!parseCount(lines[next], n) || lines.size() - next < n + 2)
            break;
        ++further;
        next += n + 2;
    }

    std::string block;
    // Only the first frame reaches the parser.
    for (size_t i = 0; i < 2 + atoms; ++i) {
        // The title line may hold anything; RDKit only skips it.
        block.append(lines[i]);
        block += '\n';
    }
    std::string error;
    auto mol = parse([&] { return RDKit::XYZBlockToMol(block); }, error, "XYZ file");
    if (!mol)
        return invalid(error);
    if (mol->getNumAtoms() != atoms)
        return invalid("its atom lines do not match its atom count");
    // XYZ carries no bonds, so perception supplies them.
    return finish(std::move(mol), model, further, "frame", true, std::string(lines[1]));
}

} // namespace

// Only the exchange formats below are read from a stream; native formats are refused.
ReadResult readMolecule(std::istream& in, const FormatInfo& format, const Model& model) {
    if (!format.canRead || isNativeFormat(format))
        return invalid("Korvane cannot read " + format.name + " from a stream");
    std::string text;
    char buffer[1 << 16];
    // The last partial chunk fails the read but leaves gcount() above zero, so it is still
    // appended. The size test after each append stops a file at most one chunk past the limit.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        text.append(buffer, size_t(in.gcount()));
        if (text.size() > MAX_FILE_BYTES)
            return invalid("it is too large to be a molecule Korvane can hold");
    }
    // bad() marks a real read error; the failbit set at end of file is the normal way out of the
    // loop.
    if (in.bad()) {
        ReadResult r;
        r.status = FileStatus::CannotOpen;
        r.error = "it could not be read to the end";
        return r;
    }
    // A NUL byte never belongs in these text formats.
    if (text.find('\0') != std::string::npos)
        return invalid("it is not a text file");

    // The scope object lives until the return, so each reader below runs inside it.
    CLocaleScope numbers;
    // Single molfiles and SD files share one reader, which takes the first record.
    if (format.id == "mol" || format.id == "sdf")
        return readMdl(text, model);
    if (format.id == "mol2")
        return readMol2(text, model);
    if (format.id == "pdb")
        return readPdb(text, model);
    if (format.id == "xyz")
        return readXyz(text, model);
    return invalid("Korvane cannot read " + format.name);
}

} // namespace KV::Chem
