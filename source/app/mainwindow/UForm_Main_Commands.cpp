// The seven load and save commands of the main window: each runs its file dialog, then one
// workspace operation on the chosen file, then brings the views up to date after a load.
//
// Refusals (a file too small, a colour depth the import cannot take) are shown here and change
// nothing. Failures are thrown and left alone: they end the command and reach the application's
// error box, with the workspace as it was.

#include "FileIO.h"
#include "PictureLoad.h"
#include "UForm_Main.h"
#include "UShared.h"

#include <QScopedValueRollback>

namespace {

// The load's answer: true when the file was loaded, false when it was refused (the refusal is shown).
bool Loaded(TLoadResult result) {
    if (result == TLoadResult::Done) return true;
    ShowErrorBox(QString::fromUtf8(RefusalText(result)));
    return false;
}

} // namespace

bool TForm_Main::LoadPictureFile(const std::string& path) {
    return TakeImported(ImportPictureFile(Data, path), path);
}

bool TForm_Main::LoadVRAMFile(const std::string& path) {
    RequireRegularFile(path);
    if (!Loaded(Data.ReadVRAMFile(path))) return false;
    TookFile(path, TSourceKind::VRAM);
    Data.RenderTilemap();
    Document_.Replaced(TDocument::TPart::VRAM);
    return true;
}

bool TForm_Main::LoadTilemapFile(const std::string& path) {
    RequireRegularFile(path);
    if (!Loaded(Data.ReadTilemapFile(path))) return false;
    TookFile(path, TSourceKind::Tilemap);
    // The map is drawn anew from the tiles already there; the thumbnails show those same tiles.
    Data.RenderTilemap();
    Document_.Replaced(TDocument::TPart::Tilemap);
    return true;
}

bool TForm_Main::LoadPaletteFile(const std::string& path) {
    RequireRegularFile(path);
    if (!Loaded(Data.ReadPaletteFile(path))) return false;
    TookFile(path, TSourceKind::Palette);
    // The map keeps its indices; the new colour table recolours it. The thumbnails are colour
    // copies and must be drawn again.
    Document_.Replaced(TDocument::TPart::Palette);
    return true;
}

// Each load command asks about unsaved work before its dialog, so that Cancel leaves everything as
// it was, and marks its run for the recent list, also when the load raises.
void TForm_Main::GUI_LoadPicture() {
    if (!MayLeaveWork(QStringLiteral("loading a picture")) || !RunFileDialog(Dlg_LoadPicture)) return;
    const QScopedValueRollback<bool> button(LoadingByButton, true);
    LoadPictureFile(LastFileName);
}

void TForm_Main::GUI_LoadVRAM() {
    if (!MayLeaveWork(QStringLiteral("loading a VRAM image")) || !RunFileDialog(Dlg_LoadVRAM)) return;
    const QScopedValueRollback<bool> button(LoadingByButton, true);
    LoadVRAMFile(LastFileName);
}

void TForm_Main::GUI_LoadTilemap() {
    if (!MayLeaveWork(QStringLiteral("loading a tilemap")) || !RunFileDialog(Dlg_LoadTilemap)) return;
    const QScopedValueRollback<bool> button(LoadingByButton, true);
    LoadTilemapFile(LastFileName);
}

void TForm_Main::GUI_LoadPalette() {
    if (!MayLeaveWork(QStringLiteral("loading a palette")) || !RunFileDialog(Dlg_LoadPalette)) return;
    const QScopedValueRollback<bool> button(LoadingByButton, true);
    LoadPaletteFile(LastFileName);
}

void TForm_Main::GUI_SaveVRAM() {
    if (!RunFileDialog(Dlg_SaveVRAM)) return;
    Data.WriteVRAMFile(LastFileName);
    NoteSaved(TSavedPart::VRAM);
}

void TForm_Main::GUI_SaveTilemap() {
    if (RunFileDialog(Dlg_SaveTilemap)) Data.WriteTilemapFile(LastFileName);
}

void TForm_Main::GUI_SavePalette() {
    if (!RunFileDialog(Dlg_SavePalette)) return;
    Data.WritePaletteFile(LastFileName);
    NoteSaved(TSavedPart::Palette);
}
