#pragma once

#include "FileDialogState.h"
#include "RomImage.h"

#include <QString>
#include <optional>
#include <string>

// File > Export ROM (Ctrl+R): a Super Nintendo ROM that flies over the workspace's map, made by the
// converter's own BuildRom, so that the file is the one `tarnwick-cli rom` writes for the same
// picture and camera. The camera is the preview's while the preview window is open, else the one
// the converter starts from; the title is the picture's name, or TARNWICK for data files alone.
//
// The dialog is kept in the settings section "Form_Main_Rom", read when first needed and written
// once a file was chosen, so that a run without a ROM leaves the settings file as it was.
class TRomExport {
  public:
    TFileDialogState Dialog;

    // The header's title for the picture of that name (empty: data files alone).
    static std::string TitleFor(const QString& picture);
    // Builds the ROM, asks for its file and writes it; the status note to show, or nothing when
    // the user cancelled or a box said why there is no ROM.
    std::optional<QString> Export(const TMode7Data& data, const TRomOptions& options);

  private:
    // Reads the dialog once from the settings.
    void RestoreDialog();
    bool Restored = false;
};
