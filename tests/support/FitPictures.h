#pragma once

// Generated true-colour pictures for fitting tests and benchmarks: each kind stands for art that
// users bring (a photograph, a painted ground texture, pixel art), drawn from a fixed seed so that
// every run sees the same pixels.

#include "RgbaPicture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

enum class TFitPictureKind { Photo, Noise, Painted, PixelArt, Gradient, GridArt };

struct TFitPictureRecipe {
    const char* Name;
    TFitPictureKind Kind;
    int Width;
    int Height;
    std::uint32_t Seed;
    // GridArt only: the side of the art's blocks, and where the first whole block starts.
    int Grid = 0;
    int ShiftX = 0, ShiftY = 0;
};

inline const std::vector<TFitPictureRecipe>& FitPictureSet() {
    static const std::vector<TFitPictureRecipe> set = {
        {"photo", TFitPictureKind::Photo, 1024, 1024, 1},
        {"photo_small", TFitPictureKind::Photo, 640, 480, 2},
        {"noise", TFitPictureKind::Noise, 1024, 1024, 3},
        {"painted_grass", TFitPictureKind::Painted, 1024, 1024, 4},
        {"painted_stone", TFitPictureKind::Painted, 1024, 1024, 5},
        {"pixel_art", TFitPictureKind::PixelArt, 1024, 1024, 6},
        {"gradient", TFitPictureKind::Gradient, 1024, 1024, 7},
        {"grid16", TFitPictureKind::GridArt, 1024, 1024, 8, 16, 0, 0},
        {"grid16_shifted", TFitPictureKind::GridArt, 1024, 1024, 9, 16, 3, 5},
        {"grid32_shifted", TFitPictureKind::GridArt, 1024, 1024, 10, 32, 4, 4},
    };
    return set;
}

namespace fit_pictures {

// A uniform number in [0, 1) from 24 bits of the generator, the same on every library.
inline float Uniform(std::mt19937& random) {
    return float(random() >> 8) / float(1 << 24);
}

// Smooth value noise: a grid of random values, interpolated with a smooth step.
class TValueNoise {
  public:
    TValueNoise(std::mt19937& random, int cells) : Cells_(cells), Values_((cells + 1) * (cells + 1)) {
        for (float& v : Values_)
            v = Uniform(random);
    }
    float At(float x, float y) const { // x, y in [0, 1]
        const float gx = x * Cells_, gy = y * Cells_;
        const int ix = std::min(int(gx), Cells_ - 1), iy = std::min(int(gy), Cells_ - 1);
        const float fx = Smooth(gx - ix), fy = Smooth(gy - iy);
        const auto v = [&](int a, int b) { return Values_[(iy + b) * (Cells_ + 1) + ix + a]; };
        return (v(0, 0) * (1 - fx) + v(1, 0) * fx) * (1 - fy) + (v(0, 1) * (1 - fx) + v(1, 1) * fx) * fy;
    }

  private:
    static float Smooth(float t) { return t * t * (3 - 2 * t); }
    int Cells_;
    std::vector<float> Values_;
};

inline std::uint8_t Byte(float v) {
    return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0l, 255l));
}

} // namespace fit_pictures

