/*
 * Checks that JPEG files are decoded to RGBA, turned by their EXIF orientation, cut to the size of
 * the map and refused with a clear message when damaged or too costly. Most pictures are made of
 * six flat colour blocks, so a test needs to look only at the middle of a block and may allow for
 * coding loss. The helpers describe a file in a TJpegFile, BuildJpeg encodes it, and some tests
 * then patch or cut the bytes before handing them to ReadJpegRgba. Refusals are caught with
 * CaughtError and compared by kind or message.
 */
#include "CaughtError.h"
#include "Error.h"
#include "JpegBuilder.h"
#include "JpegReader.h"

#include <array>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using TColour = std::array<int, 3>;

// Six flat blocks of 8 x 8 pixels, three wide and two high, named as in a reader's sketch:
//   A B C
//   D E F
constexpr std::array<TColour, 6> Blocks = {{
    {200, 30, 30},  // A
    {30, 200, 30},  // B
    {30, 30, 200},  // C
    {220, 220, 40}, // D
    {40, 220, 220}, // E
    {220, 40, 220}, // F
}};

// Writes the samples interleaved, row by row from the top: three per pixel for RGB, one for grey,
// four for CMYK. The grey picture takes the green channel of each block, which the kind test
// relies on for its expected colour.
std::vector<std::uint8_t> BlockSamples(TJpegFile::TKind kind) {
    std::vector<std::uint8_t> samples;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x) {
            // The row of blocks counts for three: the pixel x = 17, y = 9 falls into 1 * 3 + 2 =
            // 5, block F.
            const TColour& c = Blocks[std::size_t(y / 8 * 3 + x / 8)];
            if (kind == TJpegFile::TKind::Rgb) {
                samples.insert(samples.end(), {std::uint8_t(c[0]), std::uint8_t(c[1]), std::uint8_t(c[2])});
            } else if (kind == TJpegFile::TKind::Grey) {
                samples.push_back(std::uint8_t(c[1]));
            } else {
                // Inverted CMYK without black: each channel is what is left of red, green, blue.
                samples.insert(samples.end(),
                               {std::uint8_t(c[0]), std::uint8_t(c[1]), std::uint8_t(c[2]), 255});
            }
        }
    return samples;
}

TJpegFile BlockJpeg(TJpegFile::TKind kind = TJpegFile::TKind::Rgb) {
    TJpegFile jpeg;
    jpeg.Width = 24;
    jpeg.Height = 16;
    jpeg.Kind = kind;
    jpeg.Samples = BlockSamples(kind);
    return jpeg;
}

// The colour of the shown picture's block at column bx, row by (the middle pixel of the block).
TColour ShownBlock(const TRgbaPicture& picture, int bx, int by) {
    // The offset 4 picks a pixel well inside the block, away from its edges, where coding smears
    // neighbouring colours. For block 1, 1 of a picture 24 wide this is (12 * 24 + 12) * 4 = byte
    // 1200.
    const std::size_t at = (std::size_t(by * 8 + 4) * picture.Width + bx * 8 + 4) * 4;
    return {picture.Pixels[at], picture.Pixels[at + 1], picture.Pixels[at + 2]};
}

// JPEG is lossy, so each channel may be off by up to 4. Any two of the six block colours lie more
// than 100 apart in some channel, so a shown colour can match one block at most.
bool Near(const TColour& a, const TColour& b) {
    for (int c = 0; c < 3; ++c)
        if (std::abs(a[c] - b[c]) > 4) return false;
    return true;
}

struct TKindCase {
    const char* Name;
    TJpegFile File;
    // Set when the file stores only the green values, so that red, green and blue are all expected
    // to show them.
    bool Grey;
};

void PrintTo(const TKindCase& c, std::ostream* out) {
    *out << c.Name;
}

// Each case changes a fresh copy of the block picture, except for the combined one, which starts
// from the progressive file and adds arithmetic coding.
std::vector<TKindCase> KindCases() {
    std::vector<TKindCase> cases;
    cases.push_back({"baseline", BlockJpeg(), false});
    TJpegFile progressive = BlockJpeg();
    progressive.Progressive = true;
    cases.push_back({"progressive", progressive, false});
    TJpegFile arithmetic = BlockJpeg();
    arithmetic.Arithmetic = true;
    cases.push_back({"arithmetic-coded", arithmetic, false});
    TJpegFile both = progressive;
    both.Arithmetic = true;
    cases.push_back({"progressive and arithmetic-coded", both, false});
    TJpegFile subsampled = BlockJpeg();
    // With chroma halved in both directions, one 8 x 8 chroma block covers 16 x 16 pixels and so
    // spans several of the flat blocks. It is no longer flat itself, which makes this the case
    // with the most coding loss.
    subsampled.FullChroma = false;
    subsampled.Quality = 95;
    cases.push_back({"4:2:0 as cameras write", subsampled, false});
    cases.push_back({"greyscale", BlockJpeg(TJpegFile::TKind::Grey), true});
    cases.push_back({"CMYK", BlockJpeg(TJpegFile::TKind::Cmyk), false});
    return cases;
}

