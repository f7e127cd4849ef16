#pragma once

#include "CellOverlay.h"
#include "Document.h"
#include "EditView.h"
#include "FileDialogState.h"
#include "FitPicture.h"
#include "FitRunner.h"
#include "IndexedPicture.h"
#include "MapExport.h"
#include "MapZoom.h"
#include "PaletteFacts.h"
#include "RecentFiles.h"
#include "RomExport.h"
#include "ShortcutsWindow.h"
#include "UMode7Data.h"
#include "WindowPlaces.h"

#include <QMainWindow>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <array>
#include <optional>
#include <vector>

class QAction;
class QCloseEvent;
class QDragEnterEvent;
class QDropEvent;
class QHelpEvent;
class QPainter;
class QShowEvent;
class QLabel;
class QListWidget;
class QScrollArea;
class QStatusBar;
class TForm_Preview;
class TForm_Shortcuts;
class TImageControl;
class TMapEditor;
class TPictureWatch;
class TTileBankCommands;
class TTileBankWindow;

namespace Ui {
class TForm_Main;
}

// The one window of the program: it shows the document's workspace in the map view, the palette
// swatch, the tile list and the status line, and hosts the seven command buttons.
class TForm_Main : public QMainWindow, private TEditView {
    Q_OBJECT

    // Before Data and Dlg_FitPicture, which refer to them.
    TDocument Document_;
    TFitRunner Fit{this};
    TRomExport Rom;
    TMapExport MapExport;

  public:
    explicit TForm_Main(QWidget* parent = nullptr);
    ~TForm_Main() override;

    // The work this window shows: it owns the workspace, its history and its unsaved state, and
    // the views follow its signals.
    TDocument& Document() { return Document_; }
    // The document's workspace. Commands change it through the document.
    TMode7Data& Data = Document_.Data();

    // Map position where the current drag began.
    QPoint GrabPoint;
    // Screen rectangle the pointer is held in during a drag (edges inclusive); empty when free.
    QRect PointerClip;

    // The seven file dialogs; their folder, name and filter survive between runs.
    TFileDialogState Dlg_LoadPicture;
    TFileDialogState Dlg_LoadVRAM;
    TFileDialogState Dlg_LoadTilemap;
    TFileDialogState Dlg_LoadPalette;
    TFileDialogState Dlg_SaveVRAM;
    TFileDialogState Dlg_SaveTilemap;
    TFileDialogState Dlg_SavePalette;

    // 32 x 32 thumbnails; after RebuildTileList image k shows tile k.
    std::vector<QPixmap> ImageList_Tiles;

    // Components that the commands and the navigation reach; all of them are named by their
    // objectName in the layout.
    TImageControl* Image_Tilemap = nullptr; // shows Data.MapPicture
    TImageControl* Image_Palette = nullptr; // shows the 16 x 16 swatch
    QScrollArea* ScrollBox = nullptr;
    QListWidget* LV_Tiles = nullptr;
    QStatusBar* StatusBar = nullptr;

    // Brings the map view, the swatch, the thumbnails (when asked) and the status line up to date
    // with the workspace; the document's signals call it.
    void RefreshViews(bool rebuild_thumbnails);
    // Gives the image control's picture the current palette and repaints it; no pixel changes.
    void RefreshImage(TImageControl* image);
    // Redraws all 256 thumbnails from Data.Tiles and Data.Palette.
    void RebuildTileList();

    // The map view's extras (UForm_Main_Inspection.cpp), each a window-wide shortcut whose action
    // is named by its objectName. The two toggles are checkable actions.
    QAction* Action_OverflowOverlay = nullptr; // Ctrl+O: tint and outline every cell that lost its tile
    QAction* Action_TileHighlight = nullptr;   // Ctrl+H: tint the cells of the tile under the pointer
    QAction* Action_Preview = nullptr;         // Ctrl+M: open the Mode 7 preview window
    // What the map view paints over the map.
    const TCellOverlay& Overlay() const { return CellOverlay; }
    // The preview window, or nullptr until it was first opened; it lives as long as this window.
    TForm_Preview* Preview() const { return PreviewWindow; }
    // Whether a drag of the map view is on (UForm_Main_Navigation.cpp).
    bool IsDragging() const override;

