/*
 * Checks reading and writing of the VRAM, tilemap and palette files through the workspace's own
 * operations, on real files in a temporary folder. A table of sizes and member pointers lets the
 * same test bodies run for all three kinds. Reads start from a workspace with distinct contents
 * and are compared with a copy taken before, so a change to a field the file does not cover also
 * shows. The later tests follow data across formats and through a write and a read, including the
 * tiles made by a picture import.
 */
#include "BmpBuilder.h"
#include "Error.h"
#include "Mode7Formats.h"
#include "TempDir.h"
#include "UMode7Data.h"
#include "Workspace.h"

#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// One of the three file kinds, driven through the workspace's own operations.
struct TFileKind {
    const char* Name;
    // The exact length a write produces and the least a read accepts. ExpectedAfterRead also tells
    // the kinds apart by it, so the sizes must stay different.
    std::size_t Size;
    // Pointers to members, so a test calls them on its own workspace as (data.*kind.Read)(path).
    TLoadResult (TMode7Data::*Read)(const std::string&);
    void (TMode7Data::*Write)(const std::string&) const;
};

const TFileKind Kinds[] = {
    {"VRAM", 65536, &TMode7Data::ReadVRAMFile, &TMode7Data::WriteVRAMFile},
    {"tilemap", 16384, &TMode7Data::ReadTilemapFile, &TMode7Data::WriteTilemapFile},
    {"palette", 512, &TMode7Data::ReadPaletteFile, &TMode7Data::WritePaletteFile},
};

// i * 37 alone would repeat every 256 bytes; adding i >> 8 shifts each block by one, so byte 0 is
// 0 and byte 256 is 1. Data taken from the wrong block therefore differs. The seed moves the whole
// pattern.
std::vector<std::uint8_t> Pattern(std::size_t size, unsigned seed = 0) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 37 + (i >> 8) + seed);
    return bytes;
}

// What reading the first Size bytes of Pattern into a workspace must change, built from the
// pure decoders so that a read that misplaces bytes or reads the tail shows.
TMode7Data ExpectedAfterRead(const TFileKind& kind, const TMode7Data& before,
                             const std::vector<std::uint8_t>& file) {
    // Starting from the old contents keeps the fields that the file does not touch in the
    // comparison.
    TMode7Data expected = before;
    if (kind.Size == 65536)
        DecodeVRAM(std::span(file).first<32768>(), expected.Tilemap, expected.Tiles);
    else if (kind.Size == 16384)
        std::copy_n(file.begin(), 16384, expected.Tilemap.begin());
    else
        DecodePalette(std::span(file).first<512>(), expected.Palette);
    return expected;
}

class DataFileSize : public ::testing::TestWithParam<std::tuple<TFileKind, int>> {};

TEST_P(DataFileSize, ShorterIsRefusedUntouchedAndLongerReadsOnlyTheHead) {
    const auto& [kind, delta] = GetParam();
    TTempDir dir;
    // With delta -1 the sum is taken in unsigned arithmetic and wraps round to Size - 1, the
    // longest file that must be refused.
    const std::vector<std::uint8_t> file = Pattern(kind.Size + delta);
    const std::string path = dir.Write("data.bin", file);

    TMode7Data data;
    // Without distinct contents a refused read that still cleared a field could go unnoticed.
    FillDistinct(data);
    const TMode7Data before = data;
    const TLoadResult result = (data.*kind.Read)(path);

    if (delta < 0) {
        EXPECT_EQ(result, TLoadResult::FileTooSmall);
        EXPECT_STREQ(RefusalText(result), "file too small");
        EXPECT_TRUE(SameWorkspace(data, before));
    } else {
        EXPECT_EQ(result, TLoadResult::Done);
        // TileCount and the map picture stay as they were: only the file's own fields change.
        EXPECT_TRUE(SameWorkspace(data, ExpectedAfterRead(kind, before, file)));
    }
}

// Three kinds times three lengths make nine tests, with names such as VRAM_OneShort.
INSTANTIATE_TEST_SUITE_P(AtTheBoundary, DataFileSize,
                         ::testing::Combine(::testing::ValuesIn(Kinds), ::testing::Values(-1, 0, 1)),
                         [](const auto& info) {
                             const int delta = std::get<1>(info.param);
                             return std::string(std::get<0>(info.param).Name) + (delta < 0    ? "_OneShort"
                                                                                 : delta == 0 ? "_Exact"
                                                                                              : "_OneLonger");
                         });

