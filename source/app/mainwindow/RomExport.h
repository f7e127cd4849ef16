#pragma once

#include "FileDialogState.h"
#include "RomImage.h"

#include <QString>
#include <optional>
#include <string>

// File > Export ROM (Ctrl+R): a Super Nintendo ROM that flies over the workspace's map on the
// console's camera engine, made by the converter's own BuildEngineRom, so that the file is the one
// `tarnwick-cli rom` writes for the same picture, camera and turn time. The camera is the preview's
// while the preview window is open, else the one the converter starts from; the title is the
// picture's name, or TARNWICK for data files alone. Below the file dialog's own controls: the turn
// time, "write the project too", which writes the ROM's ca65 project (as `rom --project`) into
// the new folder NAME-project beside the ROM, and the sky above the horizon (as `rom --sky`): the
// palette's colour 0, one colour or a gradient, picked in the console's 15-bit colours.
//
// The dialog is kept in the settings section "Form_Main_Rom", read when first needed and written
// once a file was chosen, so that a run without a ROM leaves the settings file as it was; the two
// choices join it once they were changed from their defaults, and the sky (key Sky, the text
// `rom --sky` takes) once one was chosen.
struct TRomExportChoices {
    double TurnSeconds = 4.0; // MinTurnSeconds to MaxTurnSeconds
    bool Project = false;
    std::optional<TEngineSky> Sky; // none: colour 0 is the palette's, as without the choice
    bool operator==(const TRomExportChoices&) const = default;
};

class TRomExport {
  public:
    TFileDialogState Dialog;
    // What the dialog's own controls show when it opens, and held when it was confirmed.
    TRomExportChoices Choices;

    // The header's title for the picture of that name (empty: data files alone).
    static std::string TitleFor(const QString& picture);
    // Builds the ROM, asks for its file and writes it; the status note to show, or nothing when
    // the user cancelled or a box said why there is no ROM.
    // options.TurnSeconds and options.Sky are taken from Choices.
    std::optional<QString> Export(const TMode7Data& data, TEngineRomOptions options);
    // The folder that "write the project too" writes beside the ROM at path.
    static std::string ProjectFolderFor(const std::string& path);

  private:
    // Reads the dialog once from the settings.
    void RestoreDialog();
    void StoreChoices();
    bool Restored = false;
    bool ChoicesStored = false; // once in the settings, they are kept up to date there
    bool SkyStored = false;
};
