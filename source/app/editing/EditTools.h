#pragma once

#include "MapEdit.h"
#include "PixelPaste.h"

#include <memory>
#include <optional>

// What a tool may do to the window: make edits (merged into one step while the button is held),
// and show a rectangle of cells over the map.
class TToolHost {
  public:
    virtual ~TToolHost() = default;
    virtual TMode7Data& Workspace() = 0;
    // The tile chosen in the tile list.
    virtual std::uint8_t BrushTile() const = 0;
    // What the stamp brush lays: a pasted block, or the chosen tile alone.
    virtual TCellBlock Brush() const = 0;
    virtual void Apply(TEdit edit) = 0;
    virtual void ShowRect(std::optional<TCellRect> rect) = 0;
    // Pixels pasted from other work, which the brush lays in place of Brush(); nullptr when none.
    virtual const TPixelBlock* PixelBrush() const { return nullptr; }
    // What one stroke of pasted pixels did.
    virtual void Pasted(const TPixelBlock&, const TPasteReport&) {}
};

// A tool of the map view. Cells come in as the pointer gives them and may lie off the map; the
// operations clip them.
class TEditTool {
  public:
    virtual ~TEditTool() = default;
    virtual void Press(TToolHost& host, TCellPosition cell) = 0;
    virtual void Drag(TToolHost&, TCellPosition) {}
    virtual void Release(TToolHost&, TCellPosition) {}
    // The rectangle the tool leaves shown after a release (the selection), if any.
    virtual std::optional<TCellRect> Kept() const { return std::nullopt; }
};

// B: every cell the pointer passes over takes the brush, also between two far-apart moves.
class TBrushTool : public TEditTool {
  public:
    void Press(TToolHost& host, TCellPosition cell) override;
    void Drag(TToolHost& host, TCellPosition cell) override;
    void Release(TToolHost& host, TCellPosition cell) override;

  private:
    void Lay(TToolHost& host, const std::vector<TCellPosition>& cells);
    void LayPixels(TToolHost& host, const TPixelBlock& pixels, const std::vector<TCellPosition>& cells);

    TCellPosition Last;
    // A stroke of pasted pixels: its one step name (what its first lay added), and what it did.
    std::string PasteStep;
    TPasteReport PasteReport;
};

// R: the dragged rectangle takes the brush tile on release.
class TRectangleTool : public TEditTool {
  public:
    void Press(TToolHost& host, TCellPosition cell) override;
    void Drag(TToolHost& host, TCellPosition cell) override;
    void Release(TToolHost& host, TCellPosition cell) override;

  private:
    TCellPosition Anchor;
};

// F: the connected cells of the clicked cell's tile take the brush tile.
class TFillTool : public TEditTool {
  public:
    void Press(TToolHost& host, TCellPosition cell) override;
};

// S: drags a rectangle of cells that stays chosen for copy and delete.
class TSelectTool : public TEditTool {
  public:
    void Press(TToolHost& host, TCellPosition cell) override;
    void Drag(TToolHost& host, TCellPosition cell) override;
    std::optional<TCellRect> Kept() const override { return Selection; }
    void Clear() { Selection.reset(); }

  private:
    TCellPosition Anchor;
    std::optional<TCellRect> Selection;
};

// The cells on a straight line from one cell to another, both included, each touching the last.
std::vector<TCellPosition> CellLine(TCellPosition from, TCellPosition to);
