// View > Fit on the real main window: the whole molecule in the drawing, whatever its size, and
// files too big for the start view fitted when they are opened or inserted.
#include <algorithm>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <wx/image.h>
#include <wx/menu.h>

#include "gui/support/GuiTest.h"
#include "interaction/VulkanCanvas.h"

namespace {

using kvtest::command;
using kvtest::statusText;

// Columns and rows of a screenshot that show something other than the background.
struct Extent {
    int width = 0, height = 0;
    int left = -1, right = -1, top = -1, bottom = -1;
    bool empty() const { return left < 0; }
};

class CanvasFit : public kvtest::FrameTest {
  protected:
    // A zigzag chain of bonded carbon atoms along x, starting far from the origin so that
    // neither end is in the start view.
    std::string chainFile(int atoms) {
        std::ostringstream out;
        out << "Korvane\nFileFormatVersion 1\n\n";
        for (int i = 0; i < atoms; ++i)
            out << "Atom C " << 200.0 + 1.26 * i << " " << (i % 2 ? 30.42 : 29.58) << " -40.0\n";
        for (int i = 1; i < atoms; ++i)
            out << "Bond " << i - 1 << " " << i << " S\n";
        const std::string path = kvtest::tempDir() + "/chain" + std::to_string(atoms) + ".kv";
        kvtest::writeFile(path, out.str());
        return path;
    }

    void open(const std::string& path) {
        kvtest::answerFile(path);
        command(wxID_OPEN);
    }

    void insert(const std::string& path) {
        wxCommandEvent event(EVT_INSERT);
        event.SetString(wxString::FromUTF8(path));
        f->OnInsert(event);
    }

    wxImage shot() {
        const std::string path = kvtest::tempDir() + "/fit.png";
        EXPECT_TRUE(f->canvas->saveScreenshot(path));
        wxImage image;
        EXPECT_TRUE(image.LoadFile(wxString::FromUTF8(path)));
        return image;
    }

    Extent drawn() {
        const wxImage image = shot();
        Extent e{image.GetWidth(), image.GetHeight()};
        const unsigned char* rgb = image.GetData();
        for (int y = 0; y < e.height; ++y)
            for (int x = 0; x < e.width; ++x) {
                const unsigned char* p = rgb + (size_t(y) * size_t(e.width) + size_t(x)) * 3;
                if (p[0] == 0 && p[1] == 255 && p[2] == 255) // the default background
                    continue;
                e.left = e.left < 0 ? x : std::min(e.left, x);
                e.right = std::max(e.right, x);
                e.top = e.top < 0 ? y : std::min(e.top, y);
                e.bottom = std::max(e.bottom, y);
            }
        return e;
    }

    // Drawn end to end inside the window: both ends within a small margin of the sides, centred.
    void expectFitted(const Extent& e) {
        ASSERT_FALSE(e.empty());
        EXPECT_GT(e.left, 0);
        EXPECT_LT(e.right, e.width - 1);
        EXPECT_LT(e.left, e.width / 10);
        EXPECT_GT(e.right, e.width * 9 / 10);
        EXPECT_NEAR(e.left, e.width - 1 - e.right, 3);
        EXPECT_GT(e.top, 0);
        EXPECT_LT(e.bottom, e.height - 1);
    }
};

// The item comes after the original ones of the View menu, with a key no other item uses.
TEST_F(CanvasFit, MenuItemAndKey) {
    wxMenuBar* bar = f->GetMenuBar();
    wxMenu* view = bar->GetMenu(size_t(bar->FindMenu("View")));
    ASSERT_NE(view, nullptr);
    const wxMenuItemList& items = view->GetMenuItems();
    wxMenuItem* last = items.GetLast()->GetData();
    EXPECT_EQ(last->GetId(), ID_VIEW_FIT);
    EXPECT_EQ(last->GetItemLabelText(), "Fit");
    size_t sticks = 0;
    EXPECT_NE(view->FindChildItem(ID_VIEW_MODEL_ST, &sticks), nullptr);
    EXPECT_LT(sticks, items.GetCount() - 1);
    std::unique_ptr<wxAcceleratorEntry> key(last->GetAccel());
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->GetKeyCode(), WXK_HOME);
    EXPECT_EQ(key->GetFlags(), wxACCEL_NORMAL);

    int sameKey = 0;
    for (size_t m = 0; m < bar->GetMenuCount(); ++m)
        for (wxMenuItem* item : bar->GetMenu(m)->GetMenuItems()) {
            std::unique_ptr<wxAcceleratorEntry> other(item->GetAccel());
            if (other && other->GetKeyCode() == key->GetKeyCode() &&
                other->GetFlags() == key->GetFlags())
                ++sameKey;
        }
    EXPECT_EQ(sameKey, 1);

    command(ID_VIEW_FIT);
    EXPECT_EQ(statusText(), "Nothing to fit");
}

// A 1500-atom chain opened: too long for the start view, so it is fitted at once and drawn end to
// end; zooming in cuts it, Fit brings the whole back, and Reset gives the start view again.
TEST_F(CanvasFit, LongChainIsFittedWhenOpenedAndByTheMenu) {
    open(chainFile(1500));
    ASSERT_EQ(statusText(), "Loaded chain1500.kv");
    ASSERT_EQ(f->model->atoms.size(), 1500u);
    const Extent opened = drawn();
    expectFitted(opened);

    command(wxID_ZOOM_IN);
    command(wxID_ZOOM_IN);
    const Extent zoomed = drawn();
    EXPECT_EQ(zoomed.left, 0);
    EXPECT_EQ(zoomed.right, zoomed.width - 1);

    command(ID_VIEW_FIT);
    EXPECT_EQ(statusText(), "Fitted view");
    const Extent fitted = drawn();
    expectFitted(fitted);
    EXPECT_NEAR(fitted.left, opened.left, 2);
    EXPECT_NEAR(fitted.right, opened.right, 2);

    // The wheel may zoom out again as far as the fit went, not only to the usual bound.
    command(wxID_ZOOM_IN);
    command(wxID_ZOOM_OUT);
    const Extent back = drawn();
    EXPECT_NEAR(back.left, fitted.left, 2);
    EXPECT_NEAR(back.right, fitted.right, 2);

    command(ID_VIEW_RESET);
    EXPECT_TRUE(drawn().empty()); // the chain lies far from the origin
}

// A small molecule keeps the start view when opened; inserting a long chain next to it fits
// the whole molecule, both of them.
TEST_F(CanvasFit, SmallFilesKeepTheStartViewAndBigInsertsAreFitted) {
    open(kvtest::fixture("ethanol.kv"));
    ASSERT_EQ(statusText(), "Loaded ethanol.kv");
    const Extent small = drawn();
    ASSERT_FALSE(small.empty());
    command(ID_VIEW_RESET);
    const Extent reset = drawn();
    EXPECT_EQ(small.left, reset.left);
    EXPECT_EQ(small.right, reset.right);
    EXPECT_EQ(small.top, reset.top);
    EXPECT_LT(small.right - small.left, small.width / 4);

    insert(chainFile(400));
    ASSERT_EQ(statusText(), "Inserted chain400.kv");
    const Extent both = drawn();
    expectFitted(both);
    // Ethanol, at the origin, is the far left end now; the chain runs off to the right.
    EXPECT_LT(both.left, both.width / 10);
}

} // namespace
