// Selection, view, tool, element, insert, help and preference actions of the main window.
#include <string>
#include <vector>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>
#include <wx/filedlg.h>
#include <wx/image.h>
#include <wx/textctrl.h>

#include "Version.h"
#include "gui/support/GuiTest.h"
#include "interaction/VulkanCanvas.h"
#include "shaping/Shaping.h"
#include "ui/Preferences.h"
#include "ui/TextDialog.h"

using namespace kvtest;

class FrameActions : public FrameTest {
  protected:
    void loadEthanol() { f->loadFile(fixture("ethanol.kv"), true); }
};

TEST_F(FrameActions, SelectAllAndDeselectAll) {
    loadEthanol();
    command(wxID_SELECTALL);
    EXPECT_EQ(statusText(), "Selected all");
    // The ethanol file has nine atoms, so selecting all gives 9.
    EXPECT_EQ(f->model->getSelectedCount(), 9u);
    command(ID_SELECT_ALL_DE);
    EXPECT_EQ(statusText(), "Deselected all");
    EXPECT_EQ(f->model->getSelectedCount(), 0u);
    // Neither enters the history.
    EXPECT_NE(menuLabel(wxID_UNDO).find("Undo Load"), std::string::npos);
}

TEST_F(FrameActions, FreeFormMenuItemAndToolAlwaysAgree) {
    // From the menu.
    command(ID_SELECT_FREEFORM);
    EXPECT_TRUE(f->model->freeFormSelection);
    EXPECT_TRUE(menuChecked(ID_SELECT_FREEFORM));
    EXPECT_TRUE(toolToggled(ID_SELECT_FREEFORM));
    EXPECT_EQ(statusText(), "Switched to free-form selection mode");
    // From the tool.
    toolClick(ID_SELECT_FREEFORM);
    EXPECT_FALSE(f->model->freeFormSelection);
    EXPECT_FALSE(menuChecked(ID_SELECT_FREEFORM));
    EXPECT_FALSE(toolToggled(ID_SELECT_FREEFORM));
    EXPECT_EQ(statusText(), "Switched to rectangular selection mode");
    toolClick(ID_SELECT_FREEFORM);
    EXPECT_TRUE(f->model->freeFormSelection);
    EXPECT_TRUE(menuChecked(ID_SELECT_FREEFORM));
}

TEST_F(FrameActions, ViewCommandsReportWhatTheyDid) {
    struct Case {
        int id;
        std::string status;
        // Holds the expected view-model value after the command, or -1 when the command should
        // leave it unchanged.
        int molModel; // -1: unchanged
    };
    const std::vector<Case> cases = {
        {wxID_ZOOM_IN, "Zoomed in", -1},
        {wxID_ZOOM_OUT, "Zoomed out", -1},
        {ID_VIEW_RESET, "Reset view", -1},
        {ID_VIEW_MODEL_SF, "Changed view model to space-filling", 0},
        {ID_VIEW_MODEL_ST, "Changed view model to sticks", 2},
        {ID_VIEW_MODEL_BS, "Changed view model to ball-and-stick", 1},
    };
    for (const Case& c : cases) {
        const int before = static_cast<int>(f->model->molModel.load());
        command(c.id);
        EXPECT_EQ(statusText(), c.status);
        const int now = static_cast<int>(f->model->molModel.load());
        EXPECT_EQ(now, c.molModel < 0 ? before : c.molModel) << c.status;
        // Space-filling is 0, ball-and-stick is 1 and sticks is 2. ID_VIEW_MODEL_SF + now
        // therefore picks the checked menu item only if the three ids are consecutive in that
        // order.
        EXPECT_TRUE(menuChecked(ID_VIEW_MODEL_SF + now));
    }
    // No view command enters the history.
    EXPECT_FALSE(f->commandProcessor->CanUndo());
}

TEST_F(FrameActions, CenterMovesTheMoleculeOutsideTheHistory) {
    loadEthanol();
    command(ID_TOOL_CENTER);
    EXPECT_EQ(statusText(), "Centered molecule");
    glm::vec3 sum(0.0f);
    for (const auto& atom : f->model->atoms) {
        sum += atom->position;
    }
    // Centering puts the mean atom position at the origin. The atoms are counted equally and not
    // weighted by mass.
    EXPECT_NEAR(glm::length(sum / float(f->model->atoms.size())), 0.0f, 1e-4f);
    EXPECT_NE(menuLabel(wxID_UNDO).find("Undo Load"), std::string::npos);
}