class JpegReaderKinds : public testing::TestWithParam<TKindCase> {};

TEST_P(JpegReaderKinds, GiveTheColoursOfEachBlock) {
    const TKindCase& c = GetParam();
    const TRgbaPicture picture = ReadJpegRgba(BuildJpeg(c.File));
    ASSERT_EQ(picture.Width, 24);
    ASSERT_EQ(picture.Height, 16);
    EXPECT_EQ(picture.SourceWidth, 24);
    EXPECT_EQ(picture.SourceHeight, 16);
    ASSERT_EQ(picture.Pixels.size(), 24u * 16 * 4);
    for (int b = 0; b < 6; ++b) {
        const TColour& stored = Blocks[std::size_t(b)];
        const TColour expected = c.Grey ? TColour{stored[1], stored[1], stored[1]} : stored;
        const TColour shown = ShownBlock(picture, b % 3, b / 3);
        EXPECT_TRUE(Near(shown, expected))
            << "block " << b << ": " << shown[0] << ", " << shown[1] << ", " << shown[2];
    }
    // Starts at the fourth byte of the first pixel and steps by a whole pixel. JPEG has no
    // transparency, so each one must be opaque.
    for (std::size_t at = 3; at < picture.Pixels.size(); at += 4)
        ASSERT_EQ(picture.Pixels[at], 255) << "alpha at pixel " << at / 4;
}