TEST(DataFiles, EmptyFileIsRefused) {
    TTempDir dir;
    // An existing file of zero bytes is a refusal, with a result to return; only a file that
    // cannot be opened throws.
    const std::string path = dir.Write("empty.bin", {});
    for (const auto& kind : Kinds) {
        TMode7Data data;
        FillDistinct(data);
        const TMode7Data before = data;
        EXPECT_EQ((data.*kind.Read)(path), TLoadResult::FileTooSmall) << kind.Name;
        EXPECT_TRUE(SameWorkspace(data, before)) << kind.Name;
    }
}

TEST(DataFiles, AVeryLongFileCostsOnlyItsHead) {
    // A sparse file of 4 GiB: reading it whole would take seconds and gigabytes.
    TTempDir dir;
    const std::string path = dir.Write("huge.bin", Pattern(65536, 3));
    // The suffix matters: 4 << 30 does not fit a 32-bit int. Growing a file with truncate adds
    // bytes that read as zero, behind the 65536 written before.
    ASSERT_EQ(::truncate(path.c_str(), 4LL << 30), 0);
    TMode7Data data;
    EXPECT_EQ(data.ReadVRAMFile(path), TLoadResult::Done);
    // Tilemap bytes sit at even offsets, so entry 1 comes from byte 2: 2 * 37 + 3 = 77.
    EXPECT_EQ(data.Tilemap[1], Pattern(65536, 3)[2]);
}

TEST(DataFiles, MissingFileOrFolderThrowsTheOpenErrorAndChangesNothing) {
    TTempDir dir;
    for (const auto& kind : Kinds) {
        // The folder's own path stands for something that exists but cannot be read as a file; it
        // must give the same error as a missing one.
        for (const std::string& path : {dir.Path("missing.bin"), dir.Root()}) {
            TMode7Data data;
            FillDistinct(data);
            const TMode7Data before = data;
            try {
                (data.*kind.Read)(path);
                ADD_FAILURE() << kind.Name << " read of " << path << " did not throw";
            } catch (const TError& error) {
                // rfind with start 0 can match only at the front, so this tests a prefix and
                // leaves the system's reason after it open.
                EXPECT_EQ(std::string(error.what()).rfind("Cannot open file \"" + path + "\". ", 0), 0u)
                    << error.what();
                EXPECT_STREQ(error.Kind().c_str(), ErrorKind::FileOpen);
            }
            EXPECT_TRUE(SameWorkspace(data, before)) << kind.Name;
        }
    }
}

TEST(DataFiles, VRAMImageReadAsTilemapGivesItsFirstBytes) {
    TTempDir dir;
    TMode7Data source;
    FillDistinct(source);
    const std::string path = dir.Path("image.vram");
    source.WriteVRAMFile(path);

    TMode7Data data;
    ASSERT_EQ(data.ReadTilemapFile(path), TLoadResult::Done);
    EXPECT_EQ(data.Tilemap[0], source.Tilemap[0]);
    // The image alternates tilemap and tile bytes, and a tilemap read takes them as they come.
    // Byte 1 is therefore the first tile byte, and byte 16383, being odd, is tile byte (16383 - 1)
    // / 2 = 8191.
    EXPECT_EQ(data.Tilemap[1], source.Tiles[0]);
    EXPECT_EQ(data.Tilemap[16383], source.Tiles[8191]);
}

TEST(DataFiles, WrittenFilesHoldExactlyTheEncodedBytes) {
    TTempDir dir;
    TMode7Data data;
    FillDistinct(data);
    const TMode7Data before = data;
    data.WriteVRAMFile(dir.Path("v"));
    data.WriteTilemapFile(dir.Path("t"));
    data.WritePaletteFile(dir.Path("p"));
    EXPECT_EQ(dir.Read("v"), EncodeVRAM(data.Tilemap, data.Tiles));
    EXPECT_EQ(dir.Read("t"), std::vector<std::uint8_t>(data.Tilemap.begin(), data.Tilemap.end()));
    EXPECT_EQ(dir.Read("p"), EncodePalette(data.Palette));
    EXPECT_TRUE(SameWorkspace(data, before));
}

