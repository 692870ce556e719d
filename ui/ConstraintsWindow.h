// The constraints window: the molecule's fixed atoms and held distances, angles and dihedrals as
// a list that follows the molecule, with buttons that add them from the selected atoms and take
// them away. Choosing a row selects its atoms in the view.
#pragma once

#include <optional>
#include <string>

#include <wx/minifram.h>
#include <wx/timer.h>

class Frame;
class wxButton;
class wxListBox;
class wxStaticText;

// After Korvane's own file at `path` was loaded as the whole molecule: takes the constraints the
// file keeps; any it cannot take is said in the status line.
void loadFileConstraints(Frame& frame, const std::string& path);

class ConstraintsWindow : public wxMiniFrame {
  public:
    static constexpr int ID_EDIT_CONSTRAINTS = 6249;
    static const std::string LABEL;
    static const std::string HELP;
    static const std::string TITLE;
    static const std::string LABEL_FIX;
    static const std::string LABEL_HOLD;
    static const std::string LABEL_HOLD_AT;
    static const std::string LABEL_REMOVE;
    static const std::string LABEL_REMOVE_ALL;
    static constexpr int REFRESH_MS = 250;

    static ConstraintsWindow* show(Frame& frame);
    static ConstraintsWindow* of(wxWindow* frame);

    explicit ConstraintsWindow(Frame& frame);
    ~ConstraintsWindow() override;

    // Fixes every selected atom; "" when done, otherwise why not.
    std::string fixSelected();
    // Holds the distance, angle or dihedral of the two to four selected atoms (in the order they
    // were picked) at `value`, or at its present value when none is given.
    std::string holdSelected(std::optional<double> value = std::nullopt);
    // Removes the chosen row; false when none is chosen.
    bool removeChosen();
    void removeAll();
    // Brings the list in line with the molecule.
    void refresh();

    wxListBox* list = nullptr;
    wxButton* fixButton = nullptr;
    wxButton* holdButton = nullptr;
    wxButton* holdAtButton = nullptr;
    wxButton* removeButton = nullptr;
    wxButton* removeAllButton = nullptr;
    wxStaticText* message = nullptr;

  private:
    Frame& frame;
    wxTimer timer;

    void say(const std::string& text);
    void askHoldAt();
    void OnChoose();
};
