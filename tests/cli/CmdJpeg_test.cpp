// JPEG pictures through the converter: fit and rom take them as they take a true-colour PNG, and
// convert refuses them with the line that names fit.

#include "CliRun.h"
#include "JpegBuilder.h"
#include "JpegReader.h"
#include "PngBuilder.h"
#include "RomImage.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <vector>

namespace {

// A picture of soft diagonal bands, so that the fit has shades to choose from.
TJpegFile Photo(TJpegFile::TKind kind = TJpegFile::TKind::Rgb) {
    TJpegFile jpeg;
    jpeg.Width = 40;
    jpeg.Height = 24;
    jpeg.Kind = kind;
    jpeg.Quality = 90;
    for (int y = 0; y < jpeg.Height; ++y)
        for (int x = 0; x < jpeg.Width; ++x)
            for (int c = 0; c < jpeg.Channels(); ++c)
                jpeg.Samples.push_back(static_cast<std::uint8_t>((x * 5 + y * 3 + c * 60) % 256));
    return jpeg;
}

// A JPEG variant to encode and the name its test gets.
struct TFitCase {
    const char* Name;
    TJpegFile File;
};

void PrintTo(const TFitCase& c, std::ostream* out) {
    *out << c.Name;
}

// A function rather than a plain list, because some variants need fields changed after Photo() has
// built them. Together they cover the coding, the channel layouts and the Exif orientation.
std::vector<TFitCase> FitCases() {
    std::vector<TFitCase> cases = {{"baseline", Photo()}};
    TJpegFile progressive = Photo();
    progressive.Progressive = true;
    progressive.Arithmetic = true;
    cases.push_back({"progressive_arithmetic", progressive});
    cases.push_back({"greyscale", Photo(TJpegFile::TKind::Grey)});
    cases.push_back({"cmyk", Photo(TJpegFile::TKind::Cmyk)});
    TJpegFile turned = Photo();
    // Exif orientation 6 asks for a quarter turn clockwise, which swaps the 40 x 24 sides when
    // applied.
    turned.Orientation = 6;
    cases.push_back({"exif_turned", turned});
    return cases;
}

class CmdFitJpeg : public testing::TestWithParam<TFitCase> {};

// The fit of a JPEG is the fit of its pixels as the reader gives them, written as a PNG.
TEST_P(CmdFitJpeg, FitsThePictureAsTheSamePixelsInAPng) {
    TTempDir dir;
    const std::vector<std::uint8_t> jpeg = BuildJpeg(GetParam().File);
    const std::string photo = dir.Write("photo.jpg", jpeg);
    // The expected side goes through the same JPEG reader, so the test compares what fit does
    // after decoding and does not judge the decoding itself.
    const std::string png = dir.Write("photo.png", EncodeRgbaPng(ReadJpegRgba(jpeg)));
    const TCliRun fromJpeg = RunCli({"fit", photo, "--out", dir.Path("jpeg.bmp")});
    ASSERT_EQ(fromJpeg.ExitCode, 0) << fromJpeg.Err;
    EXPECT_EQ(fromJpeg.Err, "");
    // The pattern requires a number in dB, so a fit reported as "exact" would fail.
    EXPECT_TRUE(std::regex_match(fromJpeg.Out, std::regex("tiles: \\d+ colours: \\d+ psnr: .+ dB\n")))
        << fromJpeg.Out;
    const TCliRun fromPng = RunCli({"fit", png, "--out", dir.Path("png.bmp")});
    ASSERT_EQ(fromPng.ExitCode, 0) << fromPng.Err;
    EXPECT_EQ(fromJpeg.Out, fromPng.Out);
    EXPECT_EQ(dir.Read("jpeg.bmp"), dir.Read("png.bmp"));
}

INSTANTIATE_TEST_SUITE_P(Kinds, CmdFitJpeg, testing::ValuesIn(FitCases()),
                         [](const auto& info) { return std::string(info.param.Name); });

// The cuts fall at the first three bytes, 100 bytes in, halfway, and 40 bytes before the end, so
// the data ends at different stages of reading. The file must be longer than 100 bytes for these
// ranges to be valid.
TEST(CmdFitJpeg, RefusesAFileCutShortWithTheReason) {
    TTempDir dir;
    const std::vector<std::uint8_t> whole = BuildJpeg(Photo());
    for (const std::size_t cut : {std::size_t{3}, std::size_t{100}, whole.size() / 2, whole.size() - 40}) {
        // Adds the cut length to failure messages, since every round uses the same file name.
        SCOPED_TRACE(cut);
        const std::string path =
            dir.Write("cut.jpg", std::vector<std::uint8_t>(whole.begin(), whole.begin() + cut));
        const TCliRun run = RunCli({"fit", path, "--out", dir.Path("fit.bmp")});
        EXPECT_EQ(run.ExitCode, 1);
        EXPECT_TRUE(std::regex_match(run.Err, std::regex("tarnwick-cli: .*cut\\.jpg: JPEG picture .+\n")))
            << run.Err;
        // The output path is the same in each round, so a file left by an earlier cut would be
        // noticed too.
        EXPECT_FALSE(std::filesystem::exists(dir.Path("fit.bmp")));
    }
}

// Only the size in the frame header is changed; the file itself stays small. It claims 65500 x
// 65500 = 4,290,250,000 pixels, about 17 GB as RGBA, so the refusal has to come from the header
// and not from trying to decode. Orientation 3 asks for a half turn, where the last row comes
// first.
TEST(CmdFitJpeg, RefusesAHugePictureAtOnce) {
    TTempDir dir;
    TJpegFile turned = Photo();
    turned.Orientation = 3;
    const std::string path =
        dir.Write("huge.jpg", jpeg_builder::WithFrameSize(BuildJpeg(turned), 65500, 65500));
    const TCliRun run = RunCli({"fit", path});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_EQ(run.Err, "tarnwick-cli: " + path + ": JPEG picture needs too much decoding: too many rows\n");
}

// The message must name fit as the way on, and the refusal must come before the VRAM file is
// created.
TEST(ConvertJpeg, PointsToFit) {
    TTempDir dir;
    const std::string path = dir.Write("photo.jpg", BuildJpeg(Photo()));
    const TCliRun run = RunCli({"convert", path, "--vram", dir.Path("vram.bin")});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_EQ(run.Err,
              "tarnwick-cli: " + path +
                  ": JPEG picture is not an indexed (palette) picture; \"tarnwick-cli fit\" takes it\n");
    EXPECT_FALSE(std::filesystem::exists(dir.Path("vram.bin")));
}

// Skipped when the console program that rom needs is not available. Otherwise rom must print the
// same summary as fit for the same picture.
TEST(RomJpeg, FitsThePictureAsFitDoes) {
    if (!RomProgramAvailable()) GTEST_SKIP() << RomProgramMissingText;
    TTempDir dir;
    const std::string path = dir.Write("photo.jpg", BuildJpeg(Photo()));
    const TCliRun rom = RunCli({"rom", path, "--out", dir.Path("game.sfc")});
    ASSERT_EQ(rom.ExitCode, 0) << rom.Err;
    const TCliRun fit = RunCli({"fit", path});
    EXPECT_EQ(rom.Out, fit.Out);
    // The image must be a whole number of 32 KiB blocks.
    EXPECT_EQ(dir.Read("game.sfc").size() % 0x8000, 0u);
}

} // namespace
