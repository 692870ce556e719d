// The results readers as formats of the registry: each read gives the molecule (the atoms of the
// final geometry, with bonds perceived from it or, for Chemical JSON, as the file gives them) and
// the whole result beside it. Outputs whose extensions other files share (.log, .out) are
// recognised by their content.
#include <algorithm>
#include <istream>
#include <memory>
#include <ostream>

#include "chem/Perception.h"
#include "io/Format.h"
#include "io/FormatInfo.h"
#include "qc/ChemJson.h"
#include "qc/Readers.h"

namespace KV::QC {

namespace {

using QcReader = ReadOutcome (*)(std::istream&);

IO::ReadResult toDocument(const ReadOutcome& read, const Model& model, bool bondsFromFile) {
    IO::ReadResult doc;
    if (!read.ok()) {
        doc.status = FileStatus::Invalid;
        doc.error = read.error;
        return doc;
    }
    const Result& r = *read.result;
    if (int64_t(r.atomicNumbers.size()) > int64_t(model.settings.maxAtoms)) {
        doc.status = FileStatus::AtomLimit;
        return doc;
    }
    const auto& positions = r.finalGeometry();
    for (std::size_t a = 0; a < r.atomicNumbers.size(); ++a) {
        ElementPtr element = model.elementByNumber(uint32_t(r.atomicNumbers[a]));
        if (!element) {
            doc.status = FileStatus::Invalid;
            doc.error = "atomic number " + std::to_string(r.atomicNumbers[a]) + " is no element";
            doc.fragment = {};
            return doc;
        }
        doc.fragment.first.push_back(Atom::create(element, glm::vec3(positions[a])));
    }
    std::size_t refused = 0;
    if (bondsFromFile && !r.bonds.empty()) {
        if (int64_t(r.bonds.size()) > int64_t(model.settings.maxBonds)) {
            doc = {};
            doc.status = FileStatus::BondLimit;
            return doc;
        }
        std::vector<std::pair<int, int>> seen;
        for (const Result::Bond& b : r.bonds) {
            const std::pair<int, int> key(std::min(b.first, b.second), std::max(b.first, b.second));
            if (std::find(seen.begin(), seen.end(), key) != seen.end())
                continue; // a second bond between the same atoms is no bond of the model
            seen.push_back(key);
            const AtomPtr& a1 = doc.fragment.first[std::size_t(b.first)];
            const AtomPtr& a2 = doc.fragment.first[std::size_t(b.second)];
            if (!model.bondListed(a1->element, a2->element, unsigned(b.order))) {
                ++refused;
                continue;
            }
            doc.fragment.second.push_back(Bond::create(a1, a2, b.order));
        }
    } else {
        refused = Chem::perceiveBonds(doc.fragment, model);
    }
    if (int64_t(doc.fragment.second.size()) > int64_t(model.settings.maxBonds)) {
        doc = {};
        doc.status = FileStatus::BondLimit;
        return doc;
    }
    doc.title = r.title;
    doc.notes = r.notes;
    if (r.frames.size() > 1)
        doc.notes.push_back("the molecule is the last of " + std::to_string(r.frames.size()) +
                            " geometries");
    if (refused > 0)
        doc.notes.push_back(std::to_string(refused) +
                            (refused == 1 ? " bond the bond rules refuse was left out"
                                          : " bonds the bond rules refuse were left out"));
    doc.results = read.result;
    return doc;
}

template <QcReader reader, bool bondsFromFile = false>
IO::ReadResult readAsDocument(std::istream& in, const Model& model) {
    return toDocument(reader(in), model, bondsFromFile);
}

// Chemical JSON from a molecule: its results when they belong to the same atoms (as when an
// output is converted), otherwise the atoms and bonds alone.
std::string writeCjson(std::ostream& out, const Fragment& fragment,
                       const IO::WriteOptions& options) {
    if (fragment.first.empty())
        return "there is no molecule to write";
    Result r;
    for (const AtomPtr& a : fragment.first) {
        if (!a->element || a->element->number == 0)
            return "element " + (a->element ? a->element->name : std::string("?")) +
                   " has no atomic number";
        r.atomicNumbers.push_back(int(a->element->number));
    }
    if (options.results && options.results->atomicNumbers == r.atomicNumbers) {
        r = *options.results;
    } else {
        Frame f;
        for (const AtomPtr& a : fragment.first)
            f.positions.push_back(glm::dvec3(a->position));
        r.frames.push_back(std::move(f));
        r.charge = options.charge;
        r.multiplicity = options.multiplicity;
        r.finished = true;
    }
    r.title = options.title;
    r.bonds.clear();
    for (const BondPtr& b : fragment.second) {
        auto index = [&](const AtomPtr& atom) {
            return int(std::find(fragment.first.begin(), fragment.first.end(), atom) -
                       fragment.first.begin());
        };
        int i = index(b->atom1), j = index(b->atom2);
        if (i < int(fragment.first.size()) && j < int(fragment.first.size()))
            r.bonds.push_back({i, j, int(b->order)});
    }
    return writeChemicalJson(out, r);
}

bool looksLikeTrajectory(std::string_view head) {
    // An atom count alone on the first line, then a frame's worth of atom lines.
    std::size_t end = head.find('\n');
    if (end == std::string_view::npos)
        return false;
    std::string_view first = head.substr(0, end);
    while (!first.empty() && (first.back() == '\r' || first.back() == ' '))
        first.remove_suffix(1);
    while (!first.empty() && first.front() == ' ')
        first.remove_prefix(1);
    if (first.empty() || first.size() > 8)
        return false;
    for (char c : first)
        if (c < '0' || c > '9')
            return false;
    return true;
}

bool looksLikeOutput(std::string_view head) {
    return looksLikeGaussianLog(head) || looksLikeOrcaOutput(head) || looksLikeTrajectory(head);
}

// Serves the start of a stream, already read, and then the rest of it.
class HeadThenRest : public std::streambuf {
  public:
    HeadThenRest(std::string head, std::istream& rest) : head_(std::move(head)), rest_(rest) {
        setg(head_.data(), head_.data(), head_.data() + head_.size());
    }