TEST_F(FrameActions, ElementRequestsChooseOrChangeTheElement) {
    loadEthanol();
    KV::ElementPtr nitrogen = f->model->findElementByName("N");
    KV::ElementPtr oxygen = f->model->findElementByName("O");

    // Without the flag: new atoms get the element, the selection is dropped.
    f->model->selectAtom(f->model->atoms[0], true);
    // OnElement is called directly. An extra long of zero means only choosing the element, and 1
    // means also changing the selected atoms.
    wxCommandEvent choose(EVT_ELEMENT);
    choose.SetString("N");
    f->OnElement(choose);
    EXPECT_EQ(statusText(), "Selected N");
    EXPECT_EQ(f->model->currentElement, nitrogen);
    // Choosing an element without the flag also drops the selection.
    EXPECT_EQ(f->model->getSelectedCount(), 0u);

    // With the flag and a selection: the selected atoms change, undoably.
    f->model->selectAtom(f->model->atoms[3], true);
    f->model->selectAtom(f->model->atoms[4], true);
    wxCommandEvent change(EVT_ELEMENT);
    change.SetString("O");
    change.SetExtraLong(1);
    f->OnElement(change);
    EXPECT_EQ(statusText(), "Changed selected atoms to O");
    EXPECT_EQ(f->model->currentElement, oxygen);
    size_t oxygens = 0;
    for (const auto& atom : f->model->atoms) {
        oxygens += atom->element == oxygen;
    }
    // Ethanol's one oxygen plus the two changed atoms gives three.
    EXPECT_EQ(oxygens, 3u);
    EXPECT_NE(menuLabel(wxID_UNDO).find("Undo Change atom(s)"), std::string::npos);

    // With the flag but nothing selected: refused, the current element stays.
    wxCommandEvent refused(EVT_ELEMENT);
    refused.SetString("H");
    refused.SetExtraLong(1);
    f->OnElement(refused);
    EXPECT_EQ(statusText(), "Cannot change element");
    // A refused change also keeps the element chosen before it.
    EXPECT_EQ(f->model->currentElement, oxygen);
}

TEST_F(FrameActions, ElementsBeyondTheConfigurationCanBeChosenAndGiven) {
    loadEthanol();
    ASSERT_FALSE(f->model->findElementByName("Cu"));

    wxCommandEvent choose(EVT_ELEMENT);
    choose.SetString("Cu");
    f->OnElement(choose);
    EXPECT_EQ(statusText(), "Selected Cu");
    ASSERT_TRUE(f->model->currentElement);
    EXPECT_EQ(f->model->currentElement->name, "Cu");
    // An element missing from the configuration is still found by symbol, with its atomic number.
    EXPECT_EQ(f->model->currentElement->number, 29u);

    f->model->selectAtom(f->model->atoms[0], true);
    wxCommandEvent change(EVT_ELEMENT);
    change.SetString("Se");
    change.SetExtraLong(1);
    f->OnElement(change);
    EXPECT_EQ(statusText(), "Changed selected atoms to Se");
    size_t selenium = 0;
    for (const auto& atom : f->model->atoms)
        selenium += atom->element->name == "Se";
    EXPECT_EQ(selenium, 1u);

    // A name that is no element changes nothing.
    wxCommandEvent unknown(EVT_ELEMENT);
    unknown.SetString("Xx");
    f->OnElement(unknown);
    EXPECT_EQ(f->model->currentElement->name, "Se");
}