    // The map view's magnification and keys (UForm_Main_View.cpp). The view keeps the map point
    // under anchor (a point of the visible area) in place.
    QAction* Action_ZoomIn = nullptr;  // Ctrl+Plus
    QAction* Action_ZoomOut = nullptr; // Ctrl+Minus
    QAction* Action_ZoomOne = nullptr; // Ctrl+0: 1:1
    QAction* Action_ZoomFit = nullptr; // Ctrl+9: the whole map in sight
    QAction* Action_Grid = nullptr;    // Ctrl+G: 8 x 8 grid over the magnified map
    TZoom Zoom() const;
    int ZoomStep() const { return ZoomStep_; }
    void SetZoomStep(int step, QPoint anchor);
    // The map point under a point of the map view's own coordinates.
    QPoint ToMapPoint(QPoint view) const override;

    // Facts about palette and tiles (UForm_Main_Facts.cpp).
    QAction* Action_UnusedColors = nullptr; // Ctrl+U: mark the palette entries no map pixel uses
    QAction* Action_Shortcuts = nullptr;    // F1: the window of shortcuts and mouse actions
    // The fit quality shown in the status bar's own section; empty shows none.
    void SetFitQuality(const QString& text);
    // The status bar's section right of the tile count: lost cells, zoom, fit quality.
    QLabel* StatusFacts = nullptr;
    TForm_Shortcuts* Shortcuts() const { return ShortcutsWindow; }
    const TPaletteFacts& PaletteUse();

    // How long after the first show the window system's own moves are not taken for the user's.
    static constexpr int SettleMilliseconds = TWindowPlaces::SettleMilliseconds;

    // Files dropped on the window (UForm_Main_Drop.cpp): loaded in the order picture, VRAM,
    // tilemap, palette; the rest refused in one box.
    void DropFiles(const QStringList& paths);

    // Fitting any picture (UForm_Main_Fit.cpp): Ctrl+F chooses a picture and fits it with the last
    // options, Ctrl+Shift+F sets those options. The dialog and the options are remembered in a
    // section of their own, written only once either was used.
    QAction* Action_FitPicture = nullptr;
    QAction* Action_FitOptions = nullptr;
    TFileDialogState& Dlg_FitPicture = Fit.Dialog;
    // Starts fitting the file off the window's thread with the fit options; the workspace changes
    // only when it is done.
    void FitFile(const std::string& path);
    bool IsFitting() const;

    // Menus and commands (UForm_Main_Menus.cpp). Every command is a QAction child of the window,
    // named by its objectName; CommandTable.cpp says which menu shows it and gives its keys (see
    // CommandTable.h for adding a command or a menu).
    QAction* AddCommand(const char* name, const QString& text);
    // The command of that objectName, or nullptr.
    QAction* Command(const char* name) const;
    // The commands by menu with their keys, as F1 lists them.
    QList<TShortcutGroup> CommandGroups() const;

    // Unsaved work (the document's): the title's leading "*" and the question before quitting.
    // MarkUnsaved after a change that only a save keeps (a fit result); saving the VRAM image and
    // the palette after it clears the mark, and so does a load that replaces the whole workspace.
    void MarkUnsaved();
    void SetUnsaved(bool unsaved);
    bool HasUnsavedWork() const { return Document_.IsUnsaved(); }
    using TSourceKind = TDocument::TSourceKind;
    void SetSourceName(const QString& name, TSourceKind kind);
    // Closes the window without asking about unsaved work (a termination signal); its recovery
    // copy is kept.
    void CloseWithoutQuestion();
    // Offers the work of a window that ended without saving it ("Recover the unsaved work on
    // track.png from 14:02?"): Recover takes it in, Discard removes its copy.
    void OfferRecovery();

    // Opening what the program is given and what was open before (UForm_Main_Open.cpp).
    // How a file came into the workspace, so that the recent list and a reload take it the same way.
    using TOpenWay = ::TOpenWay;
    // Opens a file as a start parameter does: a BMP or palette PNG through the picture import, any
    // other picture by fitting, a data file by its size and extension; false when refused (shown).
    bool OpenFile(const std::string& path);
    // The files the program was started with: one opens as OpenFile does, several as a drop of them;
    // a parameter meant as a file that is not there is said in one box.
    void OpenParameters(const std::vector<std::string>& parameters);
    QAction* Action_Reload = nullptr;     // F5: load the watched picture again, the way it was loaded
    QAction* Action_AutoReload = nullptr; // View: reload it by itself when it changes on disk
    // The files of the File menu's list, most recent first, as absolute paths.
    QStringList RecentFiles() const;
    // The status bar's note about the watched picture ("track.bmp reloaded"); empty when none.
    QString StatusNote() const;
    // Tools, tile and colour editors and the undo history (source/app/editing).
    TMapEditor* Editor() const { return Editor_; }