TEST(DataFiles, WritingOverALongerFileLeavesExactlyTheFormatsSize) {
    TTempDir dir;
    TMode7Data data;
    for (const auto& kind : Kinds) {
        // 100000 bytes is longer than the largest format, so a write that did not shorten the file
        // would leave a tail.
        const std::string path = dir.Write(kind.Name, Pattern(100000));
        (data.*kind.Write)(path);
        EXPECT_EQ(dir.Read(path).size(), kind.Size) << kind.Name;
    }
    EXPECT_EQ(dir.Names().size(), std::size(Kinds)); // no temporary files left behind
}

TEST(DataFiles, ReadingAVRAMImageAndWritingItAgainKeepsItsFirstHalf) {
    TTempDir dir;
    const std::vector<std::uint8_t> original = Pattern(65536, 9);
    const std::string in = dir.Write("in.vram", original);
    TMode7Data data;
    ASSERT_EQ(data.ReadVRAMFile(in), TLoadResult::Done);
    data.WriteVRAMFile(dir.Path("out.vram"));
    const std::vector<std::uint8_t> written = dir.Read("out.vram");
    ASSERT_EQ(written.size(), 65536u);
    // The workspace keeps only the first 32768 bytes of an image; the second half of the original
    // is lost on reading and comes out as zeros.
    EXPECT_TRUE(std::equal(original.begin(), original.begin() + 32768, written.begin()));
    EXPECT_TRUE(std::all_of(written.begin() + 32768, written.end(), [](std::uint8_t b) { return b == 0; }));
}

TEST(DataFiles, PaletteReadBackFromItsOwnFileIsStable) {
    TTempDir dir;
    TMode7Data data;
    data.Palette[200] = {255, 255, 255, 0};
    data.WritePaletteFile(dir.Path("p"));
    const std::vector<std::uint8_t> first = dir.Read("p");
    // Each channel keeps its top five bits: 255 becomes 31, and three of them fill 0x7FFF, stored
    // low byte first. Two bytes per colour put entry 200 at offset 400.
    EXPECT_EQ(first[400], 0xFF);
    EXPECT_EQ(first[401], 0x7F);
    TMode7Data other;
    ASSERT_EQ(other.ReadPaletteFile(dir.Path("p")), TLoadResult::Done);
    // 31 is widened to 31 * 8 = 248, which shortens to 31 again, so the second file equals the
    // first.
    EXPECT_EQ(other.Palette[200], (TColorEntry{248, 248, 248, 0}));
    other.WritePaletteFile(dir.Path("q"));
    EXPECT_EQ(dir.Read("q"), first);
}

TEST(DataFiles, VRAMImageAfterAnImportHoldsZeroTilesPastTheTileCount) {
    // Ten cells of ten colours; cell k has colour k in its top-left pixel and black elsewhere.
    TBmpFile bmp;
    bmp.Width = 80;
    bmp.Height = 8;
    bmp.ColorCount = 10;
    // k * 20 gives ten different reds, the largest being 180, which still fits a byte.
    for (int k = 0; k < 10; ++k)
        bmp.Colors.push_back(BmpColor(static_cast<std::uint8_t>(k * 20), 0, 0));
    bmp.Pixels.assign(80 * 8, 0);
    for (int k = 0; k < 10; ++k)
        bmp.Pixels[static_cast<std::size_t>(k) * 8] = static_cast<std::uint8_t>(k);
    TMode7Data data;
    ASSERT_EQ(data.ImportPictureFromBytes(BuildBmp(bmp)), TLoadResult::Done);
    ASSERT_EQ(data.TileCount, 10);

    TTempDir dir;
    data.WriteVRAMFile(dir.Path("v"));
    const std::vector<std::uint8_t> image = dir.Read("v");
    ASSERT_EQ(image.size(), 65536u);
    EXPECT_EQ(image[2 * 64 * 9 + 1], 9); // tile 9, top-left pixel
    // Tile bytes sit at odd offsets, 64 to a tile, so ten tiles end at offset 1279 and the
    // eleventh would start at 2 * 640 + 1 = 1281. Steps of 2 skip the tilemap bytes between them.
    for (std::size_t offset = 1281; offset < 32768; offset += 2)
        ASSERT_EQ(image[offset], 0) << offset;
}

} // namespace
