/*
 * Saves and loads a TINI store through real files in a fresh temporary folder, then compares the
 * bytes on disk, the folder's names and the store's own text. Loading a missing file is accepted
 * silently, while a folder or an unreadable file raises an error, and the store keeps its content
 * in all these cases. A failed save must leave the previous file whole and no other name beside
 * it. Tests that need lower privileges or a file size limit act in a child process and hand their
 * outcome back as a string.
 */
#include "CaughtError.h"
#include "ChildProcess.h"
#include "TempDir.h"
#include "UINI.h"

#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes BytesOf(std::string_view text) {
    return {text.begin(), text.end()};
}

// The exact bytes Fill leads to: header, entry, CR LF after both and no blank line at the end.
const std::string Content = "[Form_Main]\r\nDlg_LoadVRAM.FileName=vram.bin\r\n";

// A store holding Content.
void Fill(TINI& ini) {
    ini.SelectSection("Form_Main");
    ini.WriteEntry("Dlg_LoadVRAM.FileName", "vram.bin");
}

std::string SavedText(const TINI& ini) {
    return ini.SaveToText();
}

TEST(TINIFile, SavesAndLoadsBackTheSameStore) {
    TTempDir dir;
    const std::string path = dir.Path("tarnwick.ini");
    TINI ini;
    Fill(ini);
    ini.SaveToFile(path);
    EXPECT_EQ(dir.Read(path), BytesOf(Content));

    TINI loaded;
    loaded.LoadFromFile(path);
    EXPECT_EQ(SavedText(loaded), Content);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"tarnwick.ini"}) << "no temporary file is left behind";
}

TEST(TINIFile, SaveReplacesTheWholeFile) {
    TTempDir dir;
    // 5000 bytes are far more than an empty store writes, which is nothing, so any old tail left
    // in place would show up.
    const std::string path = dir.Write("tarnwick.ini", Bytes(5000, 'x'));
    TINI empty;
    empty.SaveToFile(path);
    EXPECT_EQ(dir.Read(path), Bytes{});
}

TEST(TINIFile, MissingFileLeavesTheStoreAsItWas) {
    TTempDir dir;
    TINI ini;
    Fill(ini);
    // A regular file, so that the third path below runs through something that is not a folder.
    // Like an absent file, an absent folder and an empty path, it counts as missing.
    const std::string plainFile = dir.Write("plain", BytesOf("x"));
    for (const std::string& path :
         {dir.Path("none.ini"), dir.Path("no/folder.ini"), plainFile + "/below.ini", std::string()}) {
        EXPECT_FALSE(CaughtError([&] { ini.LoadFromFile(path); }).has_value()) << path;
        EXPECT_EQ(SavedText(ini), Content) << path;
    }
}

TEST(TINIFile, FolderInPlaceOfTheFileIsAnErrorAndLeavesTheStore) {
    TTempDir dir;
    const std::string path = dir.Path("tarnwick.ini");
    ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
    TINI ini;
    Fill(ini);
    auto error = CaughtError([&] { ini.LoadFromFile(path); });
    ASSERT_TRUE(error.has_value());
    EXPECT_STREQ(error->Kind().c_str(), ErrorKind::FileOpen);
    EXPECT_EQ(std::string(error->what()), "Cannot open file \"" + path + "\". Is a directory");
    EXPECT_EQ(SavedText(ini), Content);

    auto saveError = CaughtError([&] { ini.SaveToFile(path); });
    ASSERT_TRUE(saveError.has_value());
    EXPECT_EQ(std::string(saveError->what()), "Cannot create file \"" + path + "\". Is a directory");
}

TEST(TINIFile, UnreadableFileIsAnErrorAndLeavesTheStore) {
    TTempDir dir;
    // Other users may pass through the folder, so the refusal comes from the file's own mode 0.
    ASSERT_EQ(::chmod(dir.Root().c_str(), 0755), 0);
    const std::string path = dir.Write("tarnwick.ini", BytesOf("[Other]\r\nk=1\r\n"));
    ASSERT_EQ(::chmod(path.c_str(), 0), 0);
    // Root may read a file whatever its mode, so the load runs in a child without root. The error
    // and the store's text travel back in one string, parted by "|".
    std::string result = RunInChild([&]() -> std::string {
        if (!DropRootPrivileges()) return "cannot drop root";
        TINI ini;
        Fill(ini);
        auto error = CaughtError([&] { ini.LoadFromFile(path); });
        if (!error) return "no error";
        return std::string(error->what()) + "|" + SavedText(ini);
    });
    EXPECT_EQ(result, "Cannot open file \"" + path + "\". Permission denied|" + Content);
}

TEST(TINIFile, FolderWithoutWriteAccessLeavesThePreviousFile) {
    TTempDir dir;
    const std::string path = dir.Write("tarnwick.ini", BytesOf("old"));
    // Without write permission on the folder no new name can be created in it, so the save stops
    // before it touches the old file.
    ASSERT_EQ(::chmod(dir.Root().c_str(), 0555), 0);
    std::string result = RunInChild([&]() -> std::string {
        if (!DropRootPrivileges()) return "cannot drop root";
        TINI ini;
        Fill(ini);
        auto error = CaughtError([&] { ini.SaveToFile(path); });
        return error ? error->what() : "no error";
    });
    ::chmod(dir.Root().c_str(), 0755);
    EXPECT_EQ(result, "Cannot create file \"" + path + "\". Permission denied");
    EXPECT_EQ(dir.Read(path), BytesOf("old"));
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"tarnwick.ini"});
}

TEST(TINIFile, WriteThatFailsHalfWayLeavesThePreviousFileWhole) {
    TTempDir dir;
    const std::string path = dir.Write("tarnwick.ini", BytesOf("old"));
    std::string result = RunInChild([&]() -> std::string {
        // Files may grow to 100 bytes; a write past that fails with EFBIG instead of a signal.
        ::signal(SIGXFSZ, SIG_IGN);
        // Both soft and hard limit, for the child alone. The text to save takes 13 + 22 + 500 + 2
        // = 537 bytes, so writing begins well and fails after byte 100.
        rlimit limit{100, 100};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return "cannot limit";
        TINI ini;
        ini.SelectSection("Form_Main");
        ini.WriteEntry("Dlg_LoadVRAM.FileName", std::string(500, 'v'));
        auto error = CaughtError([&] { ini.SaveToFile(path); });
        return error ? error->what() : "no error";
    });
    EXPECT_EQ(result, "Stream write error");
    EXPECT_EQ(dir.Read(path), BytesOf("old"));
    // The partly written file must be gone as well, not just kept apart from the old one.
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"tarnwick.ini"});
}

} // namespace