    // The work as one set (UForm_Main_Save.cpp): File > Open, Save (Ctrl+S) and Save as
    // (Ctrl+Shift+S). Their dialogs are not kept between runs.
    TFileDialogState Dlg_SaveSet;
    TFileDialogState Dlg_Open;
    // True when the set was written.
    bool GUI_Save();
    bool GUI_SaveAs();
    void GUI_Open();

    // File > Export ROM (UForm_Main_Rom.cpp): Ctrl+R writes the console ROM of the workspace on the
    // camera engine, flown from the preview's camera while the preview is open. Its dialog is
    // remembered in a section of its own, written once a file was chosen. The command is off while
    // nothing is loaded.
    TFileDialogState& Dlg_ExportRom = Rom.Dialog;
    // The turn time and "write the project too" that the dialog shows below its own controls.
    TRomExportChoices& RomChoices = Rom.Choices;
    // File > Export map as PNG and Export for Tiled (UForm_Main_Rom.cpp): the files the converter's
    // render writes for the same data. Their dialogs are kept in a section of their own, written
    // once a file was chosen.
    TFileDialogState& Dlg_ExportMapPng = MapExport.PngDialog;
    TFileDialogState& Dlg_ExportTiled = MapExport.TiledDialog;
    // The tile bank's operations of the Tools menu.
    TTileBankCommands* TileBank() const { return TileBank_; }
    // View > Tile bank: the 256 slots in a window of their own.
    TTileBankWindow* TileBankWindow() const { return TileBankWindow_; }

  signals:
    // The views have caught up with a changed workspace: the end of every RefreshViews.
    void WorkspaceChanged();
    // The document began or ceased to hold unsaved work (after the title showed it).
    void UnsavedChanged(bool unsaved);

  public slots:
    // Commands of the seven buttons (UForm_Main_Commands.cpp).
    void GUI_LoadPicture();
    void GUI_LoadVRAM();
    void GUI_LoadTilemap();
    void GUI_LoadPalette();
    void GUI_SaveVRAM();
    void GUI_SaveTilemap();
    void GUI_SavePalette();
    // File > quit, Tools > export, Help > about (UForm_Main_Menus.cpp); File > Export ROM
    // (UForm_Main_Rom.cpp).
    void GUI_Quit();
    void GUI_ExportFrame();
    void GUI_ExportRom();
    void GUI_ExportMapPng();
    void GUI_ExportTiled();
    void GUI_About();