TEST_F(FrameActions, InsertRequestsInsertOrResetTheOffset) {
    loadEthanol();
    f->model->pasteOffset = glm::vec3(2.0f);
    wxCommandEvent reset(EVT_INSERT);
    reset.SetString("");
    // Centering first puts a known text in the status bar. When that text survives, it shows the
    // empty-string reset posts no message.
    command(ID_TOOL_CENTER);
    f->OnInsert(reset);
    EXPECT_EQ(f->model->pasteOffset, glm::vec3(0.0f));
    EXPECT_EQ(statusText(), "Centered molecule"); // no message for the reset

    wxCommandEvent insert(EVT_INSERT);
    insert.SetString(wxString::FromUTF8(fixture("ethanol.kv")));
    f->OnInsert(insert);
    EXPECT_EQ(statusText(), "Inserted ethanol.kv");
    // The inserted copy adds nine atoms to the nine already there, and only the new ones are left
    // selected.
    EXPECT_EQ(f->model->atoms.size(), 18u);
    EXPECT_EQ(f->model->getSelectedCount(), 9u);
    EXPECT_EQ(title(), "*ethanol.kv - Korvane"); // same file, now with unsaved changes
    command(wxID_UNDO);
    EXPECT_EQ(statusText(), "Undid Insert");
    EXPECT_EQ(title(), "ethanol.kv - Korvane");
    // One undo removes the whole insert and clears the unsaved mark from the title.
    EXPECT_EQ(f->model->atoms.size(), 9u);
}

TEST_F(FrameActions, HelpTextsOpenInTheTextDialog) {
    struct Case {
        int id;
        std::string title;
        std::string file;
    };
    for (const Case& c : std::vector<Case>{{ID_HELP_LICENSE, "License", "/License.txt"},
                                           {ID_HELP_WHATSNEW, "What's new", "/whatsnew.txt"}}) {
        clearDialogs();
        command(c.id);
        ASSERT_EQ(seenDialogs().size(), 1u);
        EXPECT_EQ(seenDialogs()[0].kind, "text");
        EXPECT_EQ(seenDialogs()[0].title, c.title);
        const std::string text = readFile(f->model->getResDir() + c.file);
        EXPECT_FALSE(text.empty());
        // The dialog shows the file's text unchanged, read from the resource directory.
        EXPECT_EQ(seenDialogs()[0].message, text);
    }
}

TEST_F(FrameActions, MissingHelpTextIsReportedAndTheProgramGoesOn) {
    const std::string resDir = f->model->resDir;
    // Points the resource directory at a path that does not exist, so both help files are missing.
    f->model->resDir = tempDir() + "/nowhere";
    for (int id : std::vector<int>{ID_HELP_LICENSE, ID_HELP_WHATSNEW}) {
        clearDialogs();
        command(id);
        ASSERT_EQ(seenDialogs().size(), 1u);
        EXPECT_EQ(seenDialogs()[0].kind, "message");
        EXPECT_EQ(seenDialogs()[0].title, "Error");
        // The error names the missing path.
        EXPECT_NE(seenDialogs()[0].message.find(tempDir() + "/nowhere/"), std::string::npos);
    }
    f->model->resDir = resDir;
    // After the resource directory is restored, an ordinary command still works, so the failed
    // help did not stop the program.
    command(ID_TOOL_CENTER);
    EXPECT_EQ(statusText(), "Centered molecule");
}

TEST_F(FrameActions, AboutBoxNamesProductVersionAndDevice) {
    const wxAboutDialogInfo info = f->aboutInfo();
    EXPECT_EQ(info.GetName(), "Korvane");
    EXPECT_EQ(info.GetVersion(), KV::VERSION);
    EXPECT_FALSE(info.GetCopyright().empty());
    EXPECT_TRUE(info.HasWebSite());
    EXPECT_EQ(info.GetWebSiteURL(), info.GetWebSiteDescription());
    // The description must start with "Device: " and have text after it.
    EXPECT_EQ(info.GetDescription().utf8_string().rfind("Device: ", 0), 0u);
    EXPECT_GT(info.GetDescription().length(), std::string("Device: ").size());
    EXPECT_EQ(info.GetIcon().GetWidth(), 100);
    EXPECT_EQ(info.GetIcon().GetHeight(), 100);
}

TEST_F(FrameActions, ChangedPreferencesReachTheShapingPause) {
    // The setting is changed and applied, and then the update event is sent to the frame. The
    // shaping pause is checked only after that event.
    f->preferences->GetTempSettings()->shapingSleep = 37;
    f->preferences->UpdateSettings();
    wxCommandEvent changed(EVT_PREFERENCES_UPDATE);
    f->ProcessWindowEvent(changed);
    EXPECT_EQ(f->shaping->getSleep(), 37u);
}

