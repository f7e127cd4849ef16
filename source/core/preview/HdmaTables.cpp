/*
 * Turns the per-line registers of one picture into the byte tables that HDMA channels read. The
 * leading run of hidden lines sets the layout of the matrix and TM tables alike, so they switch at
 * the same line. The size function must count exactly the bytes that the matrix table encoder
 * pushes, since callers place tables by it.
 */
#include "HdmaTables.h"

#include "Error.h"

#include <algorithm>

namespace {

// Rounds up: 176 lines give 302 / 127 = 2 blocks, and 0 lines give none.
int Blocks(int lines) {
    return (lines + HdmaHeader::MaxLines - 1) / HdmaHeader::MaxLines;
}

void PutWord(std::vector<std::uint8_t>& out, std::int16_t value) {
    const auto word = static_cast<std::uint16_t>(value);
    out.push_back(static_cast<std::uint8_t>(word & 0xFF));
    out.push_back(static_cast<std::uint8_t>(word >> 8));
}

} // namespace

// Counts only the leading run: a hidden line below a shown one is not counted, and with no shown
// line the result is 224.
int HiddenTopLines(const TMode7Lines& lines) {
    const auto first =
        std::find_if(lines.begin(), lines.end(), [](const TMode7Registers& r) { return r.Shown; });
    return static_cast<int>(first - lines.begin());
}

std::size_t HdmaTableSize(int hidden) {
    if (hidden < 0 || hidden > Mode7Screen::Height)
        throw TError(ErrorKind::Range, "hidden lines out of range");
    const int shown = Mode7Screen::Height - hidden;
    // With 48 hidden lines: 1 * 3 + 2 + 176 * 2 + 1 = 358 bytes.
    return static_cast<std::size_t>(Blocks(hidden) * 3 + Blocks(shown) + shown * 2 + 1);
}

std::vector<std::uint8_t> EncodeHdmaTable(const TMode7Lines& lines, std::int16_t TMode7Registers::*reg) {
    const int hidden = HiddenTopLines(lines);
    std::vector<std::uint8_t> out;
    out.reserve(HdmaTableSize(hidden));
    for (int line = 0; line < hidden; line += HdmaHeader::MaxLines) {
        const int count = std::min(HdmaHeader::MaxLines, hidden - line);
        out.push_back(static_cast<std::uint8_t>(count));
        PutWord(out, lines[line].*reg);
    }
    for (int line = hidden; line < Mode7Screen::Height; line += HdmaHeader::MaxLines) {
        const int count = std::min(HdmaHeader::MaxLines, Mode7Screen::Height - line);
        // 176 shown lines split into 127 and 49, with headers $FF and $B1.
        out.push_back(static_cast<std::uint8_t>(HdmaHeader::Repeat | count));
        for (int i = line; i < line + count; ++i)
            PutWord(out, lines[i].*reg);
    }
    out.push_back(HdmaHeader::End);
    return out;
}

std::vector<std::uint8_t> EncodeTmTable(int hidden) {
    if (hidden < 0 || hidden > Mode7Screen::Height)
        throw TError(ErrorKind::Range, "hidden lines out of range");
    std::vector<std::uint8_t> out;
    auto hold = [&out](int lines, std::uint8_t value) {
        for (int line = 0; line < lines; line += HdmaHeader::MaxLines) {
            out.push_back(static_cast<std::uint8_t>(std::min(HdmaHeader::MaxLines, lines - line)));
            out.push_back(value);
        }
    };
    // For 48 hidden lines the bytes are 30 10 7F 11 31 11 00; for 0 this call adds nothing.
    hold(hidden, TmValue::LayerHidden);
    hold(Mode7Screen::Height - hidden, TmValue::LayerShown);
    out.push_back(HdmaHeader::End);
    return out;
}

std::vector<std::uint8_t> EncodeHdmaMatrix(const TMode7Lines& lines) {
    std::vector<std::uint8_t> out;
    out.reserve(4 * HdmaTableSize(HiddenTopLines(lines)));
    for (auto reg : MatrixRegisters) {
        const std::vector<std::uint8_t> table = EncodeHdmaTable(lines, reg);
        out.insert(out.end(), table.begin(), table.end());
    }
    return out;
}
