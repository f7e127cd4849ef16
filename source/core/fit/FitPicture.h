#pragma once

#include "RgbaPicture.h"
#include "UMode7Data.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

enum class TDither { None, Ordered, Diffusion };

// Where the picture's top-left pixel lies on the map, 0..7 each way; the margin it leaves at the
// top and left is black, like the fill beyond the picture.
struct TMapOffset {
    int X = 0;
    int Y = 0;
    friend bool operator==(const TMapOffset&, const TMapOffset&) = default;
};

// How the picture is placed on the map: at the top-left, at a given offset, or at the offset of the
// 64 that gives the fewest distinct cells and then the best PSNR.
enum class TAlign { None, Fixed, Auto };

struct TFitOptions {
    int Colors = 256; // palette entries the result may use, 1..256
    int Tiles = 256;  // tiles the result may use, 1..256
    TDither Dither = TDither::None;
    TAlign Align = TAlign::None;
    TMapOffset Offset; // with TAlign::Fixed
    int Jobs = 0;      // threads to use; 0: one for each core. The result is the same.
};

// How close the result comes to the picture, over the picture's own area, in eight-bit RGB.
struct TFitQuality {
    bool Exact = false; // every pixel shown exactly in the picture's own colour
    double Psnr = 0;    // dB; infinite when no pixel differs
    // The mean OKLab distance between the picture's and the result's 32 x 32 block averages: how
    // far broad areas drift in hue and lightness, whatever the detail does. 0.01 is about the
    // smallest difference an eye notices side by side.
    double OklabDrift = 0;
    bool Aligned = false; // the fit was asked to align; Offset is where the picture lies
    TMapOffset Offset;
    double WorstCellRmse = 0;
    int ColorsUsed = 0;
    int TilesUsed = 0;
    // Mean squared error of each 8 x 8 cell of the map, rows top first (cells outside the picture
    // count only their covered pixels and are 0 when none is covered).
    std::vector<float> CellErrors;
};

struct TFitResult {
    // A whole workspace, built aside: the caller takes it over only once it is complete.
    std::unique_ptr<TMode7Data> Data;
    TFitQuality Quality;
};

// Thrown when Cancelled() turned true while fitting.
struct TFitCancelled {};

// Hooks for a caller that fits on another thread. Both may be empty.
struct TFitControl {
    std::function<void(int percent)> Progress;
    std::function<bool()> Cancelled;
};

// Fits a true-colour picture, laid at the top-left of the map (or where options align it) with the
// rest black, into the budgets of options. The same picture and options give the same bytes on every run.
TFitResult FitPicture(const TRgbaPicture& picture, const TFitOptions& options,
                      const TFitControl& control = {});

// A picture file read for a fit: its kept part in true colour and, for an 8-bit BMP that the
// picture import already takes whole within the budgets, the finished result (see FitPictureFile).
struct TFitInput {
    TRgbaPicture Picture;
    std::optional<TFitResult> Exact;
};

// Reads what FitPictureFile fits, so that the source can be let go before the fit itself: a stream
// held in memory need not stay through it. Throws as FitPictureFile.
TFitInput ReadFitInput(TByteSource& source, const TFitOptions& options);

// For a BMP that the picture import refuses: the depth of its run-length compressed indices (8 for
// RLE8, 4 for RLE4) when fitting reads it, so that the refusal can say what takes it; 0 for any
// other file. Throws fitting's own refusal when the compressed pixels are damaged.
int FittableRunLengthDepth(TByteSource& source);

// The finished result, or the picture fitted.
TFitResult FitPicture(TFitInput input, const TFitOptions& options, const TFitControl& control = {});

// Reads a PNG or BMP picture and fits it. An 8-bit BMP that already fits the budgets gives exactly
// what the picture import makes of it. Only what the kept part needs is read from the source.
// Throws TError for a file that cannot be read, "file too large" for a stream past its bound.
TFitResult FitPictureFile(TByteSource& source, const TFitOptions& options, const TFitControl& control = {});
TFitResult FitPictureFile(std::span<const std::uint8_t> bytes, const TFitOptions& options,
                          const TFitControl& control = {});
