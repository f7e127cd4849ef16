#include "CaughtError.h"
#include "UINI.h"

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

std::string CrLf(std::initializer_list<std::string_view> lines) {
    std::string text;
    for (std::string_view line : lines)
        text.append(line).append("\r\n");
    return text;
}

TFileDialogState Dialog(std::string name, std::string fileName, std::string initialDir = "/home/user",
                        std::int32_t filterIndex = 1) {
    TFileDialogState dialog;
    dialog.Name = std::move(name);
    dialog.FileName = std::move(fileName);
    dialog.InitialDir = std::move(initialDir);
    dialog.FilterIndex = filterIndex;
    return dialog;
}

// The seven dialogs of the main window with their start values.
std::vector<TFileDialogState> StartDialogs() {
    return {Dialog("Dlg_LoadPalette", "palette.bin"), Dialog("Dlg_LoadPicture", ""),
            Dialog("Dlg_LoadTilemap", "tilemap.bin"), Dialog("Dlg_LoadVRAM", "vram.bin"),
            Dialog("Dlg_SavePalette", "palette.bin"), Dialog("Dlg_SaveTilemap", "tilemap.bin"),
            Dialog("Dlg_SaveVRAM", "vram.bin")};
}

// The three remembered properties of each dialog, as comparable texts.
std::vector<std::string> Remembered(const std::vector<TFileDialogState>& dialogs) {
    std::vector<std::string> texts;
    for (const TFileDialogState& d : dialogs)
        texts.push_back(d.FileName + " | " + d.InitialDir + " | " + std::to_string(d.FilterIndex));
    return texts;
}

// Loads text into ini and selects the window's section.
void Load(TINI& ini, const std::string& text) {
    ini.LoadFromBytes(Bytes(text.begin(), text.end()));
    ini.SelectSection("Form_Main");
}

TEST(StoreDialog, FirstRunWritesTheSevenDialogsInStoringOrder) {
    std::vector<TFileDialogState> dialogs = StartDialogs();
    dialogs[1].FileName = "map.bmp";
    dialogs[1].SetInitialDir("/home/user/pictures");
    TINI ini;
    ini.SelectSection("Form_Main");
    for (TFileDialogState& dialog : dialogs)
        ini.StoreDialog(&dialog);
    EXPECT_EQ(ini.SaveToText(), CrLf({
                                    "[Form_Main]",
                                    "Dlg_LoadPalette.FileName=palette.bin",
                                    "Dlg_LoadPalette.FilterIndex=1",
                                    "Dlg_LoadPalette.InitialDir=/home/user",
                                    "Dlg_LoadPicture.FileName=map.bmp",
                                    "Dlg_LoadPicture.FilterIndex=1",
                                    "Dlg_LoadPicture.InitialDir=/home/user/pictures",
                                    "Dlg_LoadTilemap.FileName=tilemap.bin",
                                    "Dlg_LoadTilemap.FilterIndex=1",
                                    "Dlg_LoadTilemap.InitialDir=/home/user",
                                    "Dlg_LoadVRAM.FileName=vram.bin",
                                    "Dlg_LoadVRAM.FilterIndex=1",
                                    "Dlg_LoadVRAM.InitialDir=/home/user",
                                    "Dlg_SavePalette.FileName=palette.bin",
                                    "Dlg_SavePalette.FilterIndex=1",
                                    "Dlg_SavePalette.InitialDir=/home/user",
                                    "Dlg_SaveTilemap.FileName=tilemap.bin",
                                    "Dlg_SaveTilemap.FilterIndex=1",
                                    "Dlg_SaveTilemap.InitialDir=/home/user",
                                    "Dlg_SaveVRAM.FileName=vram.bin",
                                    "Dlg_SaveVRAM.FilterIndex=1",
                                    "Dlg_SaveVRAM.InitialDir=/home/user",
                                }));
}

TEST(StoreDialog, LaterStoresChangeTheLinesInPlace) {
    TINI ini;
    Load(ini, CrLf({"[Form_Main]", "Other=1", "Dlg_SaveVRAM.FileName=vram.bin", "Dlg_SaveVRAM.FilterIndex=1",
                    "Dlg_SaveVRAM.InitialDir=/home/user", "Last=2"}));
    TFileDialogState dialog = Dialog("Dlg_SaveVRAM", "level1.bin", "/data/out", 2);
    ini.StoreDialog(&dialog);
    EXPECT_EQ(ini.SaveToText(),
              CrLf({"[Form_Main]", "Other=1", "Dlg_SaveVRAM.FileName=level1.bin",
                    "Dlg_SaveVRAM.FilterIndex=2", "Dlg_SaveVRAM.InitialDir=/data/out", "Last=2"}));
}

