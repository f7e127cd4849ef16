/*
 * Writes the workspace's map to files the user picks, either as one PNG or as a Tiled map with its
 * tileset. Both exports take the same path: Choose prepares the dialogs on first use, runs one and
 * returns the final path, then the contents are made in memory and replace the files. An empty
 * result means that nothing is to be reported in the status line.
 */
#include "MapExport.h"

#include "Application.h"
#include "FileIO.h"
#include "PngWriter.h"
#include "TiledMap.h"
#include "UINI.h"
#include "UShared.h"

#include <QFileInfo>

namespace {

const char* const ExportSection = "Form_Main_Export";

QString FileNameOf(const std::string& path) {
    return QFileInfo(QString::fromStdString(path)).fileName();
}

} // namespace

// Both dialogs are set up on the first export of either kind; later calls return at once, so what
// the dialogs hold by then is not overwritten.
void TMapExport::RestoreDialogs() {
    if (Restored) return;
    Restored = true;
    PngDialog.Name = "Dlg_ExportMapPng";
    PngDialog.Kind = TFileDialogKind::Save;
    PngDialog.Filter = "PNG picture (*.png)|*.png|*.*|*.*";
    PngDialog.Title = "Export map as PNG";
    TiledDialog.Name = "Dlg_ExportTiled";
    TiledDialog.Kind = TFileDialogKind::Save;
    TiledDialog.Filter = "Tiled map (*.tmx)|*.tmx|*.*|*.*";
    TiledDialog.Title = "Export for Tiled";
    for (TFileDialogState* dialog : {&PngDialog, &TiledDialog}) {
        // Set before the settings are looked at, so that a folder is there even when INI is null.
        dialog->SetInitialDir(FallbackFolder());
        if (!INI) continue;
        INI->SelectSection(ExportSection);
        INI->RestoreDialog(dialog);
    }
}

std::optional<std::string> TMapExport::Choose(TFileDialogState& dialog, const std::string& stem,
                                              const char* ending) {
    RestoreDialogs();
    // The stem is only a first proposal: a name that the dialog already holds stays, whatever
    // picture is loaded now.
    if (dialog.FileName.empty()) dialog.FileName = stem + ending;
    if (!RunFileDialog(dialog)) return std::nullopt;
    if (INI) {
        INI->SelectSection(ExportSection);
        INI->StoreDialog(&dialog);
    }
    std::string path = LastFileName;
    // Filter 1 is the format's own: "map" becomes "map.png" there, but stays "map" under "*.*".
    if (dialog.FilterIndex == 1 && !HasFileEnding(path, ending)) path += ending;
    return path;
}

std::vector<std::uint8_t> TMapExport::MapPng(const TMode7Data& data) {
    // As render draws the saved data: every cell from its tile, also cells an import could not keep.
    TMode7Data drawn = data;
    // Drawing and colouring both write to MapPicture, so they work on the copy and must be
    // finished before it is encoded.
    drawn.RenderTilemap();
    drawn.ApplyPalette(drawn.MapPicture);
    return EncodePng8(drawn.MapPicture);
}

std::optional<QString> TMapExport::ExportPng(const TMode7Data& data, const std::string& stem) {
    const std::optional<std::string> path = Choose(PngDialog, stem, ".png");
    if (!path) return std::nullopt;
    try {
        ReplaceFileAtomically(*path, MapPng(data));
    } catch (const std::exception& error) {
        ShowErrorBox(ErrorText(error));
        return std::nullopt;
    }
    return QStringLiteral("Map written: %1").arg(FileNameOf(*path));
}

std::optional<QString> TMapExport::ExportTiled(const TMode7Data& data, const std::string& stem) {
    const std::optional<std::string> path = Choose(TiledDialog, stem, ".tmx");
    if (!path) return std::nullopt;
    const std::string tilesetName = TiledTilesetFileName(*path);
    // The tileset goes beside the map: for "/maps/a.tmx" the slash is at 5 and the first 6
    // characters, "/maps/", are kept. A path without a slash gives the bare name.
    const std::size_t slash = path->rfind('/');
    const std::string tilesetPath =
        (slash == std::string::npos ? std::string() : path->substr(0, slash + 1)) + tilesetName;
    TTiledExport files = ExportTiledMap(data, tilesetName);
    const TFileReplacement outputs[] = {{*path, std::move(files.Map)},
                                        {tilesetPath, std::move(files.Tileset)}};
    try {
        ReplaceFilesTogether(outputs);
    } catch (const std::exception& error) {
        ShowErrorBox(ErrorText(error));
        return std::nullopt;
    }
    return QStringLiteral("Tiled map written: %1 with %2")
        .arg(FileNameOf(*path), QString::fromStdString(tilesetName));
}
