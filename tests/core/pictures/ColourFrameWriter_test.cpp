// A frame of 15-bit colours written as a true-colour file reads back as the same colours: the BMP
// and the PNG readers of the fit take them, each channel spread as the console shows it.

#include "BmpRgba.h"
#include "ColourFrameWriter.h"
#include "ConsoleColour.h"
#include "Error.h"
#include "PngReader.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// A 5 x 3 frame (its rows padded in a BMP) of distinct colours.
std::vector<std::uint16_t> Frame() {
    std::vector<std::uint16_t> colours;
    for (int i = 0; i < 15; ++i)
        colours.push_back(static_cast<std::uint16_t>((i * 2) | (31 - i) << 5 | (i * 7 % 32) << 10));
    return colours;
}

void ExpectColours(const TRgbaPicture& picture, const std::vector<std::uint16_t>& colours) {
    ASSERT_EQ(picture.Width, 5);
    ASSERT_EQ(picture.Height, 3);
    for (std::size_t i = 0; i < colours.size(); ++i) {
        EXPECT_EQ(picture.Pixels[4 * i], ConsoleColour::Shown(colours[i] & 31)) << i;
        EXPECT_EQ(picture.Pixels[4 * i + 1], ConsoleColour::Shown((colours[i] >> 5) & 31)) << i;
        EXPECT_EQ(picture.Pixels[4 * i + 2], ConsoleColour::Shown(colours[i] >> 10)) << i;
    }
}

TEST(ColourFrameWriter, BmpAndPngReadBackAsTheSameColours) {
    const std::vector<std::uint16_t> colours = Frame();
    const std::vector<std::uint8_t> bmp = EncodeColourFrame("frame.bmp", 5, 3, colours);
    EXPECT_EQ(bmp.at(28), 24); // bits per pixel
    ExpectColours(ReadBmpRgba(bmp), colours);
    const std::vector<std::uint8_t> png = EncodeColourFrame("frame.PNG", 5, 3, colours);
    EXPECT_EQ(png.at(25), 2); // colour type: true colour
    ExpectColours(ReadPngRgba(png), colours);
}

TEST(ColourFrameWriter, RefusesAFrameWithoutAColourForEveryPixel) {
    const std::vector<std::uint16_t> colours = Frame();
    EXPECT_THROW(EncodeColourFrame("frame.bmp", 5, 4, colours), TError);
    EXPECT_THROW(EncodeColourFrame("frame.png", -5, -3, colours), TError);
}

} // namespace
