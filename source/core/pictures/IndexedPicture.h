#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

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
    TIndexedPicture() = default;
    TIndexedPicture(const TIndexedPicture& other) : ColorTable(other.ColorTable) { CopyPixels(other); }
    TIndexedPicture& operator=(const TIndexedPicture& other) {
        if (this != &other) {
            ColorTable = other.ColorTable;
            CopyPixels(other);
        }
        return *this;
    }
    TIndexedPicture(TIndexedPicture&& other) noexcept { *this = std::move(other); }
    TIndexedPicture& operator=(TIndexedPicture&& other) noexcept {
        ColorTable = other.ColorTable;
        Width_ = std::exchange(other.Width_, 0);
        Height_ = std::exchange(other.Height_, 0);
        Pixels_ = std::move(other.Pixels_);
        return *this;
    }

    int Width() const noexcept { return Width_; }
    int Height() const noexcept { return Height_; }

    // Makes the picture width x height with every pixel index 0. Keeps the colour table.
    // The zeros come from the allocator, so pages that are never drawn cost nothing.
    void SetSize(int width, int height) { Allocate(width, height, true); }

    // Makes the picture width x height with pixels of no defined value, for a caller that writes
    // every one of them before anything reads them. Keeps the colour table.
    void SetSizeForOverwrite(int width, int height) { Allocate(width, height, false); }

    std::uint8_t* Row(int y) noexcept { return Pixels_.get() + static_cast<std::size_t>(y) * Width_; }
    const std::uint8_t* Row(int y) const noexcept {
        return Pixels_.get() + static_cast<std::size_t>(y) * Width_;
    }
    std::uint8_t* Data() noexcept { return Pixels_.get(); }
    const std::uint8_t* Data() const noexcept { return Pixels_.get(); }
    std::size_t ByteCount() const noexcept {
        return static_cast<std::size_t>(Width_) * static_cast<std::size_t>(Height_);
    }

    TPalette ColorTable{};

  private:
    struct TFree {
        void operator()(std::uint8_t* pixels) const noexcept { std::free(pixels); }
    };

    void Allocate(int width, int height, bool zeroed);

    void CopyPixels(const TIndexedPicture& other) {
        Allocate(other.Width_, other.Height_, false);
        if (other.Pixels_) std::memcpy(Pixels_.get(), other.Pixels_.get(), ByteCount());
    }

    int Width_ = 0;
    int Height_ = 0;
    std::unique_ptr<std::uint8_t[], TFree> Pixels_;
};
