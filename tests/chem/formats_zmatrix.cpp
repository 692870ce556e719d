// Z-matrices and Gaussian inputs: real ligands written as Z-matrices and read back in place,
// references chosen off a line, inputs in Cartesian and internal coordinates, files recognised by
// content, and bad inputs refused with the line that is wrong.
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include <GraphMol/RWMol.h>
#include <Numerics/Alignment/AlignPoints.h>
#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "chem/ZMatrix.h"
#include "chem_support.h"
#include "io/Registry.h"

namespace {

// Tests conversion between Cartesian positions and Z-matrices, and the reading and writing of
// Gaussian inputs. Ligands from an SDF fixture are written as gzmat, read back and compared after
// a rigid superposition. The reference atoms toZMatrix picks are scored by the smallest sine of
// the angles they form. Gaussian inputs in either form are parsed and checked by element, distance
// and angle, and malformed ones must give no atoms and an error naming the line. The fixture
// declares settings before model, so settings are built first and the model can be made from them;
// read and write use that model.
class ZMatrix : public ::testing::Test {
  protected:
    KV::Settings settings;
    std::unique_ptr<KV::Model> model = kvchem::programModel(settings);

    // The format id must be registered, since the looked-up pointer is dereferenced unchecked.
    KV::IO::ReadResult read(const std::string& format, const std::string& text) {
        std::istringstream in(text);
        return KV::IO::readMolecule(in, *KV::IO::formatById(format), *model);
    }
    // Written with the molecule's own charge and the lowest multiplicity its electrons allow.
    std::string write(const std::string& format, const KV::Fragment& f) {
        KV::IO::WriteOptions o;
        // Electrons are summed as atomic number minus charge. Neutral water gives 8+1+1 = 10, an
        // even count, so multiplicity 1; an odd count gives 2.
        int electrons = 0;
        for (const KV::AtomPtr& a : f.first) {
            o.charge += a->charge;
            electrons += int(a->element->number) - a->charge;
        }
        o.multiplicity = electrons % 2 == 0 ? 1 : 2;
        std::ostringstream out;
        EXPECT_EQ(KV::IO::writeMolecule(out, *KV::IO::formatById(format), f, o), "");
        return out.str();
    }
};

// Root-mean-square distance after the best rigid superposition, atom by atom in order.
double alignedRmsd(const KV::AtomVector& a, const KV::AtomVector& b) {
    std::vector<RDGeom::Point3D> pa, pb;
    for (size_t i = 0; i < a.size(); ++i) {
        pa.emplace_back(a[i]->position.x, a[i]->position.y, a[i]->position.z);
        pb.emplace_back(b[i]->position.x, b[i]->position.y, b[i]->position.z);
    }
    // AlignPoints takes pointers, so they are taken only after pa and pb are complete; growing a
    // vector afterwards could move its points.
    RDGeom::Point3DConstPtrVect ra, rb;
    for (size_t i = 0; i < a.size(); ++i) {
        ra.push_back(&pa[i]);
        rb.push_back(&pb[i]);
    }
    RDGeom::Transform3D t;
    // AlignPoints returns the summed squared deviation after superposition, so dividing by the
    // atom count and taking the root gives the RMSD. b must hold at least as many atoms as a.
    return std::sqrt(RDNumeric::Alignments::AlignPoints(ra, rb, t) / double(a.size()));
}

// |u×w| / (|u||w|) is the sine of the angle p–v–q: 0 when the three points are in line, 1 at a
// right angle. p and q must differ from v.
double sineAt(const glm::dvec3& p, const glm::dvec3& v, const glm::dvec3& q) {
    const glm::dvec3 u = p - v, w = q - v;
    return glm::length(glm::cross(u, w)) / (glm::length(u) * glm::length(w));
}

struct Positions {
    std::vector<glm::dvec3> points;
    std::vector<std::vector<size_t>> neighbours;
};

// Atom indices are keyed by pointer, so each bond's two ends become index pairs added to both
// neighbour lists.
Positions positionsOf(const KV::Fragment& f) {
    Positions p;
    std::map<const KV::Atom*, size_t> index;
    for (const KV::AtomPtr& a : f.first) {
        index[a.get()] = p.points.size();
        p.points.emplace_back(a->position);
    }
    p.neighbours.resize(p.points.size());
    for (const KV::BondPtr& b : f.second) {
        size_t i = index[b->atom1.get()], j = index[b->atom2.get()];
        p.neighbours[i].push_back(j);
        p.neighbours[j].push_back(i);
    }
    return p;
}

// The smallest sine of the triples a row stands on: the atom with its first two references, and
// the three references.
double worstTriple(const Positions& p, const std::vector<KV::Chem::ZMatrixRow>& rows, size_t from) {
    double worst = 1;
    // Atoms all of whose predecessors lie on (or near) one line have no triple off it to stand
    // on: nitriles and alkynes written first.
    size_t offLine = 2;
    // offLine becomes the first atom from index 2 on that is not in line with atoms 0 and 1 (sine
    // under 0.17, roughly 10 degrees). For but-2-yne the four carbons are in line, so offLine is
    // 4, the first hydrogen.
    while (offLine < p.points.size() && sineAt(p.points[offLine], p.points[0], p.points[1]) < 0.17)
        ++offLine;
    // Rows up to offLine are skipped, since they cannot have a triple off the line. Rows before
    // from are skipped too, because the first rows have fewer than three references.
    for (size_t i = std::max(from, offLine + 1); i < rows.size(); ++i) {
        const auto& r = rows[i].refs;
        const glm::dvec3 &a = p.points[size_t(r[0])], &b = p.points[size_t(r[1])],
                         &c = p.points[size_t(r[2])];
        worst = std::min({worst, sineAt(p.points[i], a, b), sineAt(a, b, c)});
    }
    return worst;
}

TEST_F(ZMatrix, EveryLigandComesBackInPlace) {
    const std::string all =
        kvchem::readFile(std::string(KV_SOURCE_DIR) + "/tests/fixtures/perception/ligands.sdf");
    size_t start = 0, ligands = 0;
    double worstRmsd = 0, worstSine = 1;
    while (true) {
        const size_t end = all.find("$$$$", start);
        if (end == std::string::npos)
            break;
        // Each record is cut to include "$$$$" and the newline after it, which is 5 characters,
        // and the next record starts just past them.
        const std::string record = all.substr(start, end + 5 - start);
        start = end + 5;
        KV::IO::ReadResult original = read("sdf", record);
        ASSERT_TRUE(original.ok()) << original.error;
        const std::string text = write("gzmat", original.fragment);
        KV::IO::ReadResult back = read("gzmat", text);
        ASSERT_TRUE(back.ok()) << back.error << "\n" << text;
        SCOPED_TRACE(original.title);
        ASSERT_EQ(back.fragment.first.size(), original.fragment.first.size());
        for (size_t i = 0; i < back.fragment.first.size(); ++i)
            ASSERT_EQ(back.fragment.first[i]->element->number,
                      original.fragment.first[i]->element->number)
                << "atom " << i + 1;
        worstRmsd = std::max(worstRmsd, alignedRmsd(original.fragment.first, back.fragment.first));
        const Positions p = positionsOf(original.fragment);
        // The rows are computed straight from the original positions and bonds, scoring the
        // references toZMatrix picks, apart from the text round trip.
        worstSine =
            std::min(worstSine, worstTriple(p, KV::Chem::toZMatrix(p.points, p.neighbours), 3));
        ++ligands;
    }
    EXPECT_GE(ligands, 150u);
    EXPECT_LT(worstRmsd, 0.001);
    // No reference triple of a real molecule lies on a line (about 10 degrees at the least).
    EXPECT_GT(worstSine, 0.17);
}

// But-2-yne with its four carbons first: they lie on one line, so the first hydrogen can only be
// turned about it; every later atom finds references off the line, and the shape comes back.
TEST_F(ZMatrix, StraightChainFirst) {
    // The carbons lie on a line parallel to z, through x = 0.1, y = -0.2.
    const double z[4] = {0, 1.46, 2.66, 4.12};
    Positions p;
    for (double zi : z)
        p.points.emplace_back(0.1, -0.2, zi);
    for (int end = 0; end < 2; ++end)
        for (int k = 0; k < 3; ++k) {
            // Three hydrogens per end, 120 degrees apart at radius 1.03 from the axis. The second
            // end is turned by 0.4 rad, so no hydrogen is in line with a hydrogen at the other
            // end.
            const double turn = 2 * M_PI * k / 3 + end * 0.4;
            p.points.emplace_back(0.1 + 1.03 * std::cos(turn), -0.2 + 1.03 * std::sin(turn),
                                  end == 0 ? -0.36 : 4.48);
        }
    p.neighbours = {{1, 4, 5, 6}, {0, 2}, {1, 3}, {2, 7, 8, 9}, {0}, {0}, {0}, {3}, {3}, {3}};
    const auto rows = KV::Chem::toZMatrix(p.points, p.neighbours);
    // Checking starts at row 5: atom 4 is the first off the line, so its row can only turn about
    // the axis.
    EXPECT_GT(worstTriple(p, rows, 5), 0.17);
    const std::vector<glm::dvec3> back = KV::Chem::fromZMatrix(rows);
    // Distances between every pair are those of the original.
    for (size_t i = 0; i < back.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            EXPECT_NEAR(glm::length(back[i] - back[j]), glm::length(p.points[i] - p.points[j]),
                        1e-9)
                << i << "-" << j;
}

std::vector<double> distancesFromFirst(const KV::Fragment& f) {
    std::vector<double> d;
    for (const KV::AtomPtr& a : f.first)
        d.push_back(glm::length(a->position - f.first[0]->position));
    return d;
}

TEST_F(ZMatrix, GaussianInputsInEitherForm) {
    struct Case {
        const char* name;
        const char* text;
        const char* elements;
        const char* title;
        double oh;  // distance of the first atom to the second
        double hoh; // angle 2-1-3 in degrees, or 0
    } cases[] = {
        {"Cartesian with Link 0 lines and a two-line route",
         "%mem=1GB\n%chk=w.chk\n#p B3LYP/6-31G(d)\n Opt\n\nwater\n\n0 1\n"
         "O 0.0 0.0 0.119\nH 0.0 0.757 -0.477\nH 0.0 -0.757 -0.477\n\n",
         "OHH", "water", 0.9635, 103.57},
        {"Cartesian with freezing codes, labels and commas",
         "# HF\n\nw\n\n0,1\nO1,0,0.0,0.0,0.0\nH2 -1 0.96 0.0 0.0\nH(Fragment=1) 0 -0.24 0.93 0\n\n",
         "OHH", "w", 0.96, 104.47},
        {"Z-matrix with variables and constants",
         "# HF\n\nt\n\n0 1\nO\nH 1 R\nH 1 R 2 A\n\nVariables:\nR=0.96\n\nConstants:\nA 104.5\n\n",
         "OHH", "t", 0.96, 104.5},
        {"Z-matrix with labels, literal values, signed variables and a dummy atom",
         "# HF\n\nammonia\n\n0 1\nN1\nX2 N1 1.0\nH3 N1 1.01 X2 ANG\nH4 N1 1.01 X2 ANG H3 120.0\n"
         "H5 N1 1.01 X2 ANG H3 -D\n\nANG = 112.0\nD=120.0\n\n1 2 1.0\n",
         "NHHH", "ammonia", 1.01, 0},
        {"Z-matrix with numbers as elements and a trailing 0",
         "# HF\n\nf\n\n0 1\n6\n1 1 1.09\n1 1 1.09 2 109.4712\n9 1 1.35 2 109.4712 3 120.0 0\n\n",
         "CHHF", "f", 1.09, 109.4712},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KV::IO::ReadResult r = read("gaussian", c.text);
        ASSERT_TRUE(r.ok()) << r.error;
        std::string elements;
        for (const KV::AtomPtr& a : r.fragment.first)
            elements += a->element->name;
        EXPECT_EQ(elements, c.elements);
        EXPECT_EQ(r.title, c.title);
        // Element 1 is the second atom with any dummy atom dropped, as the ammonia's "NHHH" shows.
        EXPECT_NEAR(distancesFromFirst(r.fragment)[1], c.oh, 1e-3);
        if (c.hoh > 0) {
            const glm::dvec3 o = r.fragment.first[0]->position, h1 = r.fragment.first[1]->position,
                             h2 = r.fragment.first[2]->position;
            const double angle =
                std::acos(glm::dot(glm::normalize(h1 - o), glm::normalize(h2 - o))) * 180 / M_PI;
            EXPECT_NEAR(angle, c.hoh, 0.05);
        }
        // In every case each atom bonds only to the first, so the bonds number one less than the
        // atoms.
        EXPECT_EQ(r.fragment.second.size(), elements.size() - 1) << "bonds to the centre";
    }
    // The three hydrogens of the ammonia are equally far from each other: the dihedrals were
    // applied with their signs.
    const auto r = read("gaussian", cases[3].text);
    const auto& a = r.fragment.first;
    const double hh = glm::length(a[1]->position - a[2]->position);
    EXPECT_NEAR(glm::length(a[2]->position - a[3]->position), hh, 1e-4);
    EXPECT_NEAR(glm::length(a[3]->position - a[1]->position), hh, 1e-4);
}

TEST_F(ZMatrix, BadInputsAreRefusedWithTheLine) {
    const std::string head = "# HF\n\nt\n\n0 1\n";
    struct Case {
        std::string text, error;
    } cases[] = {
        {head + "O\nH 2 0.96\nH 1 0.96\n\n", "line 7: atom 2 refers to atom 2, itself"},
        {head + "O\nH 1 0.96\nH 1 0.96 3 104.5\n\n", "line 8: atom 3 refers to atom 3, itself"},
        {head + "O\nH 3 0.96\nH 1 0.96 2 104.5\n\n",
         "line 7: atom 2 refers to atom 3, which comes later"},
        {head + "O\nH 1 R\nH 1 R 2 A\n\nR 0.96\n\n", "line 8: the variable A is not defined"},
        {head + "O\nH 1 0.9x6\n\n", "line 7: \"0.9x6\" is not a number"},
        {head + "O\nH 1 0.96\nH 1 0.96 1 104.5\n\n", "line 8: atom 3 names atom 1 twice"},
        {head + "O\nH 1 0.96\nH 1 0.96 2 104.5 1\n\n", "line 8: atom 3 needs two reference atoms"},
        {head + "O\nH 1 -0.96\n\n", "line 7: atom 2 has a distance of -0.96"},
        {head + "O\nH 1 0.96\nH 1 0.96 2 104.5\nH 1 1 2 100 3 110 1\n\n", "two angles"},
        {head + "Qq 0 0 0\n\n", "line 6: \"Qq\" is no element"},
        {head + "O\nH 1 0.96\nH 1 0.96 C 104.5\n\n", "refers to C, which is no earlier atom"},
        {"# HF\n\nt\n\nzero one\nO 0 0 0\n\n", "line 5: the charge and multiplicity"},
        {"O 0 0 0\n", "it has no route line"},
        {"# HF\n\nt\n\n0 1\n\n", "line 6: the molecule has no atoms"},
        {head + "X\nX 1 1.0\n\n", "only dummy atoms"},
        {head + "C 1e308 1e308 0\n\n", "too far out"},
        {head + "C 1e999 0 0\n\n", "line 6: \"1e999\" is not a number"},
        {head + "O\n,\nH 1 0.96\n\n", "line 7: atom 2 has no element"},
    };
    // Each bad input must fail, give no atoms, and have an error that contains the expected text.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        KV::IO::ReadResult r = read("gzmat", c.text);
        EXPECT_FALSE(r.ok());
        EXPECT_TRUE(r.fragment.first.empty());
        EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
    }
}

TEST_F(ZMatrix, ComFilesAreGaussianOnlyByContent) {
    kvchem::Scratch dir;
    struct Case {
        const char* name;
        const char* text;
        // The format field is an empty string where no format may be recognised.
        const char* format; // "" for none
    } cases[] = {
        {"input.com", "%nproc=4\n! a comment\n#P HF/STO-3G\n\nt\n\n0 1\nHe 0 0 0\n\n", "gaussian"},
        {"program.com", "MZ\x90\x00\x03", ""},
        {"script.com", "@echo off\nrem # not an input\n", ""},
        {"input.gjf", "# HF\n\nt\n\n0 1\nHe 0 0 0\n\n", "gaussian"},
        {"water.gzmat", "# HF\n\nt\n\n0 1\nO\nH 1 R\n\nR 1.0\n\n", "gzmat"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::ofstream out(dir.path(c.name), std::ios::binary);
            out << c.text;
        }
        const KV::IO::Format* f = KV::IO::formatOfFile(dir.path(c.name));
        // An empty expected id means the file must be recognised as no format and must fail to
        // read.
        if (*c.format) {
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(f->id, c.format);
            EXPECT_TRUE(KV::IO::readMoleculeFile(dir.path(c.name), *model).ok());
        } else {
            EXPECT_EQ(f, nullptr);
            EXPECT_FALSE(KV::IO::readMoleculeFile(dir.path(c.name), *model).ok());
        }
    }
    // Still written under both extensions.
    EXPECT_EQ(KV::IO::formatForPath("x.com")->id, "gaussian");
}

// A Z-matrix written with a charge and keywords reads back with the title, as a quantum input.
TEST_F(ZMatrix, WrittenAsAGaussianInput) {
    KV::IO::ReadResult water = read(
        "gaussian", "# HF\n\nwater\n\n0 1\nO 0 0 0.119\nH 0 0.757 -0.477\nH 0 -0.757 -0.477\n\n");
    ASSERT_TRUE(water.ok()) << water.error;
    KV::IO::WriteOptions o;
    o.title = "water cation";
    o.charge = 1;
    o.multiplicity = 2;
    o.keywords = "UHF/6-31G(d)";
    std::ostringstream out;
    ASSERT_EQ(KV::IO::writeMolecule(out, *KV::IO::formatById("gzmat"), water.fragment, o), "");
    // The Z-matrix names each variable after its row: R2, R3, and A3 for the angle in row 3.
    EXPECT_EQ(out.str().substr(0, out.str().find("Variables:")),
              "# UHF/6-31G(d)\n\nwater cation\n\n1 2\nO\nH  1  R2\nH  1  R3  2  A3\n\n");
    KV::IO::ReadResult back = read("gzmat", out.str());
    ASSERT_TRUE(back.ok()) << back.error;
    EXPECT_EQ(back.title, "water cation");
    EXPECT_LT(alignedRmsd(water.fragment.first, back.fragment.first), 1e-4);
    // Charge 1 leaves water with 9 electrons, so a singlet is refused.
    o.multiplicity = 1;
    std::ostringstream wrong;
    EXPECT_NE(KV::IO::writeMolecule(wrong, *KV::IO::formatById("gzmat"), water.fragment, o), "");
}

} // namespace
