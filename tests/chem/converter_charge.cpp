// The converter's --charge: the molecule's total charge, which perception of bare coordinates
// reaches and which formal charges must agree with.
#include <fstream>
#include <memory>
#include <string>

#include <GraphMol/FileParsers/FileParsers.h>
#include <GraphMol/FileParsers/MolSupplier.h>
#include <GraphMol/MolOps.h>
#include <GraphMol/RWMol.h>
#include <gtest/gtest.h>

#include "canonical.h"
#include "chem_support.h"

namespace {

using kvchem::convert;
using kvchem::Outcome;

// An XYZ file of one of the small ions, as another program would write it.
std::string xyzOf(const std::string& smiles, const kvchem::Scratch& dir) {
    RDKit::SDMolSupplier supplier(
        std::string(KV_SOURCE_DIR) + "/tests/fixtures/perception/small-ions.sdf", true, false);
    while (!supplier.atEnd()) {
        std::unique_ptr<RDKit::ROMol> mol(supplier.next());
        if (mol && mol->getProp<std::string>("_Name") == smiles) {
            const std::string path = dir.path("ion.xyz");
            std::ofstream(path) << RDKit::MolToXYZBlock(*mol);
            return path;
        }
    }
    ADD_FAILURE() << smiles << " is not in the fixture";
    return {};
}

TEST(ConverterCharge, BareCoordinatesArePerceivedToReachTheTotalCharge) {
    kvchem::Scratch dir;
    const std::string xyz = xyzOf("c1cc[nH+]cc1", dir);
    const std::string out = dir.path("ion.sdf");
    Outcome r = convert({xyz, out, "--charge", "1"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("note: the perceived"), std::string::npos) << r.err;
    std::unique_ptr<RDKit::RWMol> mol(RDKit::MolFileToMol(out, true, false));
    ASSERT_TRUE(mol);
    EXPECT_EQ(kvchem::canonicalSmiles(*mol), kvchem::canonicalSmiles("c1cc[nH+]cc1"));

    // Without --charge the molecule is taken as neutral, and the reader says it cannot be.
    r = convert({xyz, dir.path("neutral.sdf")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("note: the perceived formal charges add up to"), std::string::npos)
        << r.err;
}

TEST(ConverterCharge, FormalChargesThatDisagreeStopTheConversionWithBothNumbers) {
    kvchem::Scratch dir;
    const std::string out = dir.path("acetate.gjf");
    Outcome r = convert({"smiles:CC(=O)[O-]", out, "--charge", "0"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "smiles:CC(=O)[O-]: its formal charges add up to -1, but --charge gives 0\n");
    EXPECT_FALSE(std::ifstream(out).good());

    // Agreeing, or left out: the quantum-chemistry input gets the formal charges' total.
    for (const std::vector<std::string>& extra :
         {std::vector<std::string>{"--charge", "-1"}, std::vector<std::string>{}}) {
        std::vector<std::string> args = {"smiles:CC(=O)[O-]", out};
        args.insert(args.end(), extra.begin(), extra.end());
        r = convert(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(kvchem::readFile(out).find("\n-1 1\n"), std::string::npos)
            << kvchem::readFile(out);
    }
}

} // namespace
