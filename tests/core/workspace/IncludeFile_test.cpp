/*
 * Checks the include files that give a set of binaries labels and size constants for ca65, WLA or
 * C. For ca65 and C the generated file is put through the real tools and the result is compared,
 * and those tests are skipped where the tools are not installed; for WLA the text is taken apart
 * line by line. Two data sets feed these tests: one with a VRAM image long enough to be split in
 * two, and one with compressed blocks that also carry a decompressed size. Their contents are
 * patterned bytes, so that a binary in the wrong place shows up in the linked output.
 */
#include "Error.h"
#include "IncludeFile.h"
#include "TempDir.h"
#include "ToolRun.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Byte i is seed + 7i + i/256, cut to eight bits. Without the last term the pattern would repeat
// every 256 bytes and a shift by whole pages would go unseen. With seed 1, byte 0 is 1, byte 256
// is 2 and byte 32768 is 129, so the two halves of a VRAM image differ as well.
std::vector<std::uint8_t> Bytes(std::size_t count, std::uint8_t seed) {
    std::vector<std::uint8_t> bytes(count);
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<std::uint8_t>(seed + i * 7 + (i >> 8));
    return bytes;
}

// Takes the characters of the text without a terminating zero, so that it can be written as a
// source file.
std::vector<std::uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

// Binaries beside and below the include file's folder, so that the relative names are exercised.
struct TWrittenData {
    TTempDir Dir;
    std::vector<TIncludedBinary> Binaries;
    std::vector<std::uint8_t> All; // their bytes one after another

    TWrittenData() {
        // Both folders must exist before files go into them; the tests later write their include
        // file to game/include.
        std::filesystem::create_directories(Dir.Path("game/include"));
        std::filesystem::create_directories(Dir.Path("game/data"));
        // A VRAM image longer than one 32 KiB half, so that both halves are named.
        const std::pair<const char*, std::size_t> files[] = {
            {"vram", 40000}, {"tilemap", 40}, {"palette", 17}};
        // A different seed for each binary, so that two of them cannot be swapped without changing
        // the bytes.
        std::uint8_t seed = 1;
        for (const auto& [kind, size] : files) {
            // The VRAM image goes to game/data and the others to game, so an include file in
            // game/include has to reach both a sibling folder and its parent. The space in the
            // names tests the quoting. The comparison is made on a std::string because two char
            // pointers would compare addresses.
            const std::string path = Dir.Path(
                std::string(kind == std::string("vram") ? "game/data/" : "game/") + "map " + kind + ".bin");
            const std::vector<std::uint8_t> bytes = Bytes(size, seed++);
            // Write takes a name relative to the temporary folder, so the root and the separator
            // after it are cut off the full path.
            Dir.Write(path.substr(Dir.Root().size() + 1), bytes);
            Binaries.push_back({kind, path, size});
            // Kept in the order of Binaries, which is also the order of the segments in the linker
            // layout: 40000, 40 and 17 bytes.
            All.insert(All.end(), bytes.begin(), bytes.end());
        }
    }
};

// Upper and lower case endings count alike, and only the last ending matters, so a.inc.txt has no
// language.
TEST(IncludeFile, LanguageComesFromTheEnding) {
    const std::pair<const char*, std::optional<TSourceLanguage>> cases[] = {
        {"a.inc", TSourceLanguage::Ca65}, {"a.S", TSourceLanguage::Ca65}, {"d/a.asm", TSourceLanguage::Wla},
        {"a.H", TSourceLanguage::C},      {"a.c", std::nullopt},          {"a", std::nullopt},
        {"a.inc.txt", std::nullopt}};
    for (const auto& [name, language] : cases)
        EXPECT_EQ(IncludeLanguage(name), language) << name;
}

// Folder and ending are dropped, even when the folder has a dot in it. Each byte that is not
// allowed becomes an underscore, so the two UTF-8 bytes of the accented letter give two. A stem
// that starts with a digit or an underscore gets m7_ in front, which is why _local ends up with
// two underscores in a row.
TEST(IncludeFile, SymbolIsTheStemMadeSafe) {
    const std::pair<const char*, const char*> cases[] = {{"track.inc", "track"},
                                                         {"dir.x/My Track-2.h", "My_Track_2"},
                                                         {"3d.s", "m7_3d"},
                                                         {"_local.asm", "m7__local"},
                                                         {"caf\xC3\xA9.inc", "caf__"}};
    for (const auto& [name, symbol] : cases)
        EXPECT_EQ(SourceSymbol(name), symbol) << name;
}

