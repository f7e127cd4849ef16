#include "CommandTable.h"

#include <array>

namespace {

constexpr std::array Rows{
    TCommandRow{"&File", "Action_Open", ""},
    TCommandRow{"&File", "Action_Save", "Ctrl+S"},
    TCommandRow{"&File", "Action_SaveAs", "Ctrl+Shift+S"},
    TCommandRow{"&File", "", ""},
    TCommandRow{"&File", "Action_LoadPicture", ""},
    TCommandRow{"&File", "Action_LoadVRAM", ""},
    TCommandRow{"&File", "Action_LoadTilemap", ""},
    TCommandRow{"&File", "Action_LoadPalette", ""},
    TCommandRow{"&File", "", ""},
    TCommandRow{"&File", "Action_SaveVRAM", ""},
    TCommandRow{"&File", "Action_SaveTilemap", ""},
    TCommandRow{"&File", "Action_SavePalette", ""},
    TCommandRow{"&File", "Action_ExportRom", "Ctrl+R"},
    TCommandRow{"&File", "Action_ExportMapPng", ""},
    TCommandRow{"&File", "Action_ExportTiled", ""},
    TCommandRow{"&File", "", ""},
    TCommandRow{"&File", "Action_FitPicture", "Ctrl+F"},
    TCommandRow{"&File", "Action_Reload", "F5"},
    TCommandRow{"&File", "", ""},
    TCommandRow{"&File", "Action_Recent1", "Ctrl+1",
                "open the most recent file again (Ctrl+2 to Ctrl+8: the ones before it)"},
    TCommandRow{"&File", "Action_Recent2", "Ctrl+2", ""},
    TCommandRow{"&File", "Action_Recent3", "Ctrl+3", ""},
    TCommandRow{"&File", "Action_Recent4", "Ctrl+4", ""},
    TCommandRow{"&File", "Action_Recent5", "Ctrl+5", ""},
    TCommandRow{"&File", "Action_Recent6", "Ctrl+6", ""},
    TCommandRow{"&File", "Action_Recent7", "Ctrl+7", ""},
    TCommandRow{"&File", "Action_Recent8", "Ctrl+8", ""},
    TCommandRow{"&File", "", ""},
    TCommandRow{"&File", "Action_Quit", "Ctrl+Q"},

    TCommandRow{"&Edit", "Action_Undo", "Ctrl+Z"},
    TCommandRow{"&Edit", "Action_Redo", "Ctrl+Shift+Z; Ctrl+Y"},
    TCommandRow{"&Edit", "", ""},
    // The tools take single keys through the editor's key preview (the tile list gives up its
    // type-to-search for them), so their rows set no keys; the key is in each tool's text.
    TCommandRow{"&Edit", "Action_ToolView", "", "view", "V or Escape"},
    TCommandRow{"&Edit", "Action_ToolBrush", "", "brush", "B"},
    TCommandRow{"&Edit", "Action_ToolRectangle", "", "rectangle", "R"},
    TCommandRow{"&Edit", "Action_ToolFill", "", "fill", "F"},
    TCommandRow{"&Edit", "Action_ToolSelect", "", "select", "S"},

    // Plus lies on the shifted "=" key of many keyboards; both reach it.
    TCommandRow{"&View", "Action_ZoomIn", "Ctrl++; Ctrl+="},
    TCommandRow{"&View", "Action_ZoomOut", "Ctrl+-"},
    TCommandRow{"&View", "Action_ZoomOne", "Ctrl+0"},
    TCommandRow{"&View", "Action_ZoomFit", "Ctrl+9"},
    TCommandRow{"&View", "Action_Grid", "Ctrl+G"},
    TCommandRow{"&View", "Action_Grid8", ""},
    TCommandRow{"&View", "Action_Grid16", ""},
    TCommandRow{"&View", "Action_Grid32", ""},
    TCommandRow{"&View", "", ""},
    TCommandRow{"&View", "Action_OverflowOverlay", "Ctrl+O"},
    TCommandRow{"&View", "Action_TileHighlight", "Ctrl+H"},
    TCommandRow{"&View", "Action_UnusedColors", "Ctrl+U"},
    TCommandRow{"&View", "", ""},
    TCommandRow{"&View", "Action_AutoReload", ""},
    TCommandRow{"&View", "Action_TileBank", ""},

    TCommandRow{"T&ools", "Action_FitOptions", "Ctrl+Shift+F"},
    TCommandRow{"T&ools", "Action_Preview", "Ctrl+M"},
    TCommandRow{"T&ools", "Action_ExportFrame", "Ctrl+E"},
    TCommandRow{"T&ools", "", ""},
    // The cell commands mean the cell under the pointer, so their keys are pressed over the map.
    TCommandRow{"T&ools", "Action_DuplicateTile", "Ctrl+D"},
    TCommandRow{"T&ools", "Action_MakeCellUnique", "Ctrl+Shift+U"},
    TCommandRow{"T&ools", "Action_SwapTiles", ""},
    TCommandRow{"T&ools", "Action_ReplaceTile", ""},
    TCommandRow{"T&ools", "Action_RemoveUnusedTiles", ""},
    TCommandRow{"T&ools", "Action_MergeIdenticalTiles", ""},

    TCommandRow{"&Help", "Action_Shortcuts", "F1"},
    TCommandRow{"&Help", "Action_About", ""},
};

} // namespace

std::span<const TCommandRow> CommandTable() {
    return Rows;
}
