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
class TForm_Main;
class TTileEditor;
class TColourEditor;

// The tools of the map view.
enum class TToolKind { View, Brush, Rectangle, Fill, Select };

// The main window as a Mode 7 editor: the tool bar above the map with its keys (B brush,
// R rectangle, F fill, S select, V or Escape back to viewing), the undo history (Ctrl+Z,
// Ctrl+Shift+Z, Ctrl+Y), the tile editor (double-click in the tile list, or T) and the colour
// editor (double-click in the swatch).
//
// Every edit is an operation of the core on the window's workspace, pushed as one step. While
// viewing (no tool), the window's mouse, keys and settings are untouched: this class only watches.
class TMapEditor : public QObject, private TToolHost {
    Q_OBJECT

  public:
    explicit TMapEditor(TForm_Main& form);
    ~TMapEditor() override;

    TToolKind Tool() const { return Tool_; }
    void ChooseTool(TToolKind tool);

    // The undo history, bounded by the memory its steps hold.
    const TEditHistory& History() const { return History_; }
    QAction* Action_Undo = nullptr;
    QAction* Action_Redo = nullptr;
    QToolBar* ToolBar = nullptr;
    // The tool bar's actions in the order of TToolKind, each named "Action_Tool" + its name.
    std::array<QAction*, 5> ToolActions{};

    // The rectangle shown over the map: the selection, or a rectangle being dragged.
    std::optional<TCellRect> ShownRect() const { return Shown; }
    // The block copied with Ctrl+C, and the stamp the brush lays (empty: the chosen tile alone).
    const TCellBlock& Copied() const { return Clipboard; }
    const TCellBlock& Stamp() const { return Stamp_; }

    // The editors; each opens once and is raised when asked again.
    void OpenTileEditor(int tile);
    void OpenColourEditor(int entry);
    // Nullptr until first opened.
    TTileEditor* TileEditor() const;
    TColourEditor* ColourEditor() const;

    // Edits from the editors: one step each, or one step for all made between BeginStroke and
    // EndStroke.
    void BeginStroke();
    void EndStroke();
    void ApplyEdit(TEdit edit);

    // The section of the settings written at close once a tool was chosen.
    static constexpr const char* SettingsSection = "Form_Main_Editing";
    void StoreSettings();
    // The tool chosen when the window last closed, once a tool was ever used.
    void RestoreSettings();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    TMode7Data& Workspace() override;
    std::uint8_t BrushTile() const override;
    TCellBlock Brush() const override;
    void Apply(TEdit edit) override;
    void ShowRect(std::optional<TCellRect> rect) override;

    void SetUpActions();
    bool KeyPress(QObject* watched, int key, Qt::KeyboardModifiers modifiers, bool repeat);
    bool MapMouse(QEvent* event);
    TCellPosition CellAt(QPoint view) const;
    void Refresh(bool thumbnails);
    void Undo();
    void Redo();
    // The undo and redo actions' texts, after any change of the history.
    void ShowHistory();
    // After an edit, undo or redo: the actions and the window's unsaved mark.
    void HistoryChanged();
    void PickTile(std::uint8_t tile);
    void CopySelection();
    void ClearSelection();

    TForm_Main& Form;
    TEditHistory History_;
    QActionGroup* ToolGroup = nullptr;
    QWidget* Outline = nullptr; // paints ShownRect over the map
    TToolKind Tool_ = TToolKind::View;
    std::unique_ptr<TEditTool> Tools[5];
    TEditTool* Active = nullptr; // the tool while its button is held
    TCellBlock Clipboard;
    TCellBlock Stamp_;
    std::optional<TCellRect> Shown;
    int Stroke = 0;
    bool InStroke = false;
    bool SpaceHeld = false;
    bool Refreshing = false; // the views are refreshed for an edit, not for a load
    bool Marking = false;    // the history itself sets the window's unsaved mark
    bool Used = false;
    QPointer<TTileEditor> TileEditor_;
    QPointer<TColourEditor> ColourEditor_;
};
