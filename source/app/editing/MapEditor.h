#pragma once

#include "EditHistory.h"
#include "EditTools.h"

#include <QObject>
#include <QPointer>
#include <array>
#include <memory>
#include <optional>

class QAction;
class QActionGroup;
class QToolBar;
class QWidget;
class TDocument;
class TEditView;
class TTileEditor;
class TColourEditor;

// The tools of the map view.
enum class TToolKind { View, Brush, Rectangle, Fill, Select };

// The window as a Mode 7 editor: the tool bar above the map with its keys (B brush, R rectangle,
// F fill, S select, V or Escape back to viewing), the undo and redo commands (Ctrl+Z,
// Ctrl+Shift+Z, Ctrl+Y), the tile editor (double-click in the tile list, or T) and the colour
// editor (double-click in the swatch).
//
// Every edit is an operation of the core on the document's workspace, committed to the document
// as one step. While viewing (no tool), the window's mouse, keys and settings are untouched: this
// class only watches.
class TMapEditor : public QObject, private TToolHost {
    Q_OBJECT

  public:
    TMapEditor(TDocument& document, TEditView& view);
    ~TMapEditor() override;

    TToolKind Tool() const { return Tool_; }
    void ChooseTool(TToolKind tool);

    // The document's undo history, bounded by the memory its steps hold.
    const TEditHistory& History() const;
    QAction* Action_Undo = nullptr;
    QAction* Action_Redo = nullptr;
    QToolBar* ToolBar = nullptr;
    // The tool bar's actions in the order of TToolKind, each named "Action_Tool" + its name.
    std::array<QAction*, 5> ToolActions{};

    // The rectangle shown over the map: the selection, or a rectangle being dragged.
    std::optional<TCellRect> ShownRect() const { return Shown; }
    // The cells a click would change, outlined under the pointer before the click (the brush or
    // the stamp it lays, the rectangle tool's first cell); none while viewing or selecting.
    std::optional<TCellRect> HoverRect() const { return Hover; }
    // The palette entry Alt+click last picked for the tile editor's pen, if any.
    std::optional<int> PenEntry() const { return Pen; }
    // The block copied with Ctrl+C, and the stamp the brush lays (empty: the chosen tile alone).
    const TCellBlock& Copied() const { return Clipboard; }
    const TCellBlock& Stamp() const { return Stamp_; }
    // Pixels pasted from other work or another program, which the brush lays in place of the
    // stamp until a tile is chosen (empty when none).
    const TPixelBlock& PixelStamp() const { return PixelStamp_; }

    // The editors; each opens once and is raised when asked again.
    void OpenTileEditor(int tile);
    void OpenColourEditor(int entry);
    // Nullptr until first opened.
    TTileEditor* TileEditor() const;
    TColourEditor* ColourEditor() const;

    // An edit an operation made on the document's workspace: one step, or part of the stroke the
    // document is in.
    void ApplyEdit(TEdit edit);

    // The section of the settings written at close once a tool was chosen.
    static constexpr const char* SettingsSection = "Form_Main_Editing";
    void StoreSettings();
    // The tool chosen when the window last closed, once a tool was ever used.
    void RestoreSettings();

  signals:
    // What a paste did or could not do, for the status bar.
    void Note(const QString& text);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    TMode7Data& Workspace() override;
    std::uint8_t BrushTile() const override;
    TCellBlock Brush() const override;
    void Apply(TEdit edit) override;
    void ShowRect(std::optional<TCellRect> rect) override;
    std::optional<TCellRect> ClickRect() const;
    void ShowHover();
    // Alt+click: the palette entry of the map pixel becomes the tile editor's pen.
    void PickPen(QPoint pixel);
    const TPixelBlock* PixelBrush() const override;
    void Pasted(const TPixelBlock& pixels, const TPasteReport& report) override;

    void SetUpActions();
    void ShowToolBar();
    bool KeyPress(QObject* watched, int key, Qt::KeyboardModifiers modifiers, bool repeat);
    bool MapMouse(QEvent* event);
    // The undo and redo actions' texts, after any change of the history.
    void ShowHistory();
    void PickTile(std::uint8_t tile);
    void CopySelection();
    // Makes the clipboard's cells or picture the brush; false when it holds nothing to paste.
    bool Paste();
    // Names this window's work as it is now, for the copies it puts on the clipboard.
    std::string ClipSource() const;
    void ClearSelection();

    TDocument& Document;
    TEditView& View;
    QActionGroup* ToolGroup = nullptr;
    QWidget* Outline = nullptr; // paints ShownRect over the map
    TToolKind Tool_ = TToolKind::View;
    std::unique_ptr<TEditTool> Tools[5];
    TEditTool* Active = nullptr; // the tool while its button is held
    TCellBlock Clipboard;
    TCellBlock Stamp_;
    TPixelBlock PixelStamp_;
    QString Identity; // this window's own, unlike any other window's in any process
    std::optional<TCellRect> Shown;
    std::optional<TCellRect> Hover;
    std::optional<TCellPosition> Pointer; // the cell under the pointer, while it is over the map
    std::optional<int> Pen;
    bool SpaceHeld = false;
    bool Used = false;
    QPointer<TTileEditor> TileEditor_;
    QPointer<TColourEditor> ColourEditor_;
};
