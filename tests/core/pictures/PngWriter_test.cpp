/*
 * Encodes pictures of random indices and colours and checks the result from outside: libspng, not
 * the project's own reader, decodes the PNG, and its header, palette and indices are compared with
 * the picture. The colours are expected as ConsoleChannel gives them, and that function has its
 * own test with fixed values. File names are tested last, first the decision between PNG and BMP,
 * then the bytes written to disk.
 */
#include "BmpWriter.h"
#include "PngWriter.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <spng.h>
#include <string>

namespace {

// A PNG read back with libspng: its header, palette and raw samples (the colour indices).
struct TDecodedPng {
    spng_ihdr Header{};
    spng_plte Palette{};
    std::vector<std::uint8_t> Samples;
};

// The checks are EXPECTs because an ASSERT cannot be used in a function that returns a value.
// After a failed call the zeroed header and palette are returned and the caller's comparisons fail
// too.
TDecodedPng DecodePng(const std::vector<std::uint8_t>& png) {
    std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> context(spng_ctx_new(0), spng_ctx_free);
    TDecodedPng decoded;
    EXPECT_EQ(spng_set_png_buffer(context.get(), png.data(), png.size()), 0);
    EXPECT_EQ(spng_get_ihdr(context.get(), &decoded.Header), 0);
    EXPECT_EQ(spng_get_plte(context.get(), &decoded.Palette), 0);
    std::size_t size = 0;
    // The raw format leaves the colour indices as they are instead of turning them into RGB.
    EXPECT_EQ(spng_decoded_image_size(context.get(), SPNG_FMT_RAW, &size), 0);
    decoded.Samples.resize(size);
    EXPECT_EQ(spng_decode_image(context.get(), decoded.Samples.data(), size, SPNG_FMT_RAW, 0), 0);
    return decoded;
}

// The seed is fixed, so each run sees the same picture.
TIndexedPicture NoisyPicture(int width, int height) {
    std::mt19937 random(5);
    TIndexedPicture picture;
    picture.SetSize(width, height);
    for (std::size_t i = 0; i < picture.ByteCount(); ++i)
        picture.Data()[i] = static_cast<std::uint8_t>(random());
    for (TColorEntry& entry : picture.ColorTable)
        entry = {static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()),
                 static_cast<std::uint8_t>(random()), 0};
    return picture;
}

// The console has 5 bits a channel; c * 8 + c / 4 spreads them over 0 to 255.
TEST(PngWriter, ConsoleChannelSpreadsFiveBitsOverTheByte) {
    // The low three bits are dropped first: 0x84 and 0x80 both give c = 16 and 16 * 8 + 16 / 4 =
    // 132, and 0xF0 gives c = 30 and 240 + 7 = 247.
    const std::pair<std::uint8_t, std::uint8_t> cases[] = {
        {0x00, 0}, {0x07, 0}, {0x08, 8}, {0x80, 132}, {0x84, 132}, {0xF0, 247}, {0xF8, 255}, {0xFF, 255}};
    for (const auto& [table, shown] : cases)
        EXPECT_EQ(ConsoleChannel(table), shown) << int{table};
}

TEST(PngWriter, WritesEveryIndexAndTheConsoleColoursOfThePalette) {
    const TIndexedPicture picture = NoisyPicture(37, 11); // odd sizes: no row padding to hide behind
    const TDecodedPng png = DecodePng(EncodePng8(picture));
    EXPECT_EQ(png.Header.width, 37u);
    EXPECT_EQ(png.Header.height, 11u);
    EXPECT_EQ(png.Header.bit_depth, 8);
    EXPECT_EQ(png.Header.color_type, SPNG_COLOR_TYPE_INDEXED);
    EXPECT_EQ(png.Samples, std::vector<std::uint8_t>(picture.Data(), picture.Data() + picture.ByteCount()));
    ASSERT_EQ(png.Palette.n_entries, 256u);
    for (int i = 0; i < 256; ++i) {
        const TColorEntry& entry = picture.ColorTable[i];
        EXPECT_EQ(png.Palette.entries[i].red, ConsoleChannel(entry.Red)) << i;
        EXPECT_EQ(png.Palette.entries[i].green, ConsoleChannel(entry.Green)) << i;
        EXPECT_EQ(png.Palette.entries[i].blue, ConsoleChannel(entry.Blue)) << i;
    }
}

TEST(PngWriter, NameEndingInPngChoosesPng) {
    // Only the last ending counts, in any case of letters, and the dot is part of it: ".png" is
    // accepted, "png" is not.
    const std::pair<const char*, bool> cases[] = {
        {"frame.png", true},  {"FRAME.PNG", true}, {"a/b.Png", true},    {".png", true},
        {"frame.bmp", false}, {"png", false},      {"x.png.bmp", false}, {"", false}};
    for (const auto& [name, png] : cases)
        EXPECT_EQ(IsPngFileName(name), png) << name;
}

TEST(PngWriter, PictureFileIsPngOrBmpByName) {
    TTempDir dir;
    const TIndexedPicture picture = NoisyPicture(16, 8);
    WritePictureFile(dir.Path("p.PNG"), picture);
    WritePictureFile(dir.Path("p.bmp"), picture);
    EXPECT_EQ(dir.Read("p.PNG"), EncodePng8(picture));
    EXPECT_EQ(dir.Read("p.bmp"), EncodeBmp8(picture));
}

} // namespace
