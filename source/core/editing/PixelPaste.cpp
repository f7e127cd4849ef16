/*
 * Turns a block of 15-bit colours into palette entries, tiles and cell numbers of the workspace,
 * recorded as one edit. PastePixels drives it in a fixed order: Placement finds which cells land
 * on the map, MapColours settles the palette, TBankPlan picks or makes a tile for each landed
 * cell, and only then are tiles and cells written. Each stage needs the one before: tiles are
 * built from final palette entries, and StampCells draws from tiles that must already be in the
 * bank. The plan works on a copy of the bank, so the difference from data.Tiles is what gets
 * recorded.
 */
#include "PixelPaste.h"

#include "TileBank.h"

#include <algorithm>
#include <bitset>
#include <cstring>
#include <limits>
#include <unordered_map>

namespace {

constexpr int Side = TMode7Data::CellSide;
constexpr int Cells = TMode7Data::MapCells;
constexpr int Slots = TMode7Data::TileSlots;
constexpr std::size_t TileBytes = TMode7Data::TileBytes;
constexpr std::size_t ColourWords = 1u << 15;

using TTile = std::array<std::uint8_t, TileBytes>;
using TWords = std::array<std::uint16_t, Slots>;

// Squared difference over the three five-bit channels, with no root taken because only the order
// matters. The largest value is 3 * 31 * 31 = 2883, between 0 and 0x7FFF.
int Distance(std::uint16_t a, std::uint16_t b) {
    const int red = (a & 31) - (b & 31);
    const int green = (a >> 5 & 31) - (b >> 5 & 31);
    const int blue = (a >> 10 & 31) - (b >> 10 & 31);
    return red * red + green * green + blue * blue;
}

std::string Count(int n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The block's cells that land on the map: for each block cell (row by row) its map cell, or -1.
std::vector<int> Placement(const TPixelBlock& block, int column, int row) {
    // Cells off the map keep the -1. A block four cells wide laid at column 126 lands its first
    // two cells on columns 126 and 127; in map row 2 the first gets 2 * 128 + 126 = 382.
    std::vector<int> placed(static_cast<std::size_t>(block.Columns) * static_cast<std::size_t>(block.Rows),
                            -1);
    for (int y = 0; y < block.Rows; ++y)
        for (int x = 0; x < block.Columns; ++x) {
            // Summed in 64 bits: a far-off origin must not overflow.
            const long long c = static_cast<long long>(column) + x;
            const long long r = static_cast<long long>(row) + y;
            if (c >= 0 && c < Cells && r >= 0 && r < Cells)
                placed[static_cast<std::size_t>(y * block.Columns + x)] = static_cast<int>(r * Cells + c);
        }
    return placed;
}

// Palette entries no pixel of the bank or of the map picture uses; lost cells keep their colours.
std::bitset<Slots> UsedEntries(const TMode7Data& data) {
    // A set bit means the entry is in use, so callers look for clear bits. The map picture is
    // scanned besides the bank because a lost cell shows pixels that no tile holds.
    std::bitset<Slots> used;
    for (const std::uint8_t index : data.Tiles)
        used.set(index);
    const std::uint8_t* pixel = data.MapPicture.Data();
    for (std::size_t i = 0; i < data.MapPicture.ByteCount() && !used.all(); ++i)
        used.set(pixel[i]);
    return used;
}

// Gives every colour of the placed cells a palette entry (adding colours to free entries in edit)
// and returns the entry of each colour word.
std::vector<std::int16_t> MapColours(TMode7Data& data, const TPixelBlock& block,
                                     const std::vector<int>& placed, TEdit& edit, TPasteReport& report) {
    std::vector<std::int16_t> entry(ColourWords, -1);
    const TWords words = PaletteWords(data.Palette);
    // Running down from the last entry lets the lowest one win when several entries hold the same
    // colour.
    for (int e = Slots - 1; e >= 0; --e)
        entry[words[static_cast<std::size_t>(e)]] = static_cast<std::int16_t>(e);

    // Colours with no entry of their own, with their pixel counts, in the order first met.
    std::vector<std::int32_t> pixels(ColourWords, 0);
    std::vector<std::uint16_t> wanted;
    std::bitset<Slots> taken = UsedEntries(data);
    for (int y = 0; y < block.Height(); ++y)
        for (int x = 0; x < block.Width(); ++x) {
            // Pixels of dropped cells are passed over so that they claim no entry. Pixel (17, 9)
            // belongs to block cell (2, 1).
            if (placed[static_cast<std::size_t>((y / Side) * block.Columns + x / Side)] < 0) continue;
            const std::uint16_t word = block.At(x, y) & 0x7FFF;
            if (entry[word] >= 0) {
                // An entry may hold the right colour while no pixel uses it yet. Marking it taken
                // stops a missing colour from overwriting it below, which is why the whole block
                // is scanned before any entry is handed out.
                taken.set(static_cast<std::size_t>(entry[word]));
                continue;
            }
            if (pixels[word]++ == 0) wanted.push_back(word);
        }
    // The sort must be stable: colours with equal pixel counts keep the order in which they were
    // first met.
    std::stable_sort(wanted.begin(), wanted.end(),
                     [&](std::uint16_t a, std::uint16_t b) { return pixels[a] > pixels[b]; });

    std::size_t next = 0;
    std::vector<std::uint16_t> left;
    for (const std::uint16_t word : wanted) {
        // Bits in taken are only ever set here, so next never has to go back.
        while (next < Slots && taken.test(next))
            ++next;
        if (next == Slots) {
            left.push_back(word);
            continue;
        }
        MergeEdit(edit, SetPaletteColour(data, static_cast<int>(next), word));
        entry[word] = static_cast<std::int16_t>(next);
        taken.set(next);
        ++report.NewColours;
    }
    // The palette is read again because the free entries now hold new colours, and a colour left
    // over may lie nearest to one of those.
    const TWords final = PaletteWords(data.Palette);
    for (const std::uint16_t word : left) {
        int best = 0;
        // The strict comparison keeps the lowest entry among equally near ones.
        for (int e = 1; e < Slots; ++e)
            if (Distance(word, final[static_cast<std::size_t>(e)]) <
                Distance(word, final[static_cast<std::size_t>(best)]))
                best = e;
        entry[word] = static_cast<std::int16_t>(best);
        ++report.NearestColours;
    }
    return entry;
}

using TCellWords = std::array<std::uint16_t, TileBytes>;

// The colours of block cell (x, y), row by row.
TCellWords CellWords(const TPixelBlock& block, int x, int y) {
    TCellWords words;
    for (int r = 0; r < Side; ++r) {
        // Start of pixel row r of the cell inside the whole block. With a block 32 pixels wide,
        // row 1 of cell (1, 0) starts at 1 * 32 + 8 = 40.
        const std::uint16_t* row =
            block.Colours.data() +
            static_cast<std::size_t>(y * Side + r) * static_cast<std::size_t>(block.Width()) +
            static_cast<std::size_t>(x * Side);
        for (int c = 0; c < Side; ++c)
            words[static_cast<std::size_t>(r * Side + c)] = row[c] & 0x7FFF;
    }
    return words;
}

// The length is passed explicitly, so zero bytes, which are ordinary palette indices, do not end
// the key.
std::string Key(const std::uint8_t* tile) {
    return {reinterpret_cast<const char*>(tile), TileBytes};
}

// The tiles being made: the bank as the paste fills it, with the first slot of every content.
class TBankPlan {
  public:
    explicit TBankPlan(const TMode7Data& data) : Tiles(data.Tiles) {
        const auto uses = TileUses(data);
        // Filled from the last slot down, so that First names the lowest slot of each content.
        for (int slot = Slots - 1; slot >= 0; --slot)
            First[Key(At(slot))] = slot;
        static constexpr TTile Clear{};
        // Clear slots first, then those that only hold pixels no cell shows.
        for (const bool clear : {true, false})
            for (int slot = 0; slot < Slots; ++slot)
                if (uses[static_cast<std::size_t>(slot)] == 0 &&
                    (std::memcmp(At(slot), Clear.data(), TileBytes) == 0) == clear)
                    Free.push_back(slot);
    }

    // The slot that holds tile, or -1.
    int Find(const TTile& tile) {
        const auto it = First.find(Key(tile.data()));
        if (it == First.end()) return -1;
        // The slot found may be one that no map cell uses, and so stand in Free. Keeping it stops
        // Add from overwriting a tile that a pasted cell now relies on.
        Kept.set(static_cast<std::size_t>(it->second));
        return it->second;
    }

    // Puts tile into the next free slot; -1 when none is left.
    int Add(const TTile& tile) {
        // Slots that Find handed out since the list was built are no longer free and are stepped
        // over.
        while (Next < Free.size() && Kept.test(static_cast<std::size_t>(Free[Next])))
            ++Next;
        if (Next == Free.size()) return -1;
        const int slot = Free[Next++];
        // The old content is saved before the copy because First may still point here for it. Find
        // must have failed for tile beforehand, so the new content is not yet in the bank.
        const std::string old = Key(At(slot));
        std::memcpy(At(slot), tile.data(), TileBytes);
        if (First[old] == slot) {
            First.erase(old);
            // Another slot may hold the old content too, and First moves on to the lowest such
            // slot. If slots 5 and 9 are both clear and 5 is taken, the clear tile is then found
            // at 9; without this, Find would return 5 with the wrong pixels.
            for (int other = 0; other < Slots; ++other)
                if (other != slot && Key(At(other)) == old) {
                    First[old] = other;
                    break;
                }
        }
        First[Key(tile.data())] = slot;
        Kept.set(static_cast<std::size_t>(slot));
        return slot;
    }

    // The tile whose colours lie nearest to the wanted ones.
    int Nearest(const TCellWords& wanted, const TWords& words) {
        int best = 0;
        long long bestDistance = std::numeric_limits<long long>::max();
        for (int slot = 0; slot < Slots; ++slot) {
            long long distance = 0;
            const std::uint8_t* tile = At(slot);
            // The sum only grows, so a tile is given up once it reaches the best distance so far.
            // A tie does not replace the best, which leaves the lowest slot.
            for (std::size_t p = 0; p < TileBytes && distance < bestDistance; ++p)
                distance += Distance(wanted[p], words[tile[p]]);
            if (distance < bestDistance) {
                best = slot;
                bestDistance = distance;
            }
        }
        Kept.set(static_cast<std::size_t>(best));
        return best;
    }

    std::uint8_t* At(int slot) { return Tiles.data() + static_cast<std::size_t>(slot) * TileBytes; }
    const decltype(TMode7Data::Tiles)& Bank() const { return Tiles; }

  private:
    decltype(TMode7Data::Tiles) Tiles;
    // Content to lowest slot holding it, for the bank as it stands in the plan; Add keeps this
    // true after each overwrite.
    std::unordered_map<std::string, int> First;
    // Slots no map cell used when the plan was made, in the order they are to be filled. Next
    // moves through them and never returns.
    std::vector<int> Free;
    std::size_t Next = 0;
    std::bitset<Slots> Kept; // slots the paste's cells take, never overwritten by a later cell
};

} // namespace

// Plain sums: a colour that fell short in two pastes counts twice in the total.
TPasteReport& TPasteReport::operator+=(const TPasteReport& other) {
    Cells += other.Cells;
    NewTiles += other.NewTiles;
    NewColours += other.NewColours;
    CellsWithoutSlot += other.CellsWithoutSlot;
    NearestColours += other.NearestColours;
    return *this;
}

TPixelPaste PastePixels(TMode7Data& data, const TPixelBlock& block, int column, int row) {
    TPixelPaste paste;
    // Refused blocks return before anything is touched, with an empty edit and a report of zeros.
    // The size limit also keeps the int products of rows and columns small.
    if (block.Empty() || !block.Whole() || block.Columns > Cells || block.Rows > Cells) return paste;
    const std::vector<int> placed = Placement(block, column, row);
    TEdit& edit = paste.Edit;
    TPasteReport& report = paste.Report;
    const std::vector<std::int16_t> entry = MapColours(data, block, placed, edit, report);
    // Read after MapColours, so that Nearest compares against the palette as the paste leaves it.
    const TWords words = PaletteWords(data.Palette);

    TBankPlan plan(data);
    // Cells off the map keep number 0 here, which is harmless because StampCells drops the same
    // cells.
    TCellBlock numbers{block.Columns, block.Rows, std::vector<std::uint8_t>(placed.size(), 0)};
    for (int y = 0; y < block.Rows; ++y)
        for (int x = 0; x < block.Columns; ++x) {
            const std::size_t cell = static_cast<std::size_t>(y * block.Columns + x);
            if (placed[cell] < 0) continue;
            ++report.Cells;
            const TCellWords wanted = CellWords(block, x, y);
            TTile tile;
            // MapColours gave an entry to every colour of a landed cell, so no -1 is narrowed to
            // 255 here. Colours that share a nearest entry become the same index, and cells that
            // differ in the block may then share a tile.
            for (std::size_t p = 0; p < TileBytes; ++p)
                tile[p] = static_cast<std::uint8_t>(entry[wanted[p]]);
            int slot = plan.Find(tile);
            if (slot < 0) {
                slot = plan.Add(tile);
                if (slot >= 0) {
                    ++report.NewTiles;
                } else {
                    slot = plan.Nearest(wanted, words);
                    ++report.CellsWithoutSlot;
                }
            }
            numbers.Tiles[cell] = static_cast<std::uint8_t>(slot);
        }

    // The new tiles go into slots no cell shows, so nothing on the map changes until the cells do.
    const auto& bank = plan.Bank();
    // Only bytes that differ are recorded, each with its old value before it is overwritten. Byte
    // 200 is pixel 8 of tile 3.
    for (std::size_t i = 0; i < bank.size(); ++i)
        if (bank[i] != data.Tiles[i]) {
            edit.TilePixels.push_back({static_cast<std::uint8_t>(i / TileBytes),
                                       static_cast<std::uint8_t>(i % TileBytes), data.Tiles[i], bank[i]});
            data.Tiles[i] = bank[i];
        }
    // The tiles have to be in data by now, since the stamp redraws the changed cells from them.
    MergeEdit(edit, StampCells(data, numbers, column, row));
    if (!edit.Empty()) edit.Name = PasteName(block, report);
    return paste;
}

// Gives the size of the whole block, even when part of it fell off the map; report.Cells has the
// count of cells laid.
std::string PasteName(const TPixelBlock& block, const TPasteReport& report) {
    std::string name =
        "Paste " + std::to_string(block.Columns) + " x " + std::to_string(block.Rows) + " cells";
    if (report.NewTiles > 0) name += ", " + Count(report.NewTiles, "new tile", "new tiles");
    if (report.NewColours > 0) name += ", " + Count(report.NewColours, "new colour", "new colours");
    return name;
}

std::string PasteShortfall(const TPasteReport& report) {
    std::string text;
    if (report.CellsWithoutSlot > 0)
        text =
            Count(report.CellsWithoutSlot, "cell", "cells") + " found no free slot and took the nearest tile";
    if (report.NearestColours > 0) {
        // The separator is added only when the cell part came first, so either part can stand
        // alone.
        if (!text.empty()) text += "; ";
        text += Count(report.NearestColours, "colour", "colours") + " took the nearest palette entry";
    }
    return text;
}
