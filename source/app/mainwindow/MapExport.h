#pragma once

#include "FileDialogState.h"
#include "UMode7Data.h"

#include <QString>
#include <optional>

// File > Export map as PNG and File > Export for Tiled: the map drawn from the tilemap and the
// tiles, as `tarnwick-cli render --out F.png` and `render --tmx F.tmx` write it from the same data,
// so that the files are the converter's byte for byte.
//
// The dialogs are kept in the settings section "Form_Main_Export", read when first needed and
// written once a file was chosen, so that a run without an export leaves the settings as they were.
class TMapExport {
  public:
    TFileDialogState PngDialog;
    TFileDialogState TiledDialog;

    // Asks for the file and writes it; the status note, or nothing when cancelled or refused (a
    // box said why).
    std::optional<QString> ExportPng(const TMode7Data& data, const std::string& stem);
    std::optional<QString> ExportTiled(const TMode7Data& data, const std::string& stem);

    // What the converter writes for the same data: the PNG of the map, and the map with its tileset.
    static std::vector<std::uint8_t> MapPng(const TMode7Data& data);

  private:
    void RestoreDialogs();
    // Runs the dialog; the path chosen, with the ending added when the filter asks for it.
    std::optional<std::string> Choose(TFileDialogState& dialog, const std::string& stem, const char* ending);
    bool Restored = false;
};
