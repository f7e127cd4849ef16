#include "RomExport.h"

#include "Application.h"
#include "FileIO.h"
#include "UINI.h"
#include "UShared.h"

#include <QFileInfo>
#include <filesystem>

namespace {

const char* const RomSection = "Form_Main_Rom";
constexpr const char* DataFilesTitle = "TARNWICK";

} // namespace

std::string TRomExport::TitleFor(const QString& picture) {
    if (picture.isEmpty()) return DataFilesTitle;
    // As the converter names it: the file's name without its last ending.
    return std::filesystem::path(picture.toStdString()).stem().string();
}

void TRomExport::RestoreDialog() {
    if (Restored) return;
    Restored = true;
    Dialog.Name = "Dlg_ExportRom";
    Dialog.Kind = TFileDialogKind::Save;
    Dialog.Filter = "Super Nintendo ROM (*.sfc)|*.sfc|*.*|*.*";
    Dialog.Title = "Export ROM";
    Dialog.SetInitialDir(FallbackFolder());
    if (!INI) return;
    INI->SelectSection(RomSection);
    INI->RestoreDialog(&Dialog);
}

std::optional<QString> TRomExport::Export(const TMode7Data& data, const TRomOptions& options) {
    if (!RomProgramAvailable()) {
        ShowErrorBox(
            QString::fromUtf8(RomProgramMissingText.data(), static_cast<int>(RomProgramMissingText.size())));
        return std::nullopt;
    }
    // Made before the dialog, so that a camera the console cannot hold is said before a file is chosen.
    TRom rom;
    try {
        rom = BuildRom(data, options);
    } catch (const std::exception& error) {
        ShowErrorBox(QStringLiteral("Cannot make the ROM: %1").arg(QString::fromUtf8(error.what())));
        return std::nullopt;
    }

    RestoreDialog();
    if (Dialog.FileName.empty()) Dialog.FileName = options.Title + ".sfc";
    if (!RunFileDialog(Dialog)) return std::nullopt;
    if (INI) {
        INI->SelectSection(RomSection);
        INI->StoreDialog(&Dialog);
    }
    std::string path = LastFileName;
    if (Dialog.FilterIndex == 1 && !HasFileEnding(path, ".sfc") && !HasFileEnding(path, ".smc"))
        path += ".sfc";
    try {
        ReplaceFileAtomically(path, rom.Bytes);
    } catch (const std::exception& error) {
        ShowErrorBox(ErrorText(error));
        return std::nullopt;
    }
    QString note = QStringLiteral("ROM written: %1").arg(QFileInfo(QString::fromStdString(path)).fileName());
    if (rom.SaturatedLines > 0)
        note += QStringLiteral(" (the matrix is held at its limit on %1 lines: fly lower)")
                    .arg(rom.SaturatedLines);
    return note;
}
