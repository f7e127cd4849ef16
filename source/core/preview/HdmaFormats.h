#pragma once

#include "Mode7Camera.h"
#include "Mode7Renderer.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// How the matrix tables are written out.
enum class THdmaFormat : std::uint8_t {
    Raw,  // 224 words per register, A then B, C, D (EncodeMatrixTables)
    Hdma, // the tables an HDMA channel reads (EncodeHdmaMatrix)
    Ca65, // the Hdma bytes as ca65 source, with labels and the camera's register values
    Wla,  // the same for WLA-DX
    C,    // the same as a C source
};

// "raw", "hdma", "ca65", "wla" or "c"; nothing for any other name.
std::optional<THdmaFormat> HdmaFormatByName(std::string_view name);

// The lines of one camera, or of one camera turned to each heading of a full turn.
struct THdmaSet {
    std::vector<TMode7Lines> Lines; // one entry per heading, in the order of the headings
    bool ByHeading = false;         // a heading set: labels per heading and tables of offsets
    TScreenOver Over = TScreenOver::Wrap;
};

// The most headings a set holds: one per step of a byte-sized heading.
inline constexpr int MaxHeadings = 256;

// The camera's heading k of `headings` evenly spaced headings: k * 360 / headings degrees.
double HeadingAngle(int k, int headings);

// The set of `headings` cameras that differ from camera only in their heading (1 to MaxHeadings;
// TError of kind Range otherwise). The matrix of whole-pixel positions does not depend on the
// position, so one set serves all of them. Returns the lines and how many of them saturated.
THdmaSet HeadingSet(const TMode7Camera& camera, int headings, TScreenOver over, int& saturatedLines);

// A heading set is laid out in pieces of 32 KiB, a LoROM bank (two make a HiROM bank): a set that
// would cross a piece's end starts the next piece instead, and the gap is zero, so that no table
// crosses a bank, where an HDMA channel's address wraps.
inline constexpr std::size_t HeadingPieceBytes = 0x8000;

// Where each of `count` sets of `setSize` bytes starts in that layout (TError of kind Range for a set
// larger than a piece).
std::vector<std::size_t> HeadingSetOffsets(std::size_t setSize, std::size_t count);

// The M7SEL value that selects the screen-over mode (bits 7 and 6; no flips).
std::uint8_t M7SelValue(TScreenOver over);

// The set written in `format`. The symbols of the source formats begin with `symbol`
// (see SourceSymbol).
std::vector<std::uint8_t> EncodeHdmaSet(const THdmaSet& set, THdmaFormat format, const std::string& symbol);
