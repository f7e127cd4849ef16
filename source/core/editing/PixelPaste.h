#pragma once

#include "CellClip.h"

#include <string>

// Laying pixels from other work into this one: every colour takes an entry of the palette that
// holds it, else a free entry, else the nearest; every cell then takes a tile that holds its
// pixels, else a free slot, else the nearest tile.
//
// A palette entry is free when no pixel of the tile bank or of the map picture uses it; a slot is
// free when no cell of the map uses it (clear slots are taken before ones that still hold pixels,
// as a duplicate does). Colours that need a free entry take them in order of how many pixels they
// colour (of equal counts, the first met row by row); cells take free slots row by row. Nearest is
// the least squared difference of the five-bit channels, summed over a cell's pixels for a tile;
// of equally near ones, the lowest number.

// What a paste did, for the window to tell.
struct TPasteReport {
    int Cells = 0;            // cells laid on the map
    int NewTiles = 0;         // free slots that took a tile
    int NewColours = 0;       // free palette entries that took a colour
    int CellsWithoutSlot = 0; // cells that found no free slot and took the nearest tile
    int NearestColours = 0;   // colours that found no free entry and took the nearest one

    TPasteReport& operator+=(const TPasteReport& other);
    friend bool operator==(const TPasteReport&, const TPasteReport&) = default;
};

struct TPixelPaste {
    // One edit: the palette entries, the tiles and the cells, with the name that says what it did
    // ("Paste 4 x 3 cells, 5 new tiles, 2 new colours"). Empty when nothing changed.
    TEdit Edit;
    TPasteReport Report;
};

// Lays block with its top-left cell at (column, row); the part off the map is dropped and takes
// no tile or colour.
TPixelPaste PastePixels(TMode7Data& data, const TPixelBlock& block, int column, int row);

// The step name of a paste of a block of that size: "Paste 4 x 3 cells" and what it added.
std::string PasteName(const TPixelBlock& block, const TPasteReport& report);

// What did not fit, in a sentence for the status bar, or empty when everything did:
// "3 cells found no free slot and took the nearest tile; 2 colours took the nearest palette entry".
std::string PasteShortfall(const TPasteReport& report);