// The result is relative to the folder of the first path, and "." and ".." steps are resolved
// before comparing: /g/inc/../x.inc counts as lying in /g.
TEST(IncludeFile, NamesBinariesFromItsOwnFolder) {
    const char* cases[][3] = {{"/g/inc/x.inc", "/g/inc/v.bin", "v.bin"},
                              {"/g/inc/x.inc", "/g/data/v.bin", "../data/v.bin"},
                              {"/g/x.inc", "/g/data/sub/v.bin", "data/sub/v.bin"},
                              {"/g/inc/../x.inc", "/g/./v.bin", "v.bin"}};
    for (const auto& c : cases)
        EXPECT_EQ(PathFromInclude(c[0], c[1]), c[2]) << c[0] << " " << c[1];
}

// The real ca65 assembles a program that includes the file (with its folder as the binary include
// folder) and ld65 links it, each segment where the layout puts it: the VRAM image's halves, then the
// other binaries, each under its label, then the constants.
TEST(IncludeFile, Ca65IncludeAssemblesToTheBinaries) {
    if (!ToolOnPath("ca65") || !ToolOnPath("ld65")) GTEST_SKIP() << "cc65 is not installed (scripts/setup)";
    TWrittenData data;
    // The space becomes an underscore, so the labels begin with level_one and the segments with
    // LEVEL_ONE.
    const std::string include = data.Dir.Path("game/include/level one.inc");
    WriteIncludeFile(include, data.Binaries, 321);
    // The constants and labels leave no bytes of their own in the output, so the program stores
    // them as words behind the binaries, where they can be compared.
    const std::string wrapper =
        ".include \"level one.inc\"\n"
        ".code\n"
        ".word level_one_tile_count, level_one_vram_size, level_one_tilemap_size\n"
        ".word level_one_palette_size\n"
        ".word level_one_vram_lo, level_one_vram_hi, level_one_tilemap, level_one_palette\n";
    data.Dir.Write("main.s", Bytes(wrapper));
    // With the memory area starting at 0, a label's address equals its offset in the output file.
    // Segments are placed in the order listed, and fill = no ends the file after the last byte
    // instead of padding it to 64 KiB.
    data.Dir.Write("flat.cfg", Bytes("MEMORY { ROM: start = $0, size = $10000, file = %O, fill = no; }\n"
                                     "SEGMENTS { LEVEL_ONE_VRAM_LO: load = ROM, type = ro;\n"
                                     "           LEVEL_ONE_VRAM_HI: load = ROM, type = ro;\n"
                                     "           LEVEL_ONE_DATA: load = ROM, type = ro;\n"
                                     "           CODE: load = ROM, type = ro; }\n"));
    const std::string folder = data.Dir.Path("game/include");
    // The source is in the root and the include file two folders below. One option lets ca65 find
    // the include file, the other makes the paths of the binaries count from the include file's
    // folder.
    const TToolRun assembled = RunTool({"ca65", "-I", folder, "--bin-include-dir", folder, "-o",
                                        data.Dir.Path("main.o"), data.Dir.Path("main.s")});
    ASSERT_EQ(assembled.ExitCode, 0) << assembled.Output;
    const TToolRun linked = RunTool(
        {"ld65", "-C", data.Dir.Path("flat.cfg"), "-o", data.Dir.Path("main.bin"), data.Dir.Path("main.o")});
    ASSERT_EQ(linked.ExitCode, 0) << linked.Output;

    std::vector<std::uint8_t> expected = data.All;
    // First the tile count and the three sizes, then the addresses: the halves at 0 and 32768, the
    // tilemap at 40000 and the palette at 40000 + 40.
    for (unsigned word : {321u, 40000u, 40u, 17u, 0u, 32768u, 40000u, 40040u}) {
        // The 6502 family stores words low byte first: 40000 is 0x9C40 and is written as 0x40,
        // 0x9C.
        expected.push_back(static_cast<std::uint8_t>(word & 0xFF));
        expected.push_back(static_cast<std::uint8_t>(word >> 8));
    }
    EXPECT_EQ(data.Dir.Read("main.bin"), expected);
}

