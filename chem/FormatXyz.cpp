// XYZ files: an atom count, a title and one line per atom; bonds are perceived from the
// distances. Reading takes the first frame, line by line (the others are counted, not kept).
#include <charconv>
#include <cmath>
#include <cstdio>
#include <istream>
#include <ostream>

#include <GraphMol/Conformer.h>
#include <GraphMol/RWMol.h>

#include "FormatSupport.h"
#include "io/FormatInfo.h"
#include "model/CLocale.h"

namespace KV::Chem {

namespace {

// A number of an atom line: the whole word, finite.
bool parseCoordinate(std::string_view word, double& value) {
    const char* first = word.data();
    const char* last = first + word.size();
    if (first != last && *first == '+')
        ++first;
    const auto [ptr, ec] = std::from_chars(first, last, value);
    return ec == std::errc() && ptr == last && std::isfinite(value);
}

// One atom line, "symbol x y z" and whatever columns follow, added to the molecule. "" or the
// reason it cannot be read.
std::string addAtom(std::string_view line, size_t number, RDKit::RWMol& mol,
                    RDKit::Conformer& conformer) {
    const std::vector<std::string_view> w = words(line);
    const std::string where = "line " + std::to_string(number);
    if (w.size() < 4)
        return where + " is not an atom line (a symbol and three coordinates)";
    // Symbols in any case: "CL", "cl" and "Cl" are chlorine.
    std::string symbol(w[0]);
    for (size_t i = 0; i < symbol.size(); ++i)
        symbol[i] = char(i == 0 ? std::toupper(static_cast<unsigned char>(symbol[i]))
                                : std::tolower(static_cast<unsigned char>(symbol[i])));
    const int z = symbol.size() <= 3 ? atomicNumber(symbol) : 0;
    if (z <= 0)
        return "the atom symbol " + asUtf8(oneLine(std::string(w[0]), 20)) +
               " is no element of the periodic table";
    double xyz[3];
    for (int k = 0; k < 3; ++k)
        if (!parseCoordinate(w[size_t(k) + 1], xyz[k]))
            return where + ": \"" + asUtf8(oneLine(std::string(w[size_t(k) + 1]), 20)) +
                   "\" is not a coordinate";
    const unsigned index = mol.addAtom(new RDKit::Atom(z), false, true);
    conformer.setAtomPos(index, RDGeom::Point3D(xyz[0], xyz[1], xyz[2]));
    return {};
}

IO::ReadResult readXyzStream(std::istream& in, const Model& model) {
    CLocaleScope numbers;
    LineReader lines(in);
    std::string line, title;
    if (!lines.next(line) || !lines.next(title))
        return lines.failed() ? lines.failure() : invalid("it ends before its title line");
    size_t atoms = 0;
    if (!parseCount(line, atoms))
        return invalid("its first line is not an atom count");
    if (atoms == 0)
        return invalid("it holds no atoms");
    IO::ReadResult limited;
    if (overLimits(atoms, 0, model, limited))
        return limited;

    // The molecule is built here, so no toolkit parser sees the file.
    auto mol = std::make_unique<RDKit::RWMol>();
    auto conformer = std::make_unique<RDKit::Conformer>();
    for (size_t i = 0; i < atoms; ++i) {
        if (!lines.next(line))
            return lines.failed() ? lines.failure()
                                  : invalid("it holds fewer atom lines than its first line says");
        conformer->resize(i + 1);
        if (const std::string why = addAtom(line, lines.number(), *mol, *conformer); !why.empty())
            return invalid(why.find("line ") == 0 ? "it is not a valid XYZ file (" + why + ")"
                                                  : why);
    }
    conformer->set3D(true);
    mol->addConformer(conformer.release(), true);

    // Further frames (count, title, atoms, again and again) are counted; anything else after the
    // first frame is said to be left out.
    size_t further = 0, leftOut = 0;
    std::string head;
    while (lines.skip(head)) {
        if (head.empty())
            continue;
        size_t n = 0;
        if (!parseCount(head, n)) {
            ++leftOut;
            continue;
        }
        // A frame needs its title and n atom lines.
        size_t got = 0;
        while (got < n + 1 && lines.skip(head))
            ++got;
        if (got == n + 1 && leftOut == 0)
            ++further;
        else
            leftOut += 1 + got;
    }
    if (lines.failed())
        return lines.failure();
    IO::ReadResult result = finishRead(std::move(mol), model, further, "frame", true, title);
    if (result.ok() && leftOut > 0)
        result.notes.push_back(std::to_string(leftOut) +
                               (leftOut == 1
                                    ? " line beyond the frames' atom counts was left out"
                                    : " lines beyond the frames' atom counts were left out"));
    return result;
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
