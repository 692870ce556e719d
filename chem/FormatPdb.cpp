// Protein Data Bank files. Reading takes the first model through RDKit's parser (the file is
// read line by line; further models of the same atoms are kept as frames to browse, others are
// counted) and the first alternate location of
// each atom, keeping atom names, residues and chains; writing gives every atom its ATOM or HETATM
// record (a plain atom HETATM in residue UNL) and every bond CONECT records.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <memory>
#include <ostream>
#include <unordered_map>

#include <GraphMol/FileParsers/FileParsers.h>
#include <GraphMol/RWMol.h>

#include "FormatSupport.h"
#include "io/FormatInfo.h"
#include "model/CLocale.h"
#include "qc/Result.h"

namespace KV::Chem {

namespace {

IO::ReadResult readPdbStream(std::istream& in, const Model& model) {
    CLocaleScope numbers;
    LineReader lines(in);
    // What RDKit is given: the first model's atom records (one location each), its TER and
    // CONECT records. The rest of the file is read past, counting further models.
    std::vector<std::string> records;
    std::string title;
    size_t models = 0, further = 0, conects = 0, leftOut = 0, atoms = 0;
    // Past the structure, further models are counted: each part that holds atom records.
    bool ended = false, counted = false;
    // Alternate locations: per atom, the one kept.
    std::unordered_map<std::string, char> altLocs;
    // Further models of the same atoms (an ensemble, a trajectory) become frames to browse: the
    // first model's atoms by name and residue, and the positions of the model being read.
    std::vector<std::string> keys;
    std::vector<std::vector<glm::dvec3>> frames;
    std::vector<glm::dvec3> current;
    std::unordered_map<std::string, char> currentAltLocs;
    bool browsing = true;
    auto key = [](const std::string& l) {
        return std::string(l.substr(12, 4)) + std::string(l.substr(17, 10));
    };
    auto takeFrameAtom = [&](const std::string& l) {
        if (l.size() < 54 || current.size() >= keys.size()) {
            browsing = false;
            return;
        }
        if (l[16] != ' ') {
            const auto [it, fresh] = currentAltLocs.try_emplace(key(l), l[16]);
            if (!fresh && it->second != l[16])
                return;
        }
        double xyz[3];
        for (int k = 0; k < 3; ++k) {
            const std::string field(trim(std::string_view(l).substr(30 + 8 * size_t(k), 8)));
            char* stop = nullptr;
            xyz[k] = std::strtod(field.c_str(), &stop);
            if (field.empty() || stop != field.c_str() + field.size() || !std::isfinite(xyz[k])) {
                browsing = false;
                return;
            }
        }
        if (key(l) != keys[current.size()]) {
            browsing = false;
            return;
        }
        current.push_back({xyz[0], xyz[1], xyz[2]});
    };
    auto closeModel = [&] {
        if (browsing && !current.empty()) {
            if (current.size() == keys.size())
                frames.push_back(std::move(current));
            else
                browsing = false;
        }
        current.clear();
        currentAltLocs.clear();
    };
    std::string line;
    while (lines.next(line)) {
        const bool atomRecord = startsWith(line, "ATOM  ") || startsWith(line, "HETATM");
        const bool newModel = startsWith(line, "MODEL ") || line == "MODEL";
        const bool end = startsWith(line, "ENDMDL") || line == "END" || startsWith(line, "END ");
        if (ended) {
            if (newModel || end) {
                closeModel();
                counted = false;
            } else if (atomRecord) {
                if (!counted)
                    counted = true, ++further;
                if (browsing)
                    takeFrameAtom(line);
            }
            continue;
        }
        if (newModel) {
            if (++models > 1)
                ended = true;
        } else if (end) {
            ended = atoms > 0;
        } else if (atomRecord) {
            if (line.size() > 26 && line[16] != ' ') {
                // Alternate locations: the first one given for an atom is kept.
                const std::string atom =
                    std::string(line.substr(12, 4)) + std::string(line.substr(17, 10));
                const auto [it, fresh] = altLocs.try_emplace(atom, line[16]);
                if (!fresh && it->second != line[16]) {
                    ++leftOut;
                    continue;
                }
            }
            IO::ReadResult limited;
            if (overLimits(++atoms, 0, model, limited))
                return limited;
            records.push_back(line);
            keys.push_back(line.size() >= 27 ? key(line) : std::string());
        } else if (startsWith(line, "TER")) {
            if (!records.empty() && !startsWith(records.back(), "TER"))
                records.push_back(line);
        } else if (startsWith(line, "CONECT")) {
            // Each bond is listed at both its atoms, four partners to a record.
            IO::ReadResult limited;
            if (++conects > 2 * size_t(std::max(model.settings.maxBonds, 0)) + 2 &&
                overLimits(0, conects, model, limited))
                return limited;
            records.push_back(line);
        } else if (title.empty() && (startsWith(line, "COMPND") || startsWith(line, "TITLE "))) {
            title = std::string(trim(line.substr(std::min<size_t>(10, line.size()))));
        }
    }
    if (lines.failed())
        return lines.failure();
    closeModel();
    std::string block;
    for (const std::string& r : records) {
        block += r;
        block += '\n';
    }
    records.clear();
    if (atoms == 0)
        return invalid("it has no ATOM or HETATM records");
    std::string error;
    auto mol = parseWithRDKit(
        [](const std::string& b) { return RDKit::PDBBlockToMol(b, false, false, 0, true); }, block,
        error, "PDB file");
    if (!mol)
        return invalid(error);
    std::vector<int> atomicNumbers;
    std::vector<glm::dvec3> first;
    if (!frames.empty() && mol->getNumAtoms() == keys.size() && mol->getNumConformers() > 0) {
        const RDKit::Conformer& conf = mol->getConformer();
        for (unsigned i = 0; i < mol->getNumAtoms(); ++i) {
            atomicNumbers.push_back(mol->getAtomWithIdx(i)->getAtomicNum());
            const RDGeom::Point3D& p = conf.getAtomPos(i);
            first.push_back({p.x, p.y, p.z});
        }
    } else {
        frames.clear();
    }
    IO::ReadResult result = finishRead(
        std::move(mol), model, further - std::min(further, frames.size()), "model", false, title);
    if (result.ok() && !frames.empty()) {
        auto browse = std::make_shared<QC::Result>();
        browse->atomicNumbers = std::move(atomicNumbers);
        browse->finished = true;
        browse->title = result.title;
        browse->frames.push_back({std::move(first), QC::NoValue});
        for (std::vector<glm::dvec3>& f : frames)
            browse->frames.push_back({std::move(f), QC::NoValue});
        result.notes.push_back(std::to_string(browse->frames.size()) +
                               " models of the same atoms can be browsed as frames");
        result.results = std::move(browse);
    }
    if (result.ok() && leftOut > 0)
        result.notes.push_back(
            std::to_string(leftOut) +
            (leftOut == 1 ? " alternate location was left out (the first of each atom was kept)"
                          : " alternate locations were left out (the first of each atom was "
                            "kept)"));
    return result;
}

std::string writeRecords(std::ostream& out, const Indexed& m, const IO::WriteOptions& o) {
    if (m.atoms.size() > 99999)
        return "a PDB file holds at most 99999 atoms";
    char buf[128];
    const std::string title = oneLine(o.title, 70);
    if (!title.empty())
        out << "COMPND    " << title << "\n";
    out << "AUTHOR    GENERATED BY KORVANE\n";
    std::unordered_map<std::string, int> perElement;
    for (size_t i = 0; i < m.atoms.size(); ++i) {
        const std::string& sym = m.symbols[i];
        const glm::vec3& p = m.atoms[i]->position;
        const Residue* residue = m.atoms[i]->residue.get();
        // A plain atom: the symbol and a running number per element, in residue UNL 1.
        Residue plain;
        plain.atomName = sym + std::to_string(++perElement[sym]);
        if (plain.atomName.size() > 4)
            plain.atomName = sym;
        plain.residueName = "UNL";
        plain.residueNumber = 1;
        plain.hetero = true;
        const Residue& r = residue ? *residue : plain;
        if (r.residueName.size() > 3 || r.chain.size() > 1 || r.residueNumber < -999 ||
            r.residueNumber > 9999 || r.atomName.size() > 4 || !(r.bFactor > -100.0f) ||
            !(r.bFactor < 1000.0f))
            return "atom " + std::to_string(i + 1) +
                   "'s residue fields do not fit the PDB format's columns";
        // The symbol's last letter in column 14, as the format asks for one-letter elements.
        std::string name = r.atomName;
        if (sym.size() == 1 && name.size() < 4)
            name = " " + name;
        // Columns 77-78: the element in capitals, as the format has it.
        std::string element = sym;
        for (char& c : element)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        // Columns 79-80: the formal charge as "2+" or "1-", blank for none.
        const int32_t charge = m.atoms[i]->charge;
        std::string chargeField;
        if (charge != 0)
            chargeField =
                std::to_string(std::min(9, std::abs(int(charge)))) + (charge > 0 ? "+" : "-");
        std::snprintf(buf, sizeof buf,
                      "%-6s%5zu %-4s %3s %1s%4d%1s   %8.3f%8.3f%8.3f%6.2f%6.2f          %2s%s\n",
                      r.hetero ? "HETATM" : "ATOM", i + 1, name.c_str(), r.residueName.c_str(),
                      r.chain.empty() ? " " : r.chain.c_str(), int(r.residueNumber),
                      r.insertionCode.empty() ? " " : r.insertionCode.c_str(), double(p.x),
                      double(p.y), double(p.z), double(r.occupancy), double(r.bFactor),
                      element.c_str(), chargeField.c_str());
        if (std::strlen(buf) != (charge != 0 ? 81u : 79u))
            return "a coordinate is too large for the PDB format";
        out << buf;
    }
    // CONECT records list each bond at both atoms; a double or triple bond repeats the partner.
    std::vector<std::vector<size_t>> partners(m.atoms.size() + 1);
    for (size_t k = 0; k < m.ends.size(); ++k) {
        for (int r = 0; r < m.orders[k]; ++r) {
            partners[m.ends[k].first].push_back(m.ends[k].second);
            partners[m.ends[k].second].push_back(m.ends[k].first);
        }
    }
    for (size_t i = 1; i < partners.size(); ++i) {
        const std::vector<size_t>& list = partners[i];
        for (size_t start = 0; start < list.size(); start += 4) {
            std::snprintf(buf, sizeof buf, "CONECT%5zu", i);
            out << buf;
            for (size_t k = start; k < list.size() && k < start + 4; ++k) {
                std::snprintf(buf, sizeof buf, "%5zu", list[k]);
                out << buf;
            }
            out << "\n";
        }
    }
    out << "END\n";
    return {};
}

std::string writePdb(std::ostream& out, const Fragment& fragment, const IO::WriteOptions& o) {
    return writeText(out, fragment, o, writeRecords);
}

} // namespace

IO::Format pdbFormat() {
    IO::Format f = IO::withDesktopWords(
        IO::makeFormat("pdb", "Protein Data Bank", {"pdb", "ent"}, readPdbStream, writePdb),
        "chemical/x-pdb", "", "Protein Data Bank structure");
    f.magic = {"HEADER", "COMPND", "REMARK", "HETATM", "ATOM  "};
    return f;
}

} // namespace KV::Chem