INSTANTIATE_TEST_SUITE_P(Files, JpegReaderKinds, testing::ValuesIn(KindCases()), [](const auto& info) {
    // GoogleTest accepts only letters, digits and underscores in a test name, so the rest is
    // dropped: "4:2:0 as cameras write" becomes "420ascameraswrite". Names must still differ after
    // that.
    std::string name;
    for (const char* p = info.param.Name; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
    return name;
});

struct TTurnCase {
    int Orientation;
    int Width, Height;  // shown
    const char* Blocks; // the shown blocks, rows top first
};

class JpegReaderOrientation : public testing::TestWithParam<TTurnCase> {};

// As a photo viewer shows the picture whose EXIF block gives the orientation.
TEST_P(JpegReaderOrientation, TurnsThePictureAsShown) {
    TJpegFile jpeg = BlockJpeg();
    jpeg.Orientation = GetParam().Orientation;
    const TRgbaPicture picture = ReadJpegRgba(BuildJpeg(jpeg));
    ASSERT_EQ(picture.Width, GetParam().Width);
    ASSERT_EQ(picture.Height, GetParam().Height);
    // The source size is given as shown too: the quarter turns 5 to 8 report 16 x 24 for a stored
    // picture of 24 x 16.
    EXPECT_EQ(picture.SourceWidth, GetParam().Width);
    EXPECT_EQ(picture.SourceHeight, GetParam().Height);
    // Spells out the shown blocks as letters with a slash between rows. A block that matches no
    // colour adds no letter, so the string comes out too short and the comparison fails.
    std::string shown;
    for (int by = 0; by < picture.Height / 8; ++by) {
        for (int bx = 0; bx < picture.Width / 8; ++bx)
            for (int b = 0; b < 6; ++b)
                if (Near(ShownBlock(picture, bx, by), Blocks[std::size_t(b)])) shown += char('A' + b);
        if (by + 1 < picture.Height / 8) shown += '/';
    }
    EXPECT_EQ(shown, GetParam().Blocks);
}

// Orientation 6 turns the picture clockwise: the stored left column, read from the bottom, becomes
// the top row, hence "DA" first. The value 0x4711 is no known orientation and leaves the picture
// as stored.
INSTANTIATE_TEST_SUITE_P(Exif, JpegReaderOrientation,
                         testing::Values(TTurnCase{1, 24, 16, "ABC/DEF"}, TTurnCase{2, 24, 16, "CBA/FED"},
                                         TTurnCase{3, 24, 16, "FED/CBA"}, TTurnCase{4, 24, 16, "DEF/ABC"},
                                         TTurnCase{5, 16, 24, "AD/BE/CF"}, TTurnCase{6, 16, 24, "DA/EB/FC"},
                                         TTurnCase{7, 16, 24, "FC/EB/DA"}, TTurnCase{8, 16, 24, "CF/BE/AD"},
                                         TTurnCase{0x4711, 24, 16, "ABC/DEF"}),
                         [](const auto& info) {
                             return "Orientation" + std::to_string(info.param.Orientation);
                         });

TEST(JpegExifOrientation, ReadsBothByteOrdersAndIgnoresWhatItCannotRead) {
    // Both blocks share one layout: six bytes of "Exif" and zeros, the byte order at 6, the
    // directory offset at 10, the entry count at 14, and the entry at 16 with tag, type, count and
    // value. The edits below aim at these positions. An orientation that cannot be read counts as
    // 1, not turned.
    std::array<std::uint8_t, 32> little = jpeg_builder::ExifBlock(6);
    EXPECT_EQ(JpegExifOrientation(little), 6);
    // The same block big-endian.
    const std::vector<std::uint8_t> big = {'E',  'x',  'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1,
                                           0x01, 0x12, 0,   3,   0, 0, 0,   1,   0, 8,  0, 0, 0, 0, 0, 0};
    EXPECT_EQ(JpegExifOrientation(big), 8);
    // A directory beyond the block, an entry cut off, a tag of another type, no EXIF at all.
    std::array<std::uint8_t, 32> far = little;
    // The low byte of the directory offset. It counts from the byte order mark at 6, so the
    // directory would start at byte 206 of a block of 32.
    far[10] = 200;
    EXPECT_EQ(JpegExifOrientation(far), 1);
    // The entry takes bytes 16 to 27, so 20 bytes keep its tag and type but lose its value.
    EXPECT_EQ(JpegExifOrientation(std::span(little.data(), 20)), 1);
    std::array<std::uint8_t, 32> asLong = little;
    // The type field: 3 is a 16-bit number, 4 a 32-bit one, and only the former is taken for an
    // orientation.
    asLong[18] = 4;
    EXPECT_EQ(JpegExifOrientation(asLong), 1);
    std::array<std::uint8_t, 32> many = little;
    many[14] = 0xFF, many[15] = 0xFF; // 65535 entries claimed, one there
    EXPECT_EQ(JpegExifOrientation(many), 6);
    // Shorter than the six byte prefix, so the reader must check the length before it compares
    // anything.
    EXPECT_EQ(JpegExifOrientation(std::span(little.data(), 4)), 1);
}

// A photograph larger than the map: only the top-left part of the turned picture is kept.
TEST(JpegReader, KeepsTheTopLeftOfTheShownPicture) {
    TJpegFile jpeg;
    jpeg.Width = 1100;
    jpeg.Height = 1040;
    jpeg.Kind = TJpegFile::TKind::Grey;
    // The values mark where a pixel was stored: 250 in the columns right of 1023, 120 in the rows
    // below 1023, and 10 in the rest.
    jpeg.Samples.resize(std::size_t(jpeg.Width) * jpeg.Height);
    for (int y = 0; y < jpeg.Height; ++y)
        for (int x = 0; x < jpeg.Width; ++x)
            jpeg.Samples[std::size_t(y) * jpeg.Width + x] = x >= 1024 ? 250 : y >= 1024 ? 120 : 10;
    for (const int orientation : {1, 6}) {
        SCOPED_TRACE(orientation);
        jpeg.Orientation = orientation;
        const TRgbaPicture picture = ReadJpegRgba(BuildJpeg(jpeg));
        EXPECT_EQ(picture.Width, 1024);
        EXPECT_EQ(picture.Height, 1024);
        EXPECT_EQ(picture.SourceWidth, orientation == 1 ? 1100 : 1040);
        EXPECT_EQ(picture.SourceHeight, orientation == 1 ? 1040 : 1100);
        // Shown turned right: the stored bottom rows (120) are the shown left columns.
        const int topLeft = picture.Pixels[(2 * 1024 + 2) * 4];
        const int bottomRight = picture.Pixels[(1021 * 1024 + 1021) * 4];
        EXPECT_NEAR(topLeft, orientation == 1 ? 10 : 120, 4);
        EXPECT_NEAR(bottomRight, 10, 4);
    }
}

// A noisy picture, so that every part of the file is needed for its pixels.
std::vector<std::uint8_t> NoisyJpeg(bool progressive) {
    TJpegFile jpeg;
    jpeg.Width = 48;
    jpeg.Height = 40;
    jpeg.Progressive = progressive;
    jpeg.Samples.resize(std::size_t(jpeg.Width) * jpeg.Height * 3);
    // The fixed start value gives the same file on each run, so a failing cut can be repeated. The
    // top byte is taken because the low bits of such a generator repeat after a few steps.
    std::uint32_t seed = 12345;
    for (std::uint8_t& s : jpeg.Samples) {
        seed = seed * 1103515245u + 12345u;
        s = static_cast<std::uint8_t>(seed >> 24);
    }
    return BuildJpeg(jpeg);
}

TEST(JpegReader, RefusesAFileCutShortAtAnyPoint) {
    for (const bool progressive : {false, true}) {
        const std::vector<std::uint8_t> whole = NoisyJpeg(progressive);
        // The whole file has to decode first, otherwise the errors below would not prove that the
        // cut caused them.
        ASSERT_NO_THROW(ReadJpegRgba(whole));
        // Up to the last bytes of the scan data: the end of image marker alone is not needed.
        for (std::size_t cut = 0; cut + 8 < whole.size(); cut += 5) {
            SCOPED_TRACE(std::to_string(cut) + (progressive ? " progressive" : " baseline"));
            const auto error = CaughtError([&] { ReadJpegRgba(std::span(whole.data(), cut)); });
            ASSERT_TRUE(error.has_value());
            EXPECT_EQ(error->Kind(), ErrorKind::InvalidGraphic);
            EXPECT_EQ(std::string(error->what()).rfind("JPEG picture ", 0), 0u) << error->what();
        }
    }
}

// The claimed size goes into the frame header of an otherwise ordinary 24 x 16 file, and Message
// is the whole text of the error, not just its start.
struct THugeCase {
    const char* Name;
    bool Progressive;
    int Orientation;
    int Width, Height;
    const char* Message;
};

class JpegReaderHuge : public testing::TestWithParam<THugeCase> {};

// A small file that claims a huge picture is answered at once, before its rows are decoded.
TEST_P(JpegReaderHuge, IsRefusedWithTheReason) {
    TJpegFile jpeg = BlockJpeg();
    jpeg.Progressive = GetParam().Progressive;
    jpeg.Orientation = GetParam().Orientation;
    // The size is patched after encoding, so the scan data still holds only the six small blocks.
    const std::vector<std::uint8_t> file =
        jpeg_builder::WithFrameSize(BuildJpeg(jpeg), GetParam().Width, GetParam().Height);
    const auto error = CaughtError([&] { ReadJpegRgba(file); });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->Kind(), ErrorKind::InvalidGraphic);
    EXPECT_EQ(std::string(error->what()), GetParam().Message);
}

