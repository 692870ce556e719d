// Live shaping driven from the main window, and what closing the window stores.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/config.h>

#include "gui/support/GuiTest.h"
#include "shaping/Shaping.h"
#include "ui/ShapingWindow.h"

using namespace kvtest;

namespace {

std::vector<glm::vec3> positions(const KV::Model& model) {
    std::vector<glm::vec3> out;
    for (const auto& atom : model.atoms) {
        out.push_back(atom->position);
    }
    return out;
}

} // namespace

class FrameShaping : public FrameTest {};

TEST_F(FrameShaping, StartsAndStopsFromMenuAndToolAndMovesTheAtoms) {
    f->loadFile(fixture("ethanol.kv"), true);
    // Pull one atom out of place so the shaping has work to do.
    f->model->moveAtom(f->model->atoms[8], glm::vec3(1.5f, 0.0f, 0.0f));
    const std::vector<glm::vec3> before = positions(*f->model);

    // The menu item (as the S key does).
    command(ID_TOOL_SHAPING);
    EXPECT_EQ(statusText(), "Shaping started");
    EXPECT_TRUE(f->shaping->isRunning());
    EXPECT_TRUE(menuChecked(ID_TOOL_SHAPING));
    EXPECT_TRUE(toolToggled(ID_TOOL_SHAPING));
    EXPECT_TRUE(waitFor([&] { return positions(*f->model) != before; }, 10000));

    command(ID_TOOL_SHAPING);
    EXPECT_EQ(statusText(), "Shaping stopped");
    EXPECT_FALSE(f->shaping->isRunning());
    EXPECT_FALSE(menuChecked(ID_TOOL_SHAPING));
    EXPECT_FALSE(toolToggled(ID_TOOL_SHAPING));
    // Stopped means joined: nothing moves any more.
    pumpFor(100);
    const std::vector<glm::vec3> stopped = positions(*f->model);
    pumpFor(100);
    EXPECT_EQ(positions(*f->model), stopped);

    // The toolbar tool.
    toolClick(ID_TOOL_SHAPING);
    EXPECT_EQ(statusText(), "Shaping started");
    EXPECT_TRUE(menuChecked(ID_TOOL_SHAPING));
    toolClick(ID_TOOL_SHAPING);
    EXPECT_EQ(statusText(), "Shaping stopped");
    EXPECT_FALSE(f->shaping->isRunning());
    // Each run that moved atoms is an edit of its own.
    EXPECT_NE(menuLabel(wxID_UNDO).find("Undo Shaping"), std::string::npos);
}

TEST_F(FrameShaping, EveryStepReportsItsEnergyAsText) {
    f->loadFile(fixture("ethanol.kv"), true);
    f->showWindow(ID_WINDOW_SHAPING, true);
    auto* window = dynamic_cast<ShapingWindow*>(f->getWindow(ID_WINDOW_SHAPING));
    ASSERT_NE(window, nullptr);
    // Collect what the worker reports; the open shaping window receives the same events.
    std::vector<std::string> energies;
    f->Bind(EVT_SHAPING_UPDATE, [&](wxThreadEvent& event) {
        energies.push_back(event.GetString().utf8_string());
        event.Skip();
    });
    command(ID_TOOL_SHAPING);
    ASSERT_TRUE(waitFor([&] { return energies.size() >= 3; }, 10000));
    command(ID_TOOL_SHAPING);
    for (const std::string& e : energies) {
        // "%f": six digits after the decimal point.
        const size_t point = e.find_first_of(".,");
        ASSERT_NE(point, std::string::npos) << e;
        EXPECT_EQ(e.size() - point - 1, 6u) << e;
    }
}

TEST(FrameClose, StoresGeometryAndOpenWindowsInMenuOrder) {
    clearDialogs();
    Frame* f = openFrame();
    f->SetSize(120, 80, 1000, 700);
    ASSERT_TRUE(waitFor([f] {
        int width = 0;
        int height = 0;
        gtk_window_get_size(GTK_WINDOW(f->GetHandle()), &width, &height);
        return width == 1000 && height == 700;
    }));
    // Opened in the other order: the stored order is the menu's.
    f->showWindow(ID_WINDOW_SHAPING, true);
    f->showWindow(ID_WINDOW_ELEMENTS, true);
    f->showWindow(ID_HELP_TUTORIAL, true); // never stored
    wxConfigBase* config = wxConfigBase::Get();
    config->Write("/windows/7", "Insert"); // left over from an older run
    closeFrame();

    config = wxConfigBase::Get();
    bool maximized = true;
    EXPECT_TRUE(config->Read("/frame/maximized", &maximized));
    EXPECT_FALSE(maximized);
    EXPECT_EQ(config->ReadLong("/frame/x", -1), 120);
    EXPECT_EQ(config->ReadLong("/frame/y", -1), 80);
    EXPECT_EQ(config->ReadLong("/frame/width", -1), 1000);
    EXPECT_EQ(config->ReadLong("/frame/height", -1), 700);
    config->SetPath("/windows");
    EXPECT_EQ(config->GetNumberOfEntries(), 2u);
    EXPECT_EQ(config->GetNumberOfGroups(), 0u);
    EXPECT_EQ(config->Read("0", ""), "Elements");
    EXPECT_EQ(config->Read("1", ""), "Shaping");
    config->SetPath("/");

    // The store is on disk, in the per-user configuration file.
    const std::string stored = readFile(configFile());
    EXPECT_NE(stored.find("[windows]\n0=Elements\n1=Shaping"), std::string::npos) << stored;
    clearConfig();
}

TEST(FrameClose, ClosingWhileShapingStopsTheWorkerFirst) {
    clearDialogs();
    Frame* f = openFrame(fixture("ethanol.kv"));
    command(ID_TOOL_SHAPING);
    ASSERT_TRUE(f->shaping->isRunning());
    const std::vector<glm::vec3> before = positions(*f->model);
    EXPECT_TRUE(
        eventually([&] { return positions(*f->model) != before; }, "shaping to move atoms"));
    closeFrame(); // must neither hang nor crash
    EXPECT_EQ(frame(), nullptr);
    EXPECT_TRUE(wxConfigBase::Get()->HasEntry("/frame/maximized"));
    wxGetApp().fileToLoad.clear();
    clearConfig();
}