TEST_F(FrameActions, TextDialogOpensAtItsSizeCentredOnTheMainWindow) {
    TextDialog dialog(f, "License", "line one\nline two");
    EXPECT_EQ(dialog.GetSize(), wxSize(600, 450));
    const wxRect parent = f->GetScreenRect();
    const wxRect rect = dialog.GetScreenRect();
    // The centres are compared within 2 pixels, which allows for rounding when sizes are halved.
    EXPECT_NEAR(rect.x + rect.width / 2, parent.x + parent.width / 2, 2);
    EXPECT_NEAR(rect.y + rect.height / 2, parent.y + parent.height / 2, 2);
    EXPECT_TRUE(dialog.HasFlag(wxRESIZE_BORDER));

    // Resizing keeps the text filling the space above the centred OK button.
    dialog.SetSize(800, 500);
    dialog.Show();
    ASSERT_TRUE(eventually([&] { return dialog.IsShownOnScreen(); }, "the dialog to show"));
    wxTextCtrl* text = nullptr;
    wxWindow* ok = dialog.FindWindow(wxID_OK);
    for (wxWindow* child : dialog.GetChildren()) {
        if (auto* t = dynamic_cast<wxTextCtrl*>(child)) {
            text = t;
        }
    }
    ASSERT_NE(text, nullptr);
    ASSERT_NE(ok, nullptr);
    const wxSize client = dialog.GetClientSize();
    EXPECT_EQ(text->GetPosition(), wxPoint(0, 0));
    EXPECT_EQ(text->GetSize().x, client.x);
    // The text fills the height above the OK button, apart from 12 pixels of spacing around the
    // button.
    EXPECT_EQ(text->GetSize().y + ok->GetSize().y + 12, client.y);
    EXPECT_NEAR(ok->GetPosition().x + ok->GetSize().x / 2, client.x / 2, 1);
    EXPECT_TRUE(text->IsMultiLine());
    EXPECT_FALSE(text->IsEditable());
    dialog.Hide();
}

TEST_F(FrameActions, ScreenshotIsSavedUnderTheChosenName) {
    loadEthanol();
    const std::string path = tempDir() + "/view.png";
    std::string offered;
    // The handler answers the next dialog. It records the offered name and filters, then returns
    // OK with the chosen path.
    answerNext([&](wxDialog& dialog) {
        auto& files = static_cast<wxFileDialog&>(dialog);
        offered = files.GetFilename().utf8_string() + "|" + files.GetWildcard().utf8_string();
        files.SetPath(wxString::FromUTF8(path));
        return wxID_OK;
    });
    command(ID_TOOL_SCREENSHOT);
    EXPECT_EQ(offered, "Untitled|PNG files (*.png)|*.png|BMP files (*.bmp)|*.bmp|JPEG files "
                       "(*.jpeg)|*.jpeg|All files (*.*)|*.*");
    EXPECT_EQ(statusText(), "Saved view.png");
    wxImage image;
    ASSERT_TRUE(image.LoadFile(wxString::FromUTF8(path), wxBITMAP_TYPE_PNG));
    // The saved picture has the size of the canvas's client area.
    EXPECT_EQ(image.GetSize(), f->canvas->GetClientSize());
}

TEST_F(FrameActions, ScreenshotThatCannotBeWrittenIsReportedNotClaimed) {
    loadEthanol();
    // No picture format is known for this name, so nothing can be written.
    const std::string path = tempDir() + "/view.unknown";
    clearDialogs();
    answerNext([&](wxDialog& dialog) {
        static_cast<wxFileDialog&>(dialog).SetPath(wxString::FromUTF8(path));
        return wxID_OK;
    });
    command(ID_TOOL_SCREENSHOT);
    EXPECT_EQ(statusText(), "Did not save view.unknown");
    // Errors are searched for among all recorded dialogs, so any other dialog shown on the way
    // does not matter.
    bool reported = false;
    for (const SeenDialog& d : seenDialogs())
        reported |=
            d.kind == "message" && d.title == "Error" && d.message.find(path) != std::string::npos;
    EXPECT_TRUE(reported);
}
