// Chemical Markup Language: one <molecule> with its atoms and bonds in three dimensions.
#include <cstdio>
#include <ostream>

#include "FormatSupport.h"
#include "chem/XmlText.h"
#include "io/FormatInfo.h"

namespace KV::Chem {

namespace {

// Bond ends are 1-based atom indices, matching the ids "a1", "a2"…, so the hydrogen tally has one
// extra slot and its slot 0 is unused.
std::string writeMolecule(std::ostream& out, const Indexed& m, const IO::WriteOptions& o) {
    char buf[256];
    // hydrogenCount is an atom's whole number of hydrogens: here always its hydrogen neighbours,
    // so that a reader adds none.
    std::vector<int> hydrogens(m.atoms.size() + 1, 0);
    // Each bond adds one to an end whose partner is "H"; an H–H bond gives each hydrogen one.
    for (const auto& [a, b] : m.ends) {
        hydrogens[a] += m.symbols[b - 1] == "H";
        hydrogens[b] += m.symbols[a - 1] == "H";
    }
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out << "<molecule xmlns=\"http://www.xml-cml.org/schema\" id=\"m1\"";
    if (!o.title.empty())
        out << " title=\"" << xmlEscape(oneLine(asUtf8(o.title))) << "\"";
    out << ">\n";
    if (!m.atoms.empty()) {
        out << "  <atomArray>\n";
        for (size_t i = 0; i < m.atoms.size(); ++i) {
            const glm::vec3& p = m.atoms[i]->position;
            std::snprintf(buf, sizeof buf,
                          "    <atom id=\"a%zu\" elementType=\"%s\" hydrogenCount=\"%d\" ", i + 1,
                          m.symbols[i].c_str(), hydrogens[i + 1]);
            out << buf;
            // formalCharge is written only for charged atoms; a reader then takes zero.
            if (m.atoms[i]->charge != 0)
                out << "formalCharge=\"" << m.atoms[i]->charge << "\" ";
            std::snprintf(buf, sizeof buf, "x3=\"%.6f\" y3=\"%.6f\" z3=\"%.6f\"/>\n", double(p.x),
                          double(p.y), double(p.z));
            out << buf;
        }
        out << "  </atomArray>\n";
    }
    // An empty fragment gives a <molecule> with neither array; each bond's order is written as the
    // integer in orders.
    if (!m.ends.empty()) {
        out << "  <bondArray>\n";
        for (size_t k = 0; k < m.ends.size(); ++k) {
            std::snprintf(buf, sizeof buf, "    <bond atomRefs2=\"a%zu a%zu\" order=\"%d\"/>\n",
                          m.ends[k].first, m.ends[k].second, m.orders[k]);
            out << buf;
        }
        out << "  </bondArray>\n";
    }
    out << "</molecule>\n";
    return {};
}

std::string writeCml(std::ostream& out, const Fragment& fragment, const IO::WriteOptions& o) {
    return writeText(out, fragment, o, writeMolecule);
}

} // namespace

// The reader is nullptr, so CML can be written but not read.
IO::Format cmlFormat() {
    IO::Format f = IO::makeFormat("cml", "Chemical Markup Language", {"cml"}, nullptr, writeCml);
    f.mimeType = "chemical/x-cml";
    return f;
}

} // namespace KV::Chem