TEST(StoreDialog, EmptyFileNameComesAndGoesAtEveryOtherStore) {
    TINI ini;
    ini.SelectSection("Form_Main");
    TFileDialogState dialog = Dialog("Dlg_LoadPicture", "");
    ini.StoreDialog(&dialog);
    const std::string first =
        CrLf({"[Form_Main]", "Dlg_LoadPicture.FileName=", "Dlg_LoadPicture.FilterIndex=1",
              "Dlg_LoadPicture.InitialDir=/home/user"});
    EXPECT_EQ(ini.SaveToText(), first);
    ini.StoreDialog(&dialog);
    EXPECT_EQ(ini.SaveToText(), CrLf({"[Form_Main]", "Dlg_LoadPicture.FilterIndex=1",
                                      "Dlg_LoadPicture.InitialDir=/home/user"}));
    ini.StoreDialog(&dialog);
    EXPECT_EQ(ini.SaveToText(), CrLf({"[Form_Main]", "Dlg_LoadPicture.FilterIndex=1",
                                      "Dlg_LoadPicture.InitialDir=/home/user", "Dlg_LoadPicture.FileName="}));
}

TEST(RestoreDialog, SetsWhatIsFoundAndKeepsTheRest) {
    TINI ini;
    Load(ini, CrLf({"[Form_Main]", "Dlg_LoadPicture.FileName=map.bmp",
                    "Dlg_LoadPicture.InitialDir=/home/user/pictures/", "Dlg_LoadPicture.FilterIndex=-3",
                    "Dlg_LoadVRAM.FileName=", "Dlg_LoadVRAM.InitialDir=//", "Dlg_LoadVRAM.FilterIndex=9",
                    "dlg_savevram.filename=lower.bin", "Dlg_SaveVRAM.FilterIndex=0"}));
    std::vector<TFileDialogState> dialogs = StartDialogs();
    for (TFileDialogState& dialog : dialogs)
        ini.RestoreDialog(&dialog);

    EXPECT_EQ(Remembered(dialogs),
              (std::vector<std::string>{
                  "palette.bin | /home/user | 1",
                  "map.bmp | /home/user/pictures | -3", // the trailing "/" is dropped
                  "tilemap.bin | /home/user | 1",
                  " | / | 9", // an empty name is applied; the root keeps its "/"
                  "palette.bin | /home/user | 1", "tilemap.bin | /home/user | 1",
                  "vram.bin | /home/user | 0", // a name in another letter case is not read
              }));
}

TEST(RestoreDialog, BadFilterIndexFailsAfterNameAndFolderTookEffect) {
    TINI ini;
    Load(ini, CrLf({"[Form_Main]", "Dlg_LoadVRAM.FilterIndex=two", "Dlg_LoadVRAM.FileName=mine.bin",
                    "Dlg_LoadVRAM.InitialDir=/data/"}));
    TFileDialogState dialog = Dialog("Dlg_LoadVRAM", "vram.bin", "/home/user", 4);
    auto error = CaughtError([&] { ini.RestoreDialog(&dialog); });
    ASSERT_TRUE(error.has_value());
    EXPECT_STREQ(error->Kind().c_str(), ErrorKind::Convert);
    EXPECT_STREQ(error->what(), "''two'' is not a valid integer value");
    EXPECT_EQ(Remembered({dialog}), std::vector<std::string>{"mine.bin | /data | 4"});
}

TEST(RestoreDialog, RoundTripThroughTheFileGivesTheDialogsBack) {
    std::vector<TFileDialogState> stored = StartDialogs();
    stored[3] = Dialog("Dlg_LoadVRAM", "level 2.bin", "/data/snes roms", -1);
    TINI ini;
    ini.SelectSection("Form_Main");
    for (TFileDialogState& dialog : stored)
        ini.StoreDialog(&dialog);

    TINI next;
    Load(next, ini.SaveToText());
    std::vector<TFileDialogState> restored = StartDialogs();
    for (TFileDialogState& dialog : restored) {
        dialog.FileName = "x";
        dialog.InitialDir = "/x";
        dialog.FilterIndex = 77;
        next.RestoreDialog(&dialog);
    }
    EXPECT_EQ(Remembered(restored), Remembered(stored));
}

TEST(StoreAndRestoreDialog, DoNothingWithoutADialog) {
    TINI ini;
    Load(ini, CrLf({"[Form_Main]", "k=1"}));
    ini.StoreDialog(nullptr);
    ini.RestoreDialog(nullptr);
    EXPECT_EQ(ini.SaveToText(), CrLf({"[Form_Main]", "k=1"}));
}

} // namespace