// The C header declares arrays of the binaries' sizes: a program that defines them with those sizes
// (as the game's build links them in) compiles, includes the header twice, and reads the constants.
TEST(IncludeFile, CHeaderCompilesAgainstTheLinkedBytes) {
    if (!ToolOnPath("cc")) GTEST_SKIP() << "no C compiler on the PATH";
    TWrittenData data;
    WriteIncludeFile(data.Dir.Path("game/include/level.h"), data.Binaries, 70);
    // A definition whose size differs from the declaration in the header does not compile, so the
    // array sizes are checked by the compiler. The program returns 0 when all its comparisons
    // hold.
    const std::string program =
        "#include \"level.h\"\n#include \"level.h\"\n"
        "const unsigned char level_vram[40000] = {1};\n"
        "const unsigned char level_tilemap[40] = {2};\n"
        "const unsigned char level_palette[17] = {3};\n"
        "int main(void) {\n"
        "    return !(LEVEL_TILE_COUNT == 70 && LEVEL_VRAM_SIZE == 40000 &&\n"
        "             LEVEL_TILEMAP_SIZE == 40 && LEVEL_PALETTE_SIZE == 17 &&\n"
        "             sizeof level_palette == LEVEL_PALETTE_SIZE && level_tilemap[0] == 2);\n"
        "}\n";
    data.Dir.Write("main.c", Bytes(program));
    // With -Werror a mere warning about the header fails the test too.
    const TToolRun compiled =
        RunTool({"cc", "-std=c99", "-Wall", "-Wextra", "-pedantic", "-Werror", "-I",
                 data.Dir.Path("game/include"), "-o", data.Dir.Path("main"), data.Dir.Path("main.c")});
    ASSERT_EQ(compiled.ExitCode, 0) << compiled.Output;
    EXPECT_EQ(RunTool({data.Dir.Path("main")}).ExitCode, 0);
    // The header compiles without the binaries, so the path it mentions can only be checked in its
    // text.
    const std::string text =
        IncludeFileText(data.Dir.Path("game/include/level.h"), TSourceLanguage::C, data.Binaries, 70);
    EXPECT_NE(text.find("\"../data/map vram.bin\""), std::string::npos) << text;
}

// WLA-DX is not packaged here: its text is read as the assembler would, sections and all.
TEST(IncludeFile, WlaIncludeNamesEachBinaryUnderItsLabel) {
    TWrittenData data;
    const std::string text =
        IncludeFileText(data.Dir.Path("game/level.asm"), TSourceLanguage::Wla, data.Binaries, 5);
    std::istringstream lines(text);
    std::vector<std::string> labels, files, defines, sections;
    for (std::string line; std::getline(lines, line);) {
        // Dropping empty lines here also keeps the later line.back() valid.
        if (line.empty() || line[0] == ';') continue;
        // rfind with position 0 can match only at the start of the line, so this is a prefix test.
        // The lengths cut off below are those of the prefixes: 8 for ".DEFINE " and 12 for the
        // indented ".INCBIN ". A line that fits no pattern fails the test, so new kinds of output
        // have to be added here.
        if (line.rfind(".SECTION ", 0) == 0 || line == ".ENDS")
            sections.push_back(line);
        else if (line.rfind(".DEFINE ", 0) == 0)
            defines.push_back(line.substr(8));
        else if (line.back() == ':')
            labels.push_back(line.substr(0, line.size() - 1));
        else if (line.rfind("    .INCBIN ", 0) == 0)
            files.push_back(line.substr(12));
        else
            ADD_FAILURE() << "unexpected line: " << line;
    }
    EXPECT_EQ(labels,
              (std::vector<std::string>{"level_vram_lo", "level_vram_hi", "level_tilemap", "level_palette"}));
    // The image is read in two pieces from the same file, 32768 bytes and then the remaining 7232,
    // which add up to 40000. The palette and tilemap are read whole and need no range.
    EXPECT_EQ(files, (std::vector<std::string>{"\"data/map vram.bin\" READ 32768",
                                               "\"data/map vram.bin\" SKIP 32768 READ 7232",
                                               "\"map tilemap.bin\"", "\"map palette.bin\""}));
    // Each half has a section of its own, while the tilemap and palette share LEVEL_DATA.
    EXPECT_EQ(sections,
              (std::vector<std::string>{".SECTION \"LEVEL_VRAM_LO\"", ".ENDS", ".SECTION \"LEVEL_VRAM_HI\"",
                                        ".ENDS", ".SECTION \"LEVEL_DATA\"", ".ENDS"}));
    EXPECT_EQ(defines, (std::vector<std::string>{"level_tile_count 5", "level_vram_size 40000",
                                                 "level_tilemap_size 40", "level_palette_size 17"}));
}

