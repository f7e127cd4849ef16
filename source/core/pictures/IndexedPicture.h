#pragma once

#include <array>
#include <cstdint>
#include <vector>

// One colour of a colour table, in the byte order of a BMP colour-table entry.
struct TColorEntry {
    std::uint8_t Blue = 0;
    std::uint8_t Green = 0;
    std::uint8_t Red = 0;
    std::uint8_t Reserved = 0;

    friend bool operator==(const TColorEntry&, const TColorEntry&) = default;
};
static_assert(sizeof(TColorEntry) == 4);

using TPalette = std::array<TColorEntry, 256>;

// An 8-bit picture: one colour index per pixel, rows top first, plus a 256-entry colour table.
// The window shows such pictures through an indexed image that shares the pixel memory, so a new
// colour table recolours them without touching a pixel.
class TIndexedPicture {
public:
    int Width() const noexcept { return Width_; }
    int Height() const noexcept { return Height_; }

    // Makes the picture width x height with every pixel index 0. Keeps the colour table.
    void SetSize(int width, int height) {
        Width_ = width;
        Height_ = height;
        Pixels_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    }

    std::uint8_t* Row(int y) noexcept { return Pixels_.data() + static_cast<std::size_t>(y) * Width_; }
    const std::uint8_t* Row(int y) const noexcept {
        return Pixels_.data() + static_cast<std::size_t>(y) * Width_;
    }
    std::uint8_t* Data() noexcept { return Pixels_.data(); }
    const std::uint8_t* Data() const noexcept { return Pixels_.data(); }
    std::size_t ByteCount() const noexcept { return Pixels_.size(); }

    TPalette ColorTable{};

private:
    int Width_ = 0;
    int Height_ = 0;
    std::vector<std::uint8_t> Pixels_;
};
