/*
 * Tests how a settings store is saved to and loaded from real files, above all when that fails.
 * Most tests fill a store with one known entry, provoke a file error, and then check both the
 * exact message and that the store or the previous file is unchanged. Tests that depend on
 * permissions or resource limits run in a child process, which hands its result back as text for
 * the parent to check. A table of bounds covers the largest file and section count that still
 * load, and the last test covers a value that cannot be read as a number.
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

// The exact text that Fill's store saves to, with CRLF line ends. Tests compare against it to see
// that a failed load changed nothing, so it must change together with Fill.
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
    // The listing must hold this one name, so any helper file made during the save has to be gone.
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"tarnwick.ini"}) << "no temporary file is left behind";
}

// An empty store saves as zero bytes, and nothing of the 5,000 older bytes may remain behind them.
TEST(TINIFile, SaveReplacesTheWholeFile) {
    TTempDir dir;
    const std::string path = dir.Write("tarnwick.ini", Bytes(5000, 'x'));
    TINI empty;
    empty.SaveToFile(path);
    EXPECT_EQ(dir.Read(path), Bytes{});
}

TEST(TINIFile, MissingFileLeavesTheStoreAsItWas) {
    TTempDir dir;
    TINI ini;
    Fill(ini);
    const std::string plainFile = dir.Write("plain", BytesOf("x"));
    // Four ways for a file not to exist: no such file, no such folder, a path that runs through a
    // plain file, and an empty path. None of them is an error, which is what a first start without
    // settings needs.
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
    // The kind is a C string, so STREQ compares the text rather than the pointers.
    EXPECT_STREQ(error->Kind().c_str(), ErrorKind::FileOpen);
    EXPECT_EQ(std::string(error->what()), "Cannot open file \"" + path + "\". Is a directory");
    EXPECT_EQ(SavedText(ini), Content);

    // The same folder also blocks saving, reported as a failure to create instead of to open.
    auto saveError = CaughtError([&] { ini.SaveToFile(path); });
    ASSERT_TRUE(saveError.has_value());
    EXPECT_EQ(std::string(saveError->what()), "Cannot create file \"" + path + "\". Is a directory");
}

TEST(TINIFile, UnreadableFileIsAnErrorAndLeavesTheStore) {
    TTempDir dir;
    // Opens the folder to other users, so that the refusal comes from the file's own mode and not
    // from the way to it.
    ASSERT_EQ(::chmod(dir.Root().c_str(), 0755), 0);
    const std::string path = dir.Write("tarnwick.ini", BytesOf("[Other]\r\nk=1\r\n"));
    ASSERT_EQ(::chmod(path.c_str(), 0), 0);
    // Root may read a file whatever its mode, so the load runs in a child without those rights.
    std::string result = RunInChild([&]() -> std::string {
        if (!DropRootPrivileges()) return "cannot drop root";
        TINI ini;
        Fill(ini);
        auto error = CaughtError([&] { ini.LoadFromFile(path); });
        if (!error) return "no error";
        // Message and store travel back in one string, so a single comparison covers both.
        return std::string(error->what()) + "|" + SavedText(ini);
    });
    EXPECT_EQ(result, "Cannot open file \"" + path + "\". Permission denied|" + Content);
}

TEST(TINIFile, FolderWithoutWriteAccessLeavesThePreviousFile) {
    TTempDir dir;
    const std::string path = dir.Write("tarnwick.ini", BytesOf("old"));
    // Without write access no new file can be made in the folder. The mode is put back after the
    // child ends and before the results are checked.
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
    // The child also keeps the file size limit and the ignored signal away from the other tests.
    // By default SIGXFSZ would end the process before any error could be reported.
    std::string result = RunInChild([&]() -> std::string {
        // Files may grow to 100 bytes; a write past that fails with EFBIG instead of a signal.
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{100, 100};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return "cannot limit";
        TINI ini;
        ini.SelectSection("Form_Main");
        // A 500-byte value takes the saved text well past the limit of 100, so the file can be
        // created but not written in full.
        ini.WriteEntry("Dlg_LoadVRAM.FileName", std::string(500, 'v'));
        auto error = CaughtError([&] { ini.SaveToFile(path); });
        return error ? error->what() : "no error";
    });
    EXPECT_EQ(result, "Stream write error");
    EXPECT_EQ(dir.Read(path), BytesOf("old"));
    // The half-written output must be removed as well, not just kept apart from the old file.
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"tarnwick.ini"});
}

} // namespace

namespace {

// A text of the given number of sections, each with one entry.
std::string Sections(std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
        text += "[S" + std::to_string(i) + "]\r\nKey=1\r\n";
    return text;
}

// 50,000 of these headers take about 439 KB, well under the size bound, so that case tests the
// section count and not the file size.
std::string EmptyHeaders(int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "[E" + std::to_string(i) + "]\n";
    return text;
}

struct TBoundCase {
    const char* Name;
    std::string Text;
    std::uint64_t SparseSize; // the file is cut to this length afterwards (0: as written)
    const char* Refusal;      // the reason after "Cannot open file "PATH". ", or "" when it loads
};

// GoogleTest finds this by the argument's namespace and prints the name; otherwise it would dump
// the bytes of the object.
void PrintTo(const TBoundCase& c, std::ostream* out) {
    *out << c.Name;
}

class TINIFileBound : public testing::TestWithParam<TBoundCase> {};

TEST_P(TINIFileBound, RefusesAFilePastItAndLeavesTheStore) {
    const TBoundCase& c = GetParam();
    TTempDir dir;
    const std::string path = dir.Write("tarnwick.ini", BytesOf(c.Text));
    if (c.SparseSize > 0) {
        // Truncating to a greater length extends the file with zero bytes that are not written
        // out, so the gibibyte case stays quick. The text at the start remains.
        ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(c.SparseSize)), 0);
    }
    TINI ini;
    Fill(ini);
    auto error = CaughtError([&] { ini.LoadFromFile(path); });
    if (*c.Refusal == '\0') {
        // The message is streamed only if the expectation fails, which is when error holds a
        // value.
        EXPECT_FALSE(error.has_value()) << error->what();
        // The store must have changed, or a load that silently did nothing would pass too.
        EXPECT_NE(SavedText(ini), Content);
        return;
    }
    ASSERT_TRUE(error.has_value());
    EXPECT_STREQ(error->Kind().c_str(), ErrorKind::FileOpen);
    EXPECT_EQ(std::string(error->what()), "Cannot open file \"" + path + "\". " + c.Refusal);
    EXPECT_EQ(SavedText(ini), Content);
}

const char* const TooLarge = "File too large: a settings file is read up to 1 MiB";
const char* const TooMany = "Too many sections: a settings file is read up to 1,000 sections";

// Both bounds are inclusive: a file of exactly MaxFileBytes and one with exactly MaxSections load,
// and one more of either is refused.
INSTANTIATE_TEST_SUITE_P(
    Bounds, TINIFileBound,
    testing::Values(TBoundCase{"at_the_size", "[A]\r\nk=1\r\n", TINI::MaxFileBytes, ""},
                    TBoundCase{"one_byte_past_the_size", "[A]\r\nk=1\r\n", TINI::MaxFileBytes + 1, TooLarge},
                    TBoundCase{"a_gibibyte", "[A]\r\nk=1\r\n", std::uint64_t{1} << 30, TooLarge},
                    TBoundCase{"at_the_sections", Sections(TINI::MaxSections), 0, ""},
                    TBoundCase{"one_section_past", Sections(TINI::MaxSections + 1), 0, TooMany},
                    // Headers without entries make no section.
                    TBoundCase{"many_empty_headers", "[A]\r\nk=1\r\n" + EmptyHeaders(50000), 0, ""},
                    // The same section named again stays one section.
                    TBoundCase{"one_section_named_often",
                               [] {
                                   std::string text;
                                   // 5,000 headers with different keys but one name: counting
                                   // headers instead of distinct sections would refuse this file.
                                   for (int i = 0; i < 5000; ++i)
                                       text += "[Same]\r\nKey" + std::to_string(i) + "=1\r\n";
                                   return text;
                               }(),
                               0, ""}),
    [](const testing::TestParamInfo<TBoundCase>& info) { return std::string(info.param.Name); });

TEST(TINIFile, AValueThatIsNoNumberIsNamedAndKeepsItsDefaultAlone) {
    TTempDir dir;
    const std::string path = dir.Write("tarnwick.ini", BytesOf("[Fit]\r\nColors=abc\r\nTiles=12\r\n"));
    TINI ini;
    ini.LoadFromFile(path);
    ini.SelectSection("Fit");
    // The variables hold the defaults before the call, and a failed read must leave them alone.
    std::int32_t colors = 256, tiles = 256;
    std::string problem;
    // False is returned for a bad value as well as for a missing key. The problem text tells them
    // apart: it is filled here, with file, section and key, but stays empty for the missing key
    // below.
    EXPECT_FALSE(ini.ReadFeatureInt("Colors", colors, problem));
    EXPECT_EQ(colors, 256);
    EXPECT_EQ(problem,
              "Settings file \"" + path +
                  "\", section [Fit], key Colors: ''abc'' is not a valid integer value; the default is used");
    std::string none;
    EXPECT_TRUE(ini.ReadFeatureInt("Tiles", tiles, none));
    EXPECT_EQ(tiles, 12);
    EXPECT_EQ(none, "");
    EXPECT_FALSE(ini.ReadFeatureInt("Missing", tiles, none));
    EXPECT_EQ(none, "");
}

} // namespace
