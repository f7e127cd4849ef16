#include "EditTools.h"

#include "EditHistory.h"

#include <algorithm>
#include <cstdlib>

std::vector<TCellPosition> CellLine(TCellPosition from, TCellPosition to) {
    // Bresenham over cells; the pointer never leaves the view by more than its size, so the
    // differences stay small.
    std::vector<TCellPosition> cells;
    const int dx = std::abs(to.Column - from.Column);
    const int dy = -std::abs(to.Row - from.Row);
    const int sx = from.Column < to.Column ? 1 : -1;
    const int sy = from.Row < to.Row ? 1 : -1;
    int error = dx + dy;
    TCellPosition at = from;
    for (;;) {
        cells.push_back(at);
        if (at == to) break;
        const int twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            at.Column += sx;
        }
        if (twice <= dx) {
            error += dx;
            at.Row += sy;
        }
    }
    return cells;
}

namespace {

TCellRect Spanning(TCellPosition a, TCellPosition b) {
    return {a.Column, a.Row, b.Column, b.Row};
}

} // namespace

void TBrushTool::Lay(TToolHost& host, const std::vector<TCellPosition>& cells) {
    if (const TPixelBlock* pixels = host.PixelBrush()) return LayPixels(host, *pixels, cells);
    const TCellBlock brush = host.Brush();
    TEdit edit;
    if (brush.Columns == 1 && brush.Rows == 1) {
        edit = SetCells(host.Workspace(), cells, brush.Tiles.front());
    } else {
        for (const TCellPosition& cell : cells)
            MergeEdit(edit, StampCells(host.Workspace(), brush, cell.Column, cell.Row));
        // Every part of a stroke has this one name, so that the stroke stays one step.
        if (!edit.Empty())
            edit.Name =
                "Stamp " + std::to_string(brush.Columns) + " x " + std::to_string(brush.Rows) + " cells";
    }
    host.Apply(std::move(edit));
}

void TBrushTool::LayPixels(TToolHost& host, const TPixelBlock& pixels,
                           const std::vector<TCellPosition>& cells) {
    TEdit edit;
    for (const TCellPosition& cell : cells) {
        TPixelPaste paste = PastePixels(host.Workspace(), pixels, cell.Column, cell.Row);
        PasteReport += paste.Report;
        MergeEdit(edit, std::move(paste.Edit));
    }
    if (edit.Empty()) return;
    // The first lay of a stroke adds what the block needs and names the step; later ones find those
    // tiles and join it.
    if (PasteStep.empty()) PasteStep = edit.Name;
    edit.Name = PasteStep;
    host.Apply(std::move(edit));
}

void TBrushTool::Press(TToolHost& host, TCellPosition cell) {
    Last = cell;
    PasteStep.clear();
    PasteReport = {};
    Lay(host, {cell});
}

void TBrushTool::Drag(TToolHost& host, TCellPosition cell) {
    if (cell == Last) return;
    std::vector<TCellPosition> cells = CellLine(Last, cell);
    cells.erase(cells.begin()); // the last cell was laid by the previous move
    Last = cell;
    Lay(host, cells);
}

void TBrushTool::Release(TToolHost& host, TCellPosition) {
    if (const TPixelBlock* pixels = host.PixelBrush(); pixels && PasteReport.Cells > 0)
        host.Pasted(*pixels, PasteReport);
}

void TRectangleTool::Press(TToolHost& host, TCellPosition cell) {
    Anchor = cell;
    host.ShowRect(Spanning(Anchor, cell));
}

void TRectangleTool::Drag(TToolHost& host, TCellPosition cell) {
    host.ShowRect(Spanning(Anchor, cell));
}

void TRectangleTool::Release(TToolHost& host, TCellPosition cell) {
    host.ShowRect(std::nullopt);
    TEdit edit = FillCellRect(host.Workspace(), Spanning(Anchor, cell), host.BrushTile());
    NameCells(edit, "Rectangle of");
    host.Apply(std::move(edit));
}

void TFillTool::Press(TToolHost& host, TCellPosition cell) {
    TEdit edit = FloodFillCells(host.Workspace(), cell.Column, cell.Row, host.BrushTile());
    NameCells(edit, "Fill");
    host.Apply(std::move(edit));
}

void TSelectTool::Press(TToolHost& host, TCellPosition cell) {
    Anchor = cell;
    Drag(host, cell);
}

void TSelectTool::Drag(TToolHost& host, TCellPosition cell) {
    // Kept on the map, so that copy and delete act on what is shown.
    const auto clamp = [](int v) { return std::clamp(v, 0, TMode7Data::MapCells - 1); };
    Selection = TCellRect{clamp(std::min(Anchor.Column, cell.Column)), clamp(std::min(Anchor.Row, cell.Row)),
                          clamp(std::max(Anchor.Column, cell.Column)), clamp(std::max(Anchor.Row, cell.Row))};
    host.ShowRect(Selection);
}
