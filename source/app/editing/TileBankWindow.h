#pragma once

#include "MapEdit.h"

#include <QWidget>
#include <optional>

class QAction;
class QMenu;
class TDocument;
class TEditView;
class TMapEditor;
class TTileBankCommands;

// The 256 tile slots as a 16 x 16 grid at the size the window is given: each slot drawn from the
// bank, an unused slot struck through, the chosen tile framed, the tile under the map's pointer
// framed in another colour, its number and use count on hover. A click chooses the tile, a drag
// onto another slot swaps the two (the map does not change), a double click opens the tile editor,
// the context menu holds the bank's operations.
class TTileBankGrid : public QWidget {
    Q_OBJECT

  public:
    TTileBankGrid(TDocument& document, TEditView& view, TMapEditor& editor, TTileBankCommands& commands,
                  QWidget* parent);

    // The slot under a point of the grid, or nothing off it.
    std::optional<int> SlotAt(QPoint point) const;
    // Where a slot is drawn.
    QRect SlotRect(int slot) const;
    // The context menu of a slot, as a right click shows it; the caller owns it.
    QMenu* MenuFor(int slot);
    QSize sizeHint() const override { return {16 * 24, 16 * 24}; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool event(QEvent* event) override;

  private:
    int Side() const;

    TDocument& Document;
    TEditView& View;
    TMapEditor& Editor;
    TTileBankCommands& Commands;
    std::optional<int> Pressed; // the slot a left press began on
    QPoint PressPoint;
    bool Dragging = false;
};

// View > Tile bank: the grid in a window of its own beside the main window. Whether it is open and
// its size are kept in the settings section "Form_TileBank", written only once it was opened.
class TTileBankWindow : public QWidget {
    Q_OBJECT

  public:
    TTileBankWindow(TDocument& document, TEditView& view, TMapEditor& editor, TTileBankCommands& commands);

    // View > Tile bank, checked while the window shows.
    QAction* Action_TileBank = nullptr;
    TTileBankGrid* Grid = nullptr;

    static constexpr const char* SettingsSection = "Form_TileBank";
    void RestoreSettings();
    void StoreSettings();

  private:
    bool Used = false;
};
