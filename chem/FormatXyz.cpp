// XYZ files: an atom count, a title and one line per atom; bonds are perceived from the
// distances. Reading takes the first frame (the others are counted).
#include <cstdio>
#include <ostream>

#include <GraphMol/FileParsers/FileParsers.h>
#include <GraphMol/RWMol.h>

#include "FormatSupport.h"
#include "io/FormatInfo.h"

namespace KV::Chem {

namespace {

IO::ReadResult readXyz(std::string_view text, const Model& model) {
    Lines lines(text);
    if (lines.size() < 2)
        return invalid("it ends before its title line");
    size_t atoms = 0;
    if (!parseCount(lines[0], atoms))
        return invalid("its first line is not an atom count");
    if (atoms == 0)
        return invalid("it holds no atoms");
    IO::ReadResult limited;
    if (overLimits(atoms, 0, model, limited))
        return limited;
    if (lines.size() - 2 < atoms)
        return invalid("it holds fewer atom lines than its first line says");

    // Further frames: count, title, atoms, again and again.
    size_t further = 0;
    size_t next = 2 + atoms;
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
    for (size_t i = 0; i < 2 + atoms; ++i) {
        // The title line may hold anything; RDKit only skips it.
        block.append(lines[i]);
        block += '\n';
    }
    std::string error;
    auto mol = parseWithRDKit([](const std::string& b) { return RDKit::XYZBlockToMol(b); }, block,
                              error, "XYZ file");
    if (!mol)
        return invalid(error);
    if (mol->getNumAtoms() != atoms)
        return invalid("its atom lines do not match its atom count");
    return finishRead(std::move(mol), model, further, "frame", true, lines[1]);
}

IO::ReadResult readXyzStream(std::istream& in, const Model& model) {
    return readText(in, model, readXyz);
}

std::string writeXyz(std::ostream& out, const Fragment& fragment, const IO::WriteOptions& o) {
    return writeText(
        out, fragment, o, [](std::ostream& s, const Indexed& m, const IO::WriteOptions& options) {
            char buf[160];
            s << m.atoms.size() << "\n" << oneLine(options.title) << "\n";
            for (size_t i = 0; i < m.atoms.size(); ++i) {
                const glm::vec3& p = m.atoms[i]->position;
                std::snprintf(buf, sizeof buf, "%-2s %12.6f %12.6f %12.6f\n", m.symbols[i].c_str(),
                              double(p.x), double(p.y), double(p.z));
                s << buf;
            }
            return std::string();
        });
}

} // namespace

IO::Format xyzFormat() {
    IO::Format f = IO::makeFormat("xyz", "XYZ coordinates", {"xyz"}, readXyzStream, writeXyz);
    f.mimeType = "chemical/x-xyz";
    return f;
}

} // namespace KV::Chem