    // Mouse on the map view, positions in map coordinates (UForm_Main_Navigation.cpp).
    void GUI_MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y);
    void GUI_MouseMove(Qt::KeyboardModifiers modifiers, int x, int y);
    void GUI_MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y);

  protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void GUI_FormCreate();
    void GUI_FormClose();
    // Key preview: sees every key meant for this window first; a key set to 0 is swallowed.
    void GUI_FormKeyDown(int& key, Qt::KeyboardModifiers shift);

    void InitDialogs();
    void SetUpMenus();
    // The design's size, with the menu bar, within the screen's available area, centred on it.
    void FitToScreen();
    void RefreshTitle();
    // Asks about unsaved work; true when the program may end.
    bool MayQuit();
    // Asks about unsaved work before it is left behind: "... before <doing>?", after lead. True
    // when the caller may go on: there was none, it was saved, or the user discarded it.
    bool MayLeaveWork(const QString& doing, const QString& lead = {});
    using TSavedPart = TDocument::TSavedPart;
    void NoteSaved(TSavedPart part);
    void SetUpComponents();
    // The document's signals to the views.
    void FollowDocument();

    // The editors' view of this window.
    QMainWindow* Window() override { return this; }
    QWidget* MapWidget() override;
    QWidget* SwatchWidget() override;
    QListWidget* TileList() override { return LV_Tiles; }
    TCellPosition CellAt(QPoint view) const override;
    QRect ViewRect(const TCellRect& cells) const override;
    void ShowBarAboveMap(QWidget* bar) override;
    void ConnectComponents();

    // Alt+T, Alt+L and Alt+S: the first control of the group in tab order takes the focus.
    void FocusFirstControlOf(QWidget* group);

    // UForm_Main_Inspection.cpp.
    void SetUpInspection();
    void RefreshInspection();
    void SetOverflowOverlay(bool on);
    void SetTileHighlight(bool on);
    void FollowPointer(int x, int y);
    void ChooseTileUnderPointer();
    void ShowInspectorTip(const QHelpEvent& help);
    void OpenPreview();
    const TTileUsage& Usage();

    // UForm_Main_View.cpp.
    void SetUpView();
    bool ViewEvent(QObject* watched, QEvent* event);
    bool ScrollByKey(int key);

    // UForm_Main_Facts.cpp.
    void SetUpFacts();
    void RefreshFacts();
    bool FactsEvent(QObject* watched, QEvent* event);
    void ShowPaletteTip(const QHelpEvent& help);
    void ShowTileTip(const QHelpEvent& help);
    void PaintUnusedMarks(QPainter& painter, QSize size);
    void OpenShortcuts();

    // The window's own place, and the preview's, kept in a section apart.
    TWindowPlaces* Places = nullptr;

    // The load commands' work on a chosen file, shared with drops; false when refused (shown).
    bool LoadPictureFile(const std::string& path);
    bool LoadVRAMFile(const std::string& path);
    bool LoadTilemapFile(const std::string& path);
    bool LoadPaletteFile(const std::string& path);
    // A VRAM image opened by name, with the palette of its stem beside it when there is one.
    bool OpenVRAMSet(const std::string& path);
    // That palette's path, or empty.
    std::string CompanionPalette(const std::string& vram) const;
    void SetUpSave();
    // After a file was taken into the workspace: the title, the unsaved mark, the recent list, the
    // fit quality, the watch. fitted: the options a picture was fitted with.
    void TookFile(const std::string& path, TSourceKind kind, const TFitOptions* fitted = nullptr);
    // Shows an import's refusal, or takes its picture in; true when taken.
    bool TakeImported(TLoadResult result, const std::string& path);

    // UForm_Main_Open.cpp.
    TRecentFiles* Recent = nullptr;
    TPictureWatch* Watch = nullptr;
    QLabel* StatusNoteText = nullptr; // made on first use
    void SetUpOpen();
    void StoreRecent();
    void RememberOpened(const std::string& path, TOpenWay way);
    // A load command's button (or its menu entry) is running: its file joins the recent list, but
    // the list's section is written only once a feature of the list's own was used (an argument,
    // a drop, a fit, the list itself, or a section from an earlier run), so that a run of the
    // buttons alone writes the settings file as it always did.
    bool LoadingByButton = false;
    void OpenRecent(int index);
    void MarkTouched();
    void WatchPicture(const std::string& path, TOpenWay way, const TFitOptions& options);
    void PictureChanged();
    void ReloadPicture(bool byUser);
    void Reloaded(const std::string& path);
    void NoteReloadFailure(const std::string& path, const QString& why);
    void ShowNote(const QString& text);

    // UForm_Main_Rom.cpp: whether the workspace holds anything loaded or made (the ROM command's
    // state), the header's title.
    bool HoldsWork() const;
    std::string RomTitleText() const;

    void SetUpFit();
    void StoreFitSettings();
    // Reads the fit's section once, before its options or dialog are first needed.
    void RestoreFitSettings();
    void ClearFitQuality();
    // reload: the watched picture fitted again; a failure is a status note, not a box.
    void FitFile(const std::string& path, const TFitOptions& options, bool reload);
    void TakeFit(const TFitRunner::TOutcome& outcome, bool named);
    // OpenParameters is opening the files the program was given.
    bool OpeningByName = false;
    QLabel* FitQualityText = nullptr;

    Ui::TForm_Main* ui;
    QLabel* StatusText = nullptr;   // the status bar's one simple text
    TIndexedPicture PalettePicture; // the swatch: pixel (x, y) holds index y * 16 + x

    TCellOverlay CellOverlay;
    // The tile usage of the workspace as last refreshed, worked out when first asked for.
    std::optional<TTileUsage> UsageCache;
    // The cell the pointer was last over, if any.
    std::optional<TCellPosition> HoverCell;
    TForm_Preview* PreviewWindow = nullptr;

    int ZoomStep_ = MapZoom::OneStep;
    QString FitQuality_;
    std::optional<TPaletteFacts> PaletteCache;
    TForm_Shortcuts* ShortcutsWindow = nullptr;

    bool Asking_ = true; // false once a close must not ask about unsaved work
    TMapEditor* Editor_ = nullptr;
    TTileBankCommands* TileBank_ = nullptr;
    TTileBankWindow* TileBankWindow_ = nullptr;
};