inline TRgbaPicture MakeFitPicture(const TFitPictureRecipe& recipe) {
    using namespace fit_pictures;
    std::mt19937 random(recipe.Seed);
    TRgbaPicture picture;
    picture.Width = picture.SourceWidth = recipe.Width;
    picture.Height = picture.SourceHeight = recipe.Height;
    picture.Pixels.assign(std::size_t(recipe.Width) * recipe.Height * 4, 255);
    const auto put = [&](int x, int y, float r, float g, float b) {
        std::uint8_t* p = &picture.Pixels[(std::size_t(y) * recipe.Width + x) * 4];
        p[0] = Byte(r), p[1] = Byte(g), p[2] = Byte(b);
    };
    switch (recipe.Kind) {
    case TFitPictureKind::Photo: {
        // A sky-to-ground landscape: broad shading, features at several scales and sensor grain.
        std::vector<TValueNoise> octaves;
        for (int cells : {3, 7, 17, 41, 97})
            octaves.emplace_back(random, cells);
        TValueNoise hue(random, 5);
        for (int y = 0; y < recipe.Height; ++y)
            for (int x = 0; x < recipe.Width; ++x) {
                const float u = float(x) / recipe.Width, v = float(y) / recipe.Height;
                float detail = 0, amplitude = 1;
                for (const TValueNoise& octave : octaves) {
                    detail += amplitude * (octave.At(u, v) - 0.5f);
                    amplitude *= 0.55f;
                }
                const float h = hue.At(u, v);
                const float grain = (Uniform(random) - 0.5f) * 10;
                const float light = 150 + 120 * detail;
                put(x, y, light * (0.7f + 0.5f * h) + grain, light * (0.9f - 0.2f * v) + grain,
                    light * (1.2f - 0.6f * v - 0.3f * h) + grain);
            }
        break;
    }
    case TFitPictureKind::Noise:
        // Colour blobs under heavy noise: the hardest case, where no two cells are alike.
        {
            TValueNoise red(random, 13), green(random, 11), blue(random, 17);
            for (int y = 0; y < recipe.Height; ++y)
                for (int x = 0; x < recipe.Width; ++x) {
                    const float u = float(x) / recipe.Width, v = float(y) / recipe.Height;
                    put(x, y, 255 * red.At(u, v) + (Uniform(random) - 0.5f) * 60,
                        255 * green.At(u, v) + (Uniform(random) - 0.5f) * 60,
                        255 * blue.At(u, v) + (Uniform(random) - 0.5f) * 60);
                }
        }
        break;
    case TFitPictureKind::Painted: {
        // A ground texture: earthy base colours, brush strokes along a flowing direction.
        const bool grass = recipe.Seed % 2 == 0;
        const std::array<float, 3> dark =
            grass ? std::array<float, 3>{40, 70, 25} : std::array<float, 3>{70, 65, 60};
        const std::array<float, 3> light =
            grass ? std::array<float, 3>{120, 170, 60} : std::array<float, 3>{170, 160, 140};
        TValueNoise flow(random, 6), patches(random, 23), fine(random, 180);
        for (int y = 0; y < recipe.Height; ++y)
            for (int x = 0; x < recipe.Width; ++x) {
                const float u = float(x) / recipe.Width, v = float(y) / recipe.Height;
                const float angle = flow.At(u, v) * 6.28f;
                const float stroke =
                    0.5f + 0.5f * std::sin((x * std::cos(angle) + y * std::sin(angle)) * 0.35f);
                const float t = std::clamp(
                    0.45f * patches.At(u, v) + 0.35f * stroke + 0.3f * fine.At(u, v) - 0.05f, 0.0f, 1.0f);
                put(x, y, dark[0] + (light[0] - dark[0]) * t, dark[1] + (light[1] - dark[1]) * t,
                    dark[2] + (light[2] - dark[2]) * t);
            }
        break;
    }
    case TFitPictureKind::PixelArt: {
        // A tile map: 24 colours, 640 hand-made-looking 8 x 8 blocks placed with repetition.
        std::array<std::array<float, 3>, 24> colours;
        for (auto& c : colours)
            c = {float(random() % 32 * 8), float(random() % 32 * 8), float(random() % 32 * 8)};
        std::vector<std::array<std::uint8_t, 64>> blocks(640);
        for (auto& block : blocks) {
            const int base = random() % 24, accent = random() % 24;
            for (int p = 0; p < 64; ++p)
                block[p] = static_cast<std::uint8_t>(random() % 5 == 0 ? accent : base);
        }
        std::vector<int> placed(128 * 128);
        for (int& b : placed)
            b = int(random() % 4 == 0 ? random() % 640 : random() % 64);
        for (int y = 0; y < recipe.Height; ++y)
            for (int x = 0; x < recipe.Width; ++x) {
                const auto& c = colours[blocks[placed[(y / 8) * 128 + x / 8]][(y % 8) * 8 + x % 8]];
                put(x, y, c[0], c[1], c[2]);
            }
        break;
    }
    case TFitPictureKind::GridArt: {
        // Art drawn on a grid coarser than the cells: 16 colours, hand-made blocks of Grid x Grid
        // pixels (as many as make 384 distinct cells on the grid) (a ground colour, a few strokes and an
        // outline), the grid starting at (ShiftX, ShiftY) in the picture.
        const int grid = std::max(recipe.Grid, 8);
        std::array<std::array<float, 3>, 16> colours;
        for (auto& c : colours)
            c = {float(random() % 32 * 8), float(random() % 32 * 8), float(random() % 32 * 8)};
        const int kinds = std::max(8, 24576 / (grid * grid));
        std::vector<std::vector<std::uint8_t>> blocks(kinds,
                                                      std::vector<std::uint8_t>(std::size_t(grid) * grid));
        for (auto& block : blocks) {
            const int ground = random() % 16, stroke = random() % 16, outline = random() % 16;
            std::fill(block.begin(), block.end(), static_cast<std::uint8_t>(ground));
            for (int s = 0; s < 4; ++s) {
                const int x0 = random() % grid, y0 = random() % grid, length = 2 + random() % (grid / 2);
                const bool across = random() % 2 == 0;
                for (int k = 0; k < length; ++k) {
                    const int x = across ? (x0 + k) % grid : x0, y = across ? y0 : (y0 + k) % grid;
                    block[std::size_t(y) * grid + x] = static_cast<std::uint8_t>(stroke);
                }
            }
            for (int k = 0; k < grid; ++k) {
                block[k] = static_cast<std::uint8_t>(outline);
                block[std::size_t(k) * grid] = static_cast<std::uint8_t>(outline);
            }
        }
        const int across = recipe.Width / grid + 2, down = recipe.Height / grid + 2;
        std::vector<int> placed(std::size_t(across) * down);
        for (int& b : placed)
            b = int(random() % kinds);
        for (int y = 0; y < recipe.Height; ++y)
            for (int x = 0; x < recipe.Width; ++x) {
                // Blocks counted from one before the shifted grid's start, so that the margin is art too.
                const int gx = x - recipe.ShiftX + grid, gy = y - recipe.ShiftY + grid;
                const auto& block = blocks[placed[std::size_t(gy / grid) * across + gx / grid]];
                const auto& c = colours[block[std::size_t(gy % grid) * grid + gx % grid]];
                put(x, y, c[0], c[1], c[2]);
            }
        break;
    }
    case TFitPictureKind::Gradient:
        for (int y = 0; y < recipe.Height; ++y)
            for (int x = 0; x < recipe.Width; ++x) {
                const float u = float(x) / recipe.Width, v = float(y) / recipe.Height;
                put(x, y, 255 * u, 255 * v, 255 * (1 - u) * (1 - v) + 40 * std::sin(u * 20));
            }
        break;
    }
    return picture;
}
