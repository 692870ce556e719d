// Tripos Mol2 files, read through RDKit's parser (the first molecule; the others are counted).
#include <GraphMol/FileParsers/FileParsers.h>
#include <GraphMol/RWMol.h>

#include "FormatSupport.h"
#include "io/FormatInfo.h"

namespace KV::Chem {

namespace {

IO::ReadResult readMol2(std::string_view text, const Model& model) {
    Lines lines(text);
    const std::string_view MOLECULE = "@<TRIPOS>MOLECULE";
    size_t first = lines.size();
    size_t further = 0;
    size_t end = lines.size();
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
    if (first + 2 >= end)
        return invalid("its molecule record ends before its counts line");
    auto w = words(lines[first + 2]);
    size_t atoms = 0, bonds = 0;
    if (w.empty() || !parseCount(w[0], atoms) || (w.size() > 1 && !parseCount(w[1], bonds)))
        return invalid("its counts line is not readable");
    IO::ReadResult limited;
    if (overLimits(atoms, bonds, model, limited))
        return limited;
    if (end - first < atoms + bonds)
        return invalid("it holds fewer atom and bond lines than its counts line says");

    // RDKit takes the bond lines' atom numbers on trust: check them first.
    std::string_view section;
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
    auto mol = parseWithRDKit(
        [](const std::string& b) {
            return RDKit::Mol2BlockToMol(b, false, false, RDKit::CORINA, false);
        },
        block, error, "Mol2 record");
    if (!mol)
        return invalid(error);
    return finishRead(std::move(mol), model, further, "molecule", false, lines[first + 1]);
}

IO::ReadResult readMol2Stream(std::istream& in, const Model& model) {
    return readText(in, model, readMol2);
}

} // namespace

IO::Format mol2Format() {
    return IO::withDesktopWords(IO::makeFormat("mol2", "Tripos Mol2", {"mol2"}, readMol2Stream),
                                "chemical/x-mol2", "Mol2 files (the first molecule)",
                                "Mol2 molecule");
}

} // namespace KV::Chem
