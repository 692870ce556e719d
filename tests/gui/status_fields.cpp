// The status fields show the formula, the mass and the counts whole, up to the largest limits.
#include <algorithm>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>
#include <wx/config.h>
#include <wx/statusbr.h>

#include "gui/support/GuiTest.h"
#include "ui/Preferences.h"

using namespace kvtest;

namespace {

// Whether `text` in field `field` is drawn whole: the status bar keeps two pixels of margin on
// each side of a field's text, and the last field does not draw over the size grip at the right
// end of the bar.
::testing::AssertionResult drawnWhole(int field, const std::string& text) {
    wxStatusBar* bar = frame()->GetStatusBar();
    wxRect rect;
    bar->GetFieldRect(field, rect);
    int room = rect.width - 4;
    if (field == bar->GetFieldsCount() - 1) {
        const wxSize client = bar->GetClientSize();
        room = std::min(room, client.x - client.y - 2 - (rect.x + 2));
    }
    const int width = bar->GetTextExtent(wxString::FromUTF8(text)).x;
    if (width <= room) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << '"' << text << "\" needs " << width << " pixels, field " << field << " has " << room;
}

class StatusFields : public FrameTest {};

TEST_F(StatusFields, CountsAndMassFitUpToTheLargestLimits) {
    float heaviest = 0.0f;
    for (const auto& element : f->model->elements) {
        heaviest = std::max(heaviest, element->mass);
    }
    char mass[96];
    std::snprintf(mass, sizeof mass, "Mass: %.3f", static_cast<double>(heaviest) * US_LIMIT_MAX);
    EXPECT_TRUE(drawnWhole(2, mass));
    EXPECT_TRUE(drawnWhole(3, "Atoms: 1000000"));
    EXPECT_TRUE(drawnWhole(4, "Bonds: 1000000"));
    // The formula field keeps its usual width while that is enough.
    EXPECT_EQ(f->GetStatusBar()->GetStatusWidth(1), 150);
    EXPECT_EQ(f->GetStatusBar()->GetStatusWidth(0), -1);
}

TEST_F(StatusFields, ALongFormulaWidensItsFieldAndANewMoleculeNarrowsItAgain) {
    // A dozen atoms of every element: a formula of a dozen two-digit counts.
    KV::Fragment frag;
    for (const auto& element : f->model->elements) {
        for (int i = 0; i < 12; ++i) {
            frag.first.push_back(KV::Atom::create(element, {float(i), 0.0f, 0.0f}));
        }
    }
    ASSERT_GT(f->model->addFrag(frag, false), 0);
    f->setStatus("Inserted");
    const std::vector<std::string> fields = statusFields();
    ASSERT_GT(f->GetStatusBar()->GetTextExtent(wxString::FromUTF8(fields[1])).x, 150);
    for (int i = 1; i < 5; ++i) {
        EXPECT_TRUE(drawnWhole(i, fields[size_t(i)]));
    }
    command(wxID_NEW);
    EXPECT_EQ(f->GetStatusBar()->GetStatusWidth(1), 150);
}

// 12,000 atoms and bonds: more than the usual widths were made for.
TEST(StatusFieldsLarge, ALargeMoleculeIsReadable) {
    closeFrame();
    wxConfigBase::Get()->Write(US_MAX_ATOMS, 20000L);
    wxConfigBase::Get()->Write(US_MAX_BONDS, 20000L);
    Frame* f = openFrame();
    KV::Fragment frag;
    const auto carbon = f->model->findElementByName("C");
    for (int i = 0; i < 12000; ++i) {
        frag.first.push_back(KV::Atom::create(carbon, {1.5f * float(i), 0.0f, 0.0f}));
        if (i > 0) {
            frag.second.push_back(KV::Bond::create(frag.first[size_t(i) - 1], frag.first.back()));
        }
    }
    frag.second.push_back(KV::Bond::create(frag.first[0], frag.first[2]));
    ASSERT_EQ(f->model->addFrag(frag, false), 12000);
    f->setStatus("Inserted");
    const std::vector<std::string> fields = statusFields();
    EXPECT_EQ(fields[3], "Atoms: 12000");
    EXPECT_EQ(fields[4], "Bonds: 12000");
    for (int i = 1; i < 5; ++i) {
        EXPECT_TRUE(drawnWhole(i, fields[size_t(i)]));
    }
    closeFrame();
    wxConfigBase::Get()->DeleteEntry(US_MAX_ATOMS);
    wxConfigBase::Get()->DeleteEntry(US_MAX_BONDS);
}

} // namespace
