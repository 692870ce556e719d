// MDL molfiles and SD files. Reading takes the first record, checked line by line, through
// RDKit's parser (the others are counted as they go by); a flat drawing or a record without its
// hydrogens is built in 3D with them. Writing is Korvane's own fixed layout with formal charges and
// "3D" in the header, V2000 where the molecule fits its columns and V3000 otherwise.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <istream>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <tuple>
#include <unordered_map>

#include <GraphMol/FileParsers/FileParsers.h>
#include <GraphMol/PeriodicTable.h>
#include <GraphMol/RWMol.h>

#include "FormatSupport.h"
#include "MdlRecord.h"
#include "Smiles.h"
#include "io/FormatInfo.h"
#include "model/CLocale.h"
#include "qc/Result.h"

namespace KV::Chem {

namespace {

// Drawings and records without their hydrogens are built in 3D up to this size; larger ones
// are read as they stand (embedding them would keep the reader busy too long).
constexpr unsigned MAX_BUILT_ATOMS = 250;

// A drawing rather than a structure: the header's dimension code says "2D", or it says nothing
// and every atom has z = 0. A "3D" structure that happens to lie in a plane stays as it is.
bool isDrawing(const RDKit::ROMol& mol, std::string_view header) {
    const std::string_view code = header.size() >= 22 ? header.substr(20, 2) : "";
    if (code == "2D")
        return true;
    if (code == "3D")
        return false;
    if (mol.getNumConformers() == 0 || mol.getNumAtoms() < 2)
        return false;
    for (const RDGeom::Point3D& p : mol.getConformer().getPositions())
        if (p.z != 0.0)
            return false;
    return true;
}

// Hydrogens the record leaves to the reader: an atom with implicit ones.
bool lacksHydrogens(RDKit::RWMol& mol) {
    try {
        mol.updatePropertyCache(false);
    } catch (const std::exception&) {
        return false;
    }
    for (const RDKit::Atom* atom : mol.atoms())
        if (atom->getNumImplicitHs() > 0)
            return true;
    return false;
}

// The record through the chemistry path of SMILES strings: hydrogens added, a drawing embedded
// in 3D and relaxed. Not ok when RDKit cannot sanitise or embed it; the caller then reads the
// record as it stands.
IO::ReadResult buildIn3D(const std::string& block, const Model& model, size_t further,
                         std::string_view title, bool drawing) {
    const Parsed parsed = parseMolBlock(block);
    if (!parsed.molecule)
        return invalid(parsed.error);
    // With its hydrogens over the limits: not worth embedding, as it could not be kept.
    IO::ReadResult over;
    if (overLimits(parsed.molecule->getNumAtoms(), parsed.molecule->getNumBonds(), model, over))
        return over;
    Built built = build3D(parsed, model);
    if (!built.ok())
        return invalid(built.error);
    // A structure keeps its place: the builder centres what it builds, the file's atoms stay
    // where the file has them (they come first, the hydrogens after them).
    if (!drawing && parsed.molecule->getNumConformers() > 0 && !built.fragment.first.empty()) {
        const RDGeom::Point3D& p = parsed.molecule->getConformer().getAtomPos(0);
        const glm::vec3 shift =
            glm::vec3(float(p.x), float(p.y), float(p.z)) - built.fragment.first[0]->position;
        for (const AtomPtr& atom : built.fragment.first)
            atom->position += shift;
    }
    IO::ReadResult result;
    if (overLimits(built.fragment.first.size(), built.fragment.second.size(), model, result))
        return result;
    result.fragment = std::move(built.fragment);
    result.title = titleText(title, result.notes);
    if (further > 0)
        result.notes.push_back(std::to_string(further) + (further == 1
                                                              ? " further record was skipped"
                                                              : " further records were skipped"));
    if (drawing)
        result.notes.push_back("the flat drawing was built in 3D with its hydrogens");
    else
        result.notes.push_back("the hydrogens the file leaves out were added");
    for (const std::string& note : built.notes)
        result.notes.push_back(note);
    return result;
}

// The atoms' positions of a parsed record, when its atoms are `numbers` in that order.
std::optional<std::vector<glm::dvec3>> sameAtoms(const RDKit::ROMol& mol,
                                                 const std::vector<int>& numbers) {
    if (mol.getNumAtoms() != numbers.size() || mol.getNumConformers() == 0)
        return std::nullopt;
    std::vector<glm::dvec3> positions(numbers.size());
    const RDKit::Conformer& conf = mol.getConformer();
    for (unsigned i = 0; i < mol.getNumAtoms(); ++i) {
        if (mol.getAtomWithIdx(i)->getAtomicNum() != numbers[i])
            return std::nullopt;
        const RDGeom::Point3D& p = conf.getAtomPos(i);
        positions[i] = {p.x, p.y, p.z};
    }
    return positions;
}

IO::ReadResult readMdlStream(std::istream& in, const Model& model) {
    CLocaleScope numbers;
    LineReader lines(in);
    MdlRecord record = readMdlRecord(lines, &model);
    if (!record.ok())
        return record.refusal;
    std::string error;
    auto parse = [&error](const std::string& block) {
        return parseWithRDKit(
            [](const std::string& b) { return RDKit::MolBlockToMol(b, false, false, true); }, block,
            error, "MDL record");
    };
    auto mol = parse(record.block);
    if (!mol)
        return invalid(error);
    if (mol->getNumAtoms() != record.atoms)
        return invalid("its atom block does not match its counts line");
    const bool drawing = isDrawing(*mol, record.program);
    const bool implicitHydrogens = lacksHydrogens(*mol);
    const bool build = (drawing || implicitHydrogens) && mol->getNumAtoms() <= MAX_BUILT_ATOMS;

    // The records after the first: while they hold the same atoms as the first (a conformer
    // search, a trajectory), they are kept as frames to browse; from the first that differs on,
    // they are counted as they go by, not kept.
    std::vector<int> atomicNumbers;
    for (const RDKit::Atom* a : mol->atoms())
        atomicNumbers.push_back(a->getAtomicNum());
    auto frames = std::make_shared<QC::Result>();
    if (auto first = sameAtoms(*mol, atomicNumbers); first && !build)
        frames->frames.push_back({std::move(*first), record.energy});
    size_t further = 0;
    bool keeping = !frames->frames.empty();
    bool separated = record.separated;
    bool content = false; // the record being counted has something in it
    while (separated && keeping && !lines.failed()) {
        MdlRecord next = readMdlRecord(lines, &model);
        separated = next.separated;
        const bool hasContent = next.atoms > 0 || !trim(next.title).empty();
        std::optional<std::vector<glm::dvec3>> positions;
        if (next.ok() && next.atoms == atomicNumbers.size())
            if (auto m = parse(next.block))
                positions = sameAtoms(*m, atomicNumbers);
        if (positions) {
            further += 1;
            frames->frames.push_back({std::move(*positions), next.energy});
            continue;
        }
        keeping = false;
        if (next.ok() || separated) {
            further += next.ok() || hasContent; // read to its end
        } else {
            content = hasContent; // refused part way: the rest of it is counted below
            separated = true;
        }
    }
    if (separated) {
        std::string head;
        while (!lines.failed() && lines.skip(head)) {
            if (startsWith(head, "$$$$")) {
                further += content;
                content = false;
            } else if (!head.empty()) {
                content = true;
            }
        }
        further += content;
    }
    if (lines.failed())
        return lines.failure();
    const size_t framed = frames->frames.size() > 1 ? frames->frames.size() - 1 : 0;
    const size_t skipped = further - std::min(further, framed);

    if (build) {
        IO::ReadResult built = buildIn3D(record.block, model, further, record.title, drawing);
        if (built.ok())
            return built;
    }
    IO::ReadResult result =
        finishRead(std::move(mol), model, skipped, "record", false, record.title);
    if (result.ok() && framed > 0) {
        frames->atomicNumbers = std::move(atomicNumbers);
        frames->finished = true;
        frames->title = result.title;
        const bool energies =
            std::all_of(frames->frames.begin(), frames->frames.end(),
                        [](const QC::Frame& f) { return std::isfinite(f.energy); });
        if (energies) {
            // kcal/mol in the file, hartree in results.
            for (QC::Frame& f : frames->frames)
                f.energy /= 627.509474;
            frames->method = "MMFF94";
            frames->totalEnergy = frames->frames.front().energy;
        } else {
            for (QC::Frame& f : frames->frames)
                f.energy = QC::NoValue;
        }
        result.notes.push_back(std::to_string(framed + 1) +
                               " records of the same atoms can be browsed as frames");
        result.results = std::move(frames);
    }
    return result;
}

// The MDL valence field: written only where a reader would otherwise add implicit hydrogens,
// that is where the bond orders do not add up to one of the element's usual valences. Every
// hydrogen of the molecule is an atom of its own.
// Whether a reader would give an atom of this element and charge, whose bond orders add up to
// `sum`, hydrogens of its own.
bool addsHydrogens(const std::string& symbol, int32_t charge, int sum) {
    try {
        RDKit::RWMol probe;
        auto* atom = new RDKit::Atom(RDKit::PeriodicTable::getTable()->getAtomicNumber(symbol));
        atom->setFormalCharge(int(charge));
        atom->setNumExplicitHs(unsigned(sum));
        probe.addAtom(atom, false, true);
        probe.updatePropertyCache(false);
        return atom->getNumImplicitHs() > 0;
    } catch (const std::exception&) {
        return false;
    }
}

std::vector<int> valenceFields(const Indexed& m) {
    std::vector<int> sums(m.atoms.size(), 0);
    for (size_t k = 0; k < m.ends.size(); ++k) {
        sums[m.ends[k].first - 1] += m.orders[k];
        sums[m.ends[k].second - 1] += m.orders[k];
    }
    std::vector<int> fields(m.atoms.size(), 0);
    const RDKit::PeriodicTable* table = RDKit::PeriodicTable::getTable();
    // By symbol and charge: a charged atom has the valences of the element with as many
    // electrons (N+ those of carbon, O- those of fluorine), as readers count them.
    std::map<std::pair<std::string, int32_t>, std::vector<int>> valences;
    std::map<std::tuple<std::string, int32_t, int>, bool> implicit;
    for (size_t i = 0; i < m.atoms.size(); ++i) {
        const int32_t charge = m.atoms[i]->charge;
        auto it = valences.find({m.symbols[i], charge});
        if (it == valences.end()) {
            std::vector<int> list;
            try {
                const int number = table->getAtomicNumber(m.symbols[i]) - charge;
                if (number >= 1 && number <= 118)
                    list = table->getValenceList(unsigned(number));
            } catch (const std::exception&) {
            }
            it = valences.emplace(std::pair{m.symbols[i], charge}, list).first;
        }
        const std::vector<int>& list = it->second;
        const bool usual =
            std::find(list.begin(), list.end(), sums[i]) != list.end() ||
            (!list.empty() && list.front() == -1) ||
            std::all_of(list.begin(), list.end(), [&](int v) { return v < sums[i]; });
        // Elements whose charged valences follow other rules (aluminium, boron) are asked of
        // RDKit, which reads the file the way other programs do.
        const std::tuple<std::string, int32_t, int> key{m.symbols[i], charge, sums[i]};
        auto added = implicit.find(key);
        if (added == implicit.end())
            added = implicit.emplace(key, addsHydrogens(m.symbols[i], charge, sums[i])).first;
        if (!usual || added->second)
            fields[i] = sums[i] == 0 ? 15 : sums[i];
    }
    return fields;
}

void writeRecord(std::ostream& out, const Indexed& m, const IO::WriteOptions& o) {
    char buf[256];
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    std::strftime(buf, sizeof buf, "%m%d%y%H%M", &tm);
    // Korvane's molecules are structures, also where they lie in a plane.
    out << oneLine(o.title, 80) << "\n  Korvane " << buf << "3D\n\n";
    const std::vector<int> valence = valenceFields(m);
    const size_t na = m.atoms.size(), nb = m.ends.size();
    // The fixed columns of V2000 hold 999 atoms and bonds and coordinates of ten characters;
    // anything larger is written as V3000, which has neither limit.
    const bool fits =
        na <= 999 && nb <= 999 && std::all_of(m.atoms.begin(), m.atoms.end(), [](const AtomPtr& a) {
            const glm::vec3& p = a->position;
            return std::fabs(p.x) < 9999.0f && std::fabs(p.y) < 9999.0f && std::fabs(p.z) < 9999.0f;
        });
    if (fits) {
        std::snprintf(buf, sizeof buf, "%3zu%3zu  0  0  0  0  0  0  0  0999 V2000\n", na, nb);
        out << buf;
        for (size_t i = 0; i < na; ++i) {
            const glm::vec3& p = m.atoms[i]->position;
            // The atom block's charge code holds -3 to +3; "M  CHG" below holds them all.
            const int32_t charge = m.atoms[i]->charge;
            const int code = charge >= -3 && charge <= 3 && charge != 0 ? 4 - charge : 0;
            std::snprintf(
                buf, sizeof buf, "%10.4f%10.4f%10.4f %-3s 0%3d  0  0  0%3d  0  0  0  0  0  0\n",
                double(p.x), double(p.y), double(p.z), m.symbols[i].c_str(), code, valence[i]);
            out << buf;
        }
        for (size_t k = 0; k < nb; ++k) {
            std::snprintf(buf, sizeof buf, "%3zu%3zu%3d  0\n", m.ends[k].first, m.ends[k].second,
                          m.orders[k]);
            out << buf;
        }
        std::vector<size_t> charged;
        for (size_t i = 0; i < na; ++i)
            if (m.atoms[i]->charge != 0)
                charged.push_back(i);
        for (size_t start = 0; start < charged.size(); start += 8) {
            const size_t count = std::min<size_t>(8, charged.size() - start);
            std::snprintf(buf, sizeof buf, "M  CHG%3zu", count);
            out << buf;
            for (size_t k = start; k < start + count; ++k) {
                std::snprintf(buf, sizeof buf, " %3zu %3d", charged[k] + 1,
                              int(m.atoms[charged[k]]->charge));
                out << buf;
            }
            out << "\n";
        }
    } else {
        out << "  0  0  0     0  0            999 V3000\n";
        out << "M  V30 BEGIN CTAB\n";
        out << "M  V30 COUNTS " << na << " " << nb << " 0 0 0\n";
        out << "M  V30 BEGIN ATOM\n";
        for (size_t i = 0; i < na; ++i) {
            const glm::vec3& p = m.atoms[i]->position;
            std::snprintf(buf, sizeof buf, "M  V30 %zu %s %.4f %.4f %.4f 0", i + 1,
                          m.symbols[i].c_str(), double(p.x), double(p.y), double(p.z));
            out << buf;
            if (m.atoms[i]->charge != 0)
                out << " CHG=" << m.atoms[i]->charge;
            if (valence[i] != 0)
                out << " VAL=" << (valence[i] == 15 ? -1 : valence[i]);
            out << "\n";
        }
        out << "M  V30 END ATOM\n";
        if (nb > 0) {
            out << "M  V30 BEGIN BOND\n";
            for (size_t k = 0; k < nb; ++k) {
                std::snprintf(buf, sizeof buf, "M  V30 %zu %d %zu %zu\n", k + 1, m.orders[k],
                              m.ends[k].first, m.ends[k].second);
                out << buf;
            }
            out << "M  V30 END BOND\n";
        }
        out << "M  V30 END CTAB\n";
    }
    out << "M  END\n";
}

std::string writeMol(std::ostream& out, const Fragment& fragment, const IO::WriteOptions& o) {
    return writeText(out, fragment, o,
                     [](std::ostream& s, const Indexed& m, const IO::WriteOptions& options) {
                         writeRecord(s, m, options);
                         return std::string();
                     });
}

std::string writeSdf(std::ostream& out, const Fragment& fragment, const IO::WriteOptions& o) {
    return writeText(out, fragment, o,
                     [](std::ostream& s, const Indexed& m, const IO::WriteOptions& options) {
                         writeRecord(s, m, options);
                         s << "$$$$\n";
                         return std::string();
                     });
}

} // namespace

IO::Format molFormat() {
    return IO::withDesktopWords(
        IO::makeFormat("mol", "MDL Molfile", {"mol"}, readMdlStream, writeMol),
        "chemical/x-mdl-molfile", "MDL molfiles", "MDL molfile");
}

IO::Format sdfFormat() {
    return IO::withDesktopWords(
        IO::makeFormat("sdf", "MDL SD file", {"sdf", "sd"}, readMdlStream, writeSdf),
        "chemical/x-mdl-sdfile", "MDL structure-data files (the first molecule)",
        "MDL structure-data file");
}

} // namespace KV::Chem
