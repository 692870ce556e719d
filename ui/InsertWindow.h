// Floating window with five slots of molecule files to insert, and a reset of the offset
// that inserted and pasted fragments are shifted by.
#pragma once

#include <vector>

#include <wx/minifram.h>
#include <wx/string.h>

#include "ui/Events.h"

class wxStaticText;

class InsertWindow : public wxMiniFrame {
  public:
    static constexpr int SLOTS = 5;

    InsertWindow(wxWindow* parent, int id, const wxString& title);
    ~InsertWindow() override = default;

    void OnBrowse(wxCommandEvent& event);
    void OnInsert(wxCommandEvent& event);
    void OnResetOffset(wxCommandEvent& event);

    // Puts a chosen file into a slot, as a successful browse does.
    void setSlot(int slot, const wxString& path);
    const wxString& getPath(int slot) const { return paths[slot]; }
    wxStaticText* getLabel(int slot) const { return labels[slot]; }
    int getBrowseId(int slot) const { return browseIds[slot]; }
    int getInsertId(int slot) const { return insertIds[slot]; }

  private:
    void sendInsert(const wxString& path);

    std::vector<wxString> paths;
    std::vector<wxStaticText*> labels;
    std::vector<int> browseIds;
    std::vector<int> insertIds;
};
