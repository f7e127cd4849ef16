// File > Export ROM (Ctrl+R): a Super Nintendo ROM that flies over the workspace's map, made by the
// converter's own BuildRom, so that the file is the one `tarnwick-cli rom` writes for the same
// picture and camera. The camera is the preview's while the preview window is open, else the one
// the converter starts from; the title is the picture's name, or TARNWICK for data files alone.
//
// The dialog is kept in the settings section "Form_Main_Rom", read when first needed and written
// once a file was chosen, so that a run without a ROM leaves the settings file as it was.

#include "FileIO.h"
#include "RomImage.h"
#include "UForm_Main.h"
#include "UForm_Preview.h"
#include "UINI.h"
#include "UShared.h"

#include <QAction>
#include <QFileInfo>
#include <filesystem>

namespace {

const char* const RomSection = "Form_Main_Rom";
constexpr const char* DataFilesTitle = "TARNWICK";

} // namespace

bool TForm_Main::HoldsWork() const {
    if (HasUnsavedWork()) return true;
    for (const QString& name : Document_.SourceNames())
        if (!name.isEmpty()) return true;
    return false;
}

std::string TForm_Main::RomTitleText() const {
    const QString& picture = Document_.SourceNames()[static_cast<std::size_t>(TSourceKind::Picture)];
    if (picture.isEmpty()) return DataFilesTitle;
    // As the converter names it: the file's name without its last ending.
    return std::filesystem::path(picture.toStdString()).stem().string();
}

void TForm_Main::RestoreRomDialog() {
    if (RomDialogRestored_) return;
    RomDialogRestored_ = true;
    Dlg_ExportRom.Name = "Dlg_ExportRom";
    Dlg_ExportRom.Kind = TFileDialogKind::Save;
    Dlg_ExportRom.Filter = "Super Nintendo ROM (*.sfc)|*.sfc|*.*|*.*";
    Dlg_ExportRom.Title = "Export ROM";
    Dlg_ExportRom.SetInitialDir(FallbackFolder());
    if (!INI) return;
    INI->SelectSection(RomSection);
    INI->RestoreDialog(&Dlg_ExportRom);
}

void TForm_Main::GUI_ExportRom() {
    if (!HoldsWork()) {
        ShowMessageDlg(QStringLiteral("There is nothing to export yet: load a picture or data files first."),
                       TMsgDlgType::Information, MsgDlgButton::OK, 0);
        return;
    }
    if (!RomProgramAvailable()) {
        ShowErrorBox(
            QString::fromUtf8(RomProgramMissingText.data(), static_cast<int>(RomProgramMissingText.size())));
        return;
    }
    TRomOptions options;
    if (PreviewWindow && PreviewWindow->isVisible()) {
        options.Camera = PreviewWindow->Camera();
        options.Over = PreviewWindow->ScreenOver();
    }
    options.Title = RomTitleText();
    // Made before the dialog, so that a camera the console cannot hold is said before a file is chosen.
    TRom rom;
    try {
        rom = BuildRom(Data, options);
    } catch (const std::exception& error) {
        ShowErrorBox(QStringLiteral("Cannot make the ROM: %1").arg(QString::fromUtf8(error.what())));
        return;
    }

    RestoreRomDialog();
    if (Dlg_ExportRom.FileName.empty()) Dlg_ExportRom.FileName = options.Title + ".sfc";
    if (!RunFileDialog(Dlg_ExportRom)) return;
    if (INI) {
        INI->SelectSection(RomSection);
        INI->StoreDialog(&Dlg_ExportRom);
    }
    std::string path = LastFileName;
    if (Dlg_ExportRom.FilterIndex == 1 && !HasFileEnding(path, ".sfc") && !HasFileEnding(path, ".smc"))
        path += ".sfc";
    try {
        ReplaceFileAtomically(path, rom.Bytes);
    } catch (const std::exception& error) {
        ShowErrorBox(QString::fromUtf8(error.what()));
        return;
    }
    QString note = QStringLiteral("ROM written: %1").arg(QFileInfo(QString::fromStdString(path)).fileName());
    if (rom.SaturatedLines > 0)
        note += QStringLiteral(" (the matrix is held at its limit on %1 lines: fly lower)")
                    .arg(rom.SaturatedLines);
    ShowNote(note);
}
