// Formal charges and residue records on atoms.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model_fixture.h"

namespace {

class Charges : public kvtest::ModelTest {};

TEST_F(Charges, SetChargesClampsToTheRangeAndRunsInParallel) {
    KV::AtomPtr a = add(N);
    KV::AtomPtr b = add(O, {2, 0, 0});
    KV::AtomPtr c = add(C, {4, 0, 0});
    EXPECT_EQ(a->charge, 0);
    // Atoms and charges pair by index; -12 and 99 lie outside the allowed range and are clamped to
    // its ends.
    m->setCharges({a, b, c}, {1, -12, 99});
    EXPECT_EQ(a->charge, 1);
    EXPECT_EQ(b->charge, KV::Atom::MIN_CHARGE);
    EXPECT_EQ(c->charge, KV::Atom::MAX_CHARGE);
    // A shorter list of charges leaves the atoms past its end alone.
    m->setCharges({a, b, c}, {0});
    EXPECT_EQ(a->charge, 0);
    // b keeps MIN_CHARGE from the first call, which is -8.
    EXPECT_EQ(b->charge, -8);
}

TEST(ResidueCheck, FieldsThatDoNotFitAreNamed) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas cannot capture; the NaN is passed in as the
        // float argument instead.
        void (*change)(KV::Residue&, float);
        const char* field; // empty: fits
    } cases[] = {
        {"a full record", [](KV::Residue&, float) {}, ""},
        {"all texts empty",
         [](KV::Residue& r, float) { r.atomName = r.residueName = r.chain = r.insertionCode = ""; },
         ""},
        {"longest texts",
         [](KV::Residue& r, float) {
             // Four characters for the atom name, five for the residue name, four for the chain
             // and one for the insertion code still fit; one more fails, as the cases below show.
             r.atomName = "HD21";
             r.residueName = "ABCDE";
             r.chain = "AAAA";
             r.insertionCode = "Z";
         },
         ""},
        {"extreme numbers",
         [](KV::Residue& r, float) {
             // Occupancy 0 and B-factor -9999 are accepted at the low end; occupancy above 1 and a
             // B-factor of 10000 are refused.
             r.residueNumber = KV::Residue::MIN_NUMBER;
             r.occupancy = 0.0f;
             r.bFactor = -9999.0f;
         },
         ""},
        {"atom name of five", [](KV::Residue& r, float) { r.atomName = "CAXYZ"; }, "Atom name"},
        {"residue name of six", [](KV::Residue& r, float) { r.residueName = "ABCDEF"; },
         "Residue name"},
        {"chain of five", [](KV::Residue& r, float) { r.chain = "ABCDE"; }, "Chain"},
        {"insertion code of two", [](KV::Residue& r, float) { r.insertionCode = "AB"; },
         "Insertion code"},
        {"blank in a name", [](KV::Residue& r, float) { r.residueName = "A A"; }, "Residue name"},
        {"control character", [](KV::Residue& r, float) { r.atomName = "C\n"; }, "Atom name"},
        {"non-ASCII byte", [](KV::Residue& r, float) { r.chain = "\xC3\xA9"; }, "Chain"},
        {"number too large",
         [](KV::Residue& r, float) { r.residueNumber = KV::Residue::MAX_NUMBER + 1; },
         "Residue number"},
        {"number too small",
         [](KV::Residue& r, float) { r.residueNumber = KV::Residue::MIN_NUMBER - 1; },
         "Residue number"},
        {"occupancy above 1", [](KV::Residue& r, float) { r.occupancy = 1.01f; }, "Occupancy"},
        {"negative occupancy", [](KV::Residue& r, float) { r.occupancy = -0.1f; }, "Occupancy"},
        {"occupancy NaN", [](KV::Residue& r, float n) { r.occupancy = n; }, "Occupancy"},
        {"B-factor NaN", [](KV::Residue& r, float n) { r.bFactor = n; }, "B-factor"},
        {"B-factor too large", [](KV::Residue& r, float) { r.bFactor = 10000.0f; }, "B-factor"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A record that passes check; each case then changes one field.
        KV::Residue r;
        r.atomName = "CA";
        r.residueName = "ALA";
        r.residueNumber = 42;
        r.chain = "A";
        r.hetero = true;
        r.occupancy = 0.75f;
        r.bFactor = 20.5f;
        c.change(r, nan);
        // check returns an empty string when every field fits, otherwise a message that starts
        // with the failing field; blanks, control characters and non-ASCII bytes count as not
        // fitting.
        const std::string why = r.check();
        if (std::string(c.field).empty()) {
            EXPECT_EQ(why, "");
        } else {
            // rfind from position 0 only matches at the start, so the message must begin with the
            // field name.
            EXPECT_EQ(why.rfind(c.field, 0), 0u) << why;
        }
    }
}

} // namespace