// The orientation decides which baseline message appears. Upright, the kept rows are the first
// ones stored, and reading simply runs out of data. Turned by 6, the shown left columns are the
// last stored rows, so all 65,500 would have to be decoded. The progressive file is stopped by the
// memory for its coefficients instead, which have to be held until the last scan.
INSTANTIATE_TEST_SUITE_P(
    Sizes, JpegReaderHuge,
    testing::Values(
        // Only the kept rows are decoded, and the data runs out long before them.
        THugeCase{"BaselineTop", false, 1, 65500, 65500, "JPEG picture is cut short"},
        THugeCase{"BaselineTurned", false, 6, 65500, 65500,
                  "JPEG picture needs too much decoding: too many rows"},
        THugeCase{"Progressive", true, 1, 65500, 65500,
                  "JPEG picture is too large: its scans would keep more than 48 MiB of coefficients"},
        THugeCase{"Empty", false, 1, 0, 16,
                  "JPEG picture is not valid: Empty JPEG image (DNL not supported)"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(JpegReader, RefusesAFileOfEndlessScans) {
    const TJpegFile jpeg = jpeg_builder::RefinedGrey(2048, 2048);
    const std::vector<std::uint8_t> file = BuildJpeg(jpeg);
    ASSERT_NO_THROW(ReadJpegRgba(file)); // twelve scans of 64k blocks are affordable
    // Repeats scans of the file that has just been read without error, so the refusal comes from
    // their number and not from the picture's size or content.
    const auto error = CaughtError([&] { ReadJpegRgba(jpeg_builder::RepeatScans(file, 2, 8 << 20)); });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(std::string(error->what()), "JPEG picture needs too much decoding: too many scans");
}

TEST(JpegReader, IsJpegTakesTheStartOfImageAndAMarker) {
    const std::vector<std::uint8_t> file = BuildJpeg(BlockJpeg());
    EXPECT_TRUE(IsJpeg(file));
    // The two bytes of the start of image alone are not enough; the beginning of a marker has to
    // follow.
    EXPECT_FALSE(IsJpeg(std::span(file.data(), 2)));
    const std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G'};
    EXPECT_FALSE(IsJpeg(png));
    const auto error = CaughtError([&] { ReadJpegRgba(png); });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(std::string(error->what()), "JPEG picture is not valid: no start of image");
}

} // namespace
