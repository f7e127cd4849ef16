#pragma once

// The main window's commands: the menu that shows each, their order, their keys and what F1 says of
// them. The menu bar and the F1 window are both made from this one table, so neither can leave a
// command out or show a key the other does not.
//
// Adding a command: create a QAction child of the window with an objectName (in a SetUp function
// of the constructor, before SetUpMenus, which runs last), connect it, and add its row here. Its
// keys are set from the row; the action sets none itself.
// Adding a menu: rows with a new menu title. Menus appear in the order of their first rows, so an
// Edit menu goes right after File when its rows follow File's. No title may take T, L or S as its
// mnemonic: Alt+T, Alt+L and Alt+S lead to the tile list and the load and save buttons.

#include <span>

struct TCommandRow {
    const char* Menu;   // the menu's title with its mnemonic ("&File")
    const char* Action; // the objectName of the window's QAction; "" for a separator
    const char* Keys;   // its shortcuts in portable text, "; " between several; "" for none
    // What F1 says of it; nullptr: the action's own text; "": not listed (a row that the one
    // before already explains).
    const char* Help = nullptr;
    // Keys that the window takes itself (a tool's letter) rather than the action, for F1's key
    // column; nullptr: the action's shortcuts.
    const char* HandledKeys = nullptr;
};

std::span<const TCommandRow> CommandTable();