  protected:
    int_type underflow() override {
        if (gptr() < egptr())
            return traits_type::to_int_type(*gptr());
        rest_.read(block_, sizeof block_);
        const std::streamsize got = rest_.gcount();
        if (got <= 0)
            return traits_type::eof();
        setg(block_, block_, block_ + got);
        return traits_type::to_int_type(*gptr());
    }

  private:
    std::string head_;
    std::istream& rest_;
    char block_[1 << 16];
};

IO::ReadResult readOutput(std::istream& in, const Model& model) {
    std::string head(4096, '\0');
    in.read(head.data(), std::streamsize(head.size()));
    head.resize(std::size_t(in.gcount()));
    in.clear(in.rdstate() & ~std::ios::failbit & ~std::ios::eofbit);
    HeadThenRest buffer(head, in);
    std::istream whole(&buffer);
    if (looksLikeGaussianLog(head))
        return toDocument(readGaussianLog(whole), model, false);
    if (looksLikeOrcaOutput(head))
        return toDocument(readOrcaOutput(whole), model, false);
    if (looksLikeTrajectory(head))
        return toDocument(readXyzTrajectory(whole), model, false);
    return toDocument({nullptr, "this is not the output of a program Korvane reads"}, model, false);
}

} // namespace

IO::Format outputFormat() {
    // Gaussian logs, ORCA outputs and XYZ frames written as an optimisation log (as xtb does):
    // the extensions are shared with unrelated files, so the content decides.
    IO::Format f = IO::makeFormat("qc-output", "Calculation output", {"log", "out"}, readOutput);
    f.recognise = looksLikeOutput;
    return f;
}

IO::Format formattedCheckpointFormat() {
    return IO::makeFormat("fchk", "Gaussian formatted checkpoint", {"fchk", "fch"},
                          readAsDocument<readFormattedCheckpoint>);
}

IO::Format moldenFormat() {
    return IO::makeFormat("molden", "Molden file", {"molden", "mold"}, readAsDocument<readMolden>);
}

IO::Format chemicalJsonFormat() {
    return IO::makeFormat("cjson", "Chemical JSON", {"cjson"},
                          readAsDocument<readChemicalJson, true>, writeCjson);
}

} // namespace KV::QC
