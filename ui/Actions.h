// The main window's actions: one table holds what each menu item and tool does and how it is
// shown. The menus, the toolbar, their keys and the controls window's key list are built from it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <wx/defs.h>

class Frame;
class wxCommandEvent;
class wxMenuBar;

struct Action {
    int id = 0;
    // The plain name: the label of the tool and of the controls window's row.
    std::string name;
    // Key that chooses it, in the toolkit's notation ("Ctrl+Shift+S", "F1", "+"); empty: none.
    std::string key;
    // Status-bar help of the menu item; empty: none.
    std::string help;
    wxItemKind kind = wxITEM_NORMAL;
    void (*handler)(Frame&, wxCommandEvent&) = nullptr;
    // Null: always enabled.
    bool (*enabledWhen)(Frame&) = nullptr;
    // The menu item shows the toolkit's own label (and key) for its identifier.
    bool stockLabel = false;
    // The first letter of the menu label is its mnemonic.
    bool mnemonic = false;
    // Status-bar help of its tool when that differs from the menu item's.
    std::string toolHelp;
    // A second key that chooses it as well, in the same notation; empty: none. Menus show one
    // key only, so the controls window lists this one.
    std::string alsoKey;

    // The menu item's label: name with mnemonic marker and key; empty for a stock label.
    std::string menuLabel() const;
};

// Marks a separator in the layouts below.
constexpr int SEPARATOR = 0;

struct MenuLayout {
    // The toolkit's stock label for this identifier is the title, or `title` when it is 0.
    int stockTitle = 0;
    std::string title;
    // Action identifiers in order, SEPARATOR for a rule.
    std::vector<int> items;
};

struct ToolLayout {
    int id = SEPARATOR;
    const unsigned char* icon = nullptr;
    std::size_t iconSize = 0;
    // Shows no tooltip and no status-bar help.
    bool quiet = false;
};

// A row of the controls window: what the user does with the mouse, or an action and its key.
struct ControlRow {
    std::string action;
    std::string control;
};

// Every action of the main window.
const std::vector<Action>& actions();
// The action with this identifier; null when there is none.
const Action* findAction(int id);
// The menu bar, left to right.
const std::vector<MenuLayout>& menuLayout();
// The toolbar, left to right.
const std::vector<ToolLayout>& toolLayout();
// The rows of the controls window: the long-standing mouse controls and actions chosen by a bare
// key, the charge keys, the further mouse controls, then every other action that has a key.
// A stock item's key is read from `menus` when given (the key the toolkit really put there),
// otherwise from its stock label.
std::vector<ControlRow> controlRows(const wxMenuBar* menus = nullptr);
// The key that chooses an action, as the menu shows it ("Ctrl+N", "Del"), with its second key
// when it has one ("Ctrl+Y\n(or Ctrl+Shift+Z)"); empty for an action without a key.
std::string actionKeys(const Action& action, const wxMenuBar* menus = nullptr);