// The two LZ4 blocks and the palette as --compress lz4 names them: each block with its size and the
// size it decompresses to.
struct TCompressedData {
    TTempDir Dir;
    std::vector<TIncludedBinary> Binaries;
    std::vector<std::uint8_t> Palette, Map, Tiles;

    // The byte vectors are filled before the body runs, because Binaries is built from their sizes
    // there. Write returns the path of the file it made. The bytes are a plain pattern and not
    // real LZ4 data, which is enough as nothing here unpacks them; the fourth value is the
    // decompressed size, which the palette does not have.
    TCompressedData() : Palette(Bytes(512, 3)), Map(Bytes(2377, 5)), Tiles(Bytes(3643, 9)) {
        Binaries = {{"palette", Dir.Write("level.pal", Palette), Palette.size()},
                    {"map_lz4", Dir.Write("level.map.lz4", Map), Map.size(), 16384},
                    {"tiles_lz4", Dir.Write("level.tiles.lz4", Tiles), Tiles.size(), 16384}};
    }
};

// Each block is in a segment of its own, so that a layout can give each a bank: linked flat in the
// order palette, tiles, map, the bytes follow that order, and the constants hold both sizes.
TEST(IncludeFile, Ca65IncludeGivesEachBlockASegment) {
    if (!ToolOnPath("ca65") || !ToolOnPath("ld65")) GTEST_SKIP() << "cc65 is not installed (scripts/setup)";
    TCompressedData data;
    WriteIncludeFile(data.Dir.Path("level.inc"), data.Binaries, 193);
    // No decompressed size is asked for the palette. The last three words are the labels in the
    // order of the layout, so that their addresses rise.
    data.Dir.Write("main.s", Bytes(".include \"level.inc\"\n.code\n"
                                   ".word level_map_lz4_size, level_map_lz4_decompressed_size\n"
                                   ".word level_tiles_lz4_size, level_tiles_lz4_decompressed_size\n"
                                   ".word level_palette, level_tiles_lz4, level_map_lz4\n"));
    // Tiles come before the map here although Binaries lists the map first; this works only if
    // each block has its own segment.
    data.Dir.Write("flat.cfg", Bytes("MEMORY { ROM: start = $0, size = $10000, file = %O, fill = no; }\n"
                                     "SEGMENTS { LEVEL_DATA: load = ROM, type = ro;\n"
                                     "           LEVEL_TILES_LZ4: load = ROM, type = ro;\n"
                                     "           LEVEL_MAP_LZ4: load = ROM, type = ro;\n"
                                     "           CODE: load = ROM, type = ro; }\n"));
    const TToolRun assembled = RunTool({"ca65", "-I", data.Dir.Root(), "--bin-include-dir", data.Dir.Root(),
                                        "-o", data.Dir.Path("main.o"), data.Dir.Path("main.s")});
    ASSERT_EQ(assembled.ExitCode, 0) << assembled.Output;
    const TToolRun linked = RunTool(
        {"ld65", "-C", data.Dir.Path("flat.cfg"), "-o", data.Dir.Path("main.bin"), data.Dir.Path("main.o")});
    ASSERT_EQ(linked.ExitCode, 0) << linked.Output;
    std::vector<std::uint8_t> expected = data.Palette;
    expected.insert(expected.end(), data.Tiles.begin(), data.Tiles.end());
    expected.insert(expected.end(), data.Map.begin(), data.Map.end());
    // The sizes come first, then the addresses: the palette at 0, the tiles after its 512 bytes,
    // and the map after the tiles at 512 + 3643 = 4155.
    for (unsigned word : {2377u, 16384u, 3643u, 16384u, 0u, 512u, 512u + 3643u}) {
        expected.push_back(static_cast<std::uint8_t>(word & 0xFF));
        expected.push_back(static_cast<std::uint8_t>(word >> 8));
    }
    EXPECT_EQ(data.Dir.Read("main.bin"), expected);
}

