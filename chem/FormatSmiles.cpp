// SMILES files: one SMILES string and its title per line. Reading builds the first molecule in 3D
// with its hydrogens, as Insert SMILES does (the further lines are counted); writing gives the
// molecule's SMILES, with the stereo its coordinates show, and its title.
#include <istream>
#include <ostream>

#include <GraphMol/RWMol.h>

#include "FormatSupport.h"
#include "Smiles.h"
#include "io/FormatInfo.h"
#include "model/CLocale.h"

namespace KV::Chem {

namespace {

IO::ReadResult readSmiStream(std::istream& in, const Model& model) {
    CLocaleScope numbers;
    LineReader lines(in);
    // The first line that holds a string is read; the others are counted as they go by.
    std::string first, head;
    bool found = false;
    while (!found && lines.next(first)) {
        const std::string_view line = trim(first);
        found = !line.empty() && line.front() != '#';
    }
    size_t further = 0;
    while (found && lines.skip(head))
        further += !head.empty() && head.front() != '#';
    if (lines.failed())
        return lines.failure();
    if (!found)
        return invalid("it holds no SMILES string");
    const std::string_view line = trim(first);
    const size_t gap = line.find_first_of(" \t");
    const std::string smiles(line.substr(0, gap));
    const std::string_view title = gap == std::string_view::npos ? "" : trim(line.substr(gap));

    const Parsed parsed = parseSmiles(smiles);
    if (!parsed.molecule)
        return invalid(parsed.error);
    IO::ReadResult result;
    if (overLimits(parsed.molecule->getNumAtoms(), parsed.molecule->getNumBonds(), model, result))
        return result;
    Built built = build3D(parsed, model);
    if (!built.ok())
        return invalid(built.error);
    result.fragment = std::move(built.fragment);
    result.title = titleText(title, result.notes);
    if (further > 0)
        result.notes.push_back(std::to_string(further) + (further == 1
                                                              ? " further record was skipped"
                                                              : " further records were skipped"));
    result.notes.push_back("the coordinates and hydrogens were made from the SMILES string");
    for (const std::string& note : built.notes)
        result.notes.push_back(note);
    return result;
}

std::string writeSmi(std::ostream& out, const Fragment& fragment, const IO::WriteOptions& o) {
    if (fragment.first.empty())
        return "there are no atoms to write";
    const std::string smiles = toSmiles(fragment);
    if (smiles.empty())
        return "the molecule has an atom that is no element";
    out << smiles;
    const std::string title = oneLine(o.title);
    if (!trim(title).empty())
        out << '\t' << title;
    out << '\n';
    return {};
}

} // namespace

IO::Format smilesFormat() {
    return IO::withDesktopWords(
        IO::makeFormat("smi", "SMILES", {"smi", "smiles"}, readSmiStream, writeSmi),
        "chemical/x-daylight-smiles", "", "SMILES string");
}

} // namespace KV::Chem