TEST(IncludeFile, CHeaderDeclaresEachBlockAsAnArray) {
    if (!ToolOnPath("cc")) GTEST_SKIP() << "no C compiler on the PATH";
    TCompressedData data;
    WriteIncludeFile(data.Dir.Path("level.h"), data.Binaries, 193);
    // The arrays are defined with the compressed sizes, since those are the bytes the program
    // would hold; 16384 appears only as a constant.
    data.Dir.Write("main.c",
                   Bytes("#include \"level.h\"\n"
                         "const unsigned char level_map_lz4[2377] = {1};\n"
                         "const unsigned char level_tiles_lz4[3643] = {2};\n"
                         "const unsigned char level_palette[512] = {3};\n"
                         "int main(void) {\n"
                         "    return !(LEVEL_MAP_LZ4_SIZE == 2377 && LEVEL_TILES_LZ4_SIZE == 3643 &&\n"
                         "             LEVEL_MAP_LZ4_DECOMPRESSED_SIZE == 16384 &&\n"
                         "             LEVEL_TILES_LZ4_DECOMPRESSED_SIZE == 16384 &&\n"
                         "             sizeof level_tiles_lz4 == LEVEL_TILES_LZ4_SIZE);\n"
                         "}\n"));
    const TToolRun compiled =
        RunTool({"cc", "-std=c99", "-Wall", "-Wextra", "-pedantic", "-Werror", "-I", data.Dir.Root(), "-o",
                 data.Dir.Path("main"), data.Dir.Path("main.c")});
    ASSERT_EQ(compiled.ExitCode, 0) << compiled.Output;
    EXPECT_EQ(RunTool({data.Dir.Path("main")}).ExitCode, 0);
}

TEST(IncludeFile, WlaIncludeGivesEachBlockASection) {
    TCompressedData data;
    // The text is built without writing the include file.
    const std::string text =
        IncludeFileText(data.Dir.Path("level.asm"), TSourceLanguage::Wla, data.Binaries, 7);
    std::vector<std::string> sections, defines;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // Labels and .INCBIN lines are passed over here; the search at the end covers them for one
        // block.
        if (line.rfind(".SECTION ", 0) == 0 || line == ".ENDS") sections.push_back(line);
        if (line.rfind(".DEFINE ", 0) == 0) defines.push_back(line.substr(8));
    }
    // The sections follow the order of Binaries, with the palette in the shared data section.
    EXPECT_EQ(sections,
              (std::vector<std::string>{".SECTION \"LEVEL_DATA\"", ".ENDS", ".SECTION \"LEVEL_MAP_LZ4\"",
                                        ".ENDS", ".SECTION \"LEVEL_TILES_LZ4\"", ".ENDS"}));
    // Each block has its decompressed size directly after its stored size, and the palette has
    // just one size.
    EXPECT_EQ(defines, (std::vector<std::string>{
                           "level_tile_count 7", "level_palette_size 512", "level_map_lz4_size 2377",
                           "level_map_lz4_decompressed_size 16384", "level_tiles_lz4_size 3643",
                           "level_tiles_lz4_decompressed_size 16384"}));
    // A block is included whole, without SKIP or READ, since it is not split into halves.
    EXPECT_NE(text.find("level_tiles_lz4:\n    .INCBIN \"level.tiles.lz4\"\n"), std::string::npos) << text;
}

// The assemblers take no escapes in strings: a name they could not read back is refused, never
// written half-quoted.
TEST(IncludeFile, NameTheAssemblersCannotQuoteIsRefused) {
    // Quotes, backslashes and control characters, DEL among them, are refused. Spaces and UTF-8
    // letters are accepted.
    const std::pair<const char*, bool> cases[] = {{"data/map vram.bin", true}, {"a\"b.bin", false},
                                                  {"a\\b.bin", false},         {"a\nb.bin", false},
                                                  {"\x7F.bin", false},         {"caf\xC3\xA9.bin", true}};
    for (const auto& [name, includable] : cases)
        EXPECT_EQ(IsIncludableName(name), includable) << name;
    TTempDir dir;
    // The binary itself is never created: the name alone decides. The rule holds for a C header
    // too, although it comes from the assemblers.
    const TIncludedBinary quoted[] = {{"vram", dir.Path("say \"hi\".bin"), 4}};
    EXPECT_THROW(WriteIncludeFile(dir.Path("level.h"), quoted, 1), TError);
    // The name must be checked before the output is opened, or an empty level.h would be left
    // behind.
    EXPECT_TRUE(dir.Names().empty());
}

TEST(IncludeFile, UnknownEndingIsRefusedAndNothingWritten) {
    TTempDir dir;
    // The list of binaries is empty, so the ending is the only thing that can be refused here.
    EXPECT_THROW(WriteIncludeFile(dir.Path("level.txt"), {}, 0), TError);
    EXPECT_TRUE(dir.Names().empty());
}

} // namespace
