#include "UForm_Main.h"

#include "Anchors.h"
#include "Application.h"
#include "ImageControl.h"
#include "MapEditor.h"
#include "ScrollBox.h"
#include "TileBankCommands.h"
#include "TileBankWindow.h"
#include "TileListDelegate.h"
#include "UForm_Preview.h"
#include "UINI.h"
#include "UShared.h"
#include "ui_UForm_Main.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QStatusBar>
#include <algorithm>
#include <array>

namespace {

constexpr int SwatchSide = 16;
constexpr int ThumbnailSide = 32;

// The nearest equivalent of an 8-point sans-serif at 96 dpi. Pixels rather than points, because
// the whole layout is measured in pixels.
QFont FormFont() {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    return font;
}

// An opaque copy of the picture as the tile list paints it.
QPixmap ToPixmap(TIndexedPicture& picture) {
    return QPixmap::fromImage(SharedImage(picture));
}

struct TDialogDesign {
    TFileDialogState TForm_Main::*Dialog;
    const char* Name;
    TFileDialogKind Kind;
    const char* FileName;
    const char* Filter;
};

constexpr const char* PictureFilter = "*.bmp|*.bmp|*.*|*.*";
constexpr const char* VRAMFilter = "*.bin (SNES VRAM, 64 KB)|*.bin|*.*|*.*";
constexpr const char* TilemapFilter = "*.bin (SNES tilemap, 128 * 128 bytes)|*.bin|*.*|*.*";
constexpr const char* PaletteFilter = "*.bin (SNES palette, 512 bytes)|*.bin|*.*|*.*";

constexpr std::array<TDialogDesign, 7> DialogDesigns{{
    {&TForm_Main::Dlg_LoadPicture, "Dlg_LoadPicture", TFileDialogKind::Open, "", PictureFilter},
    {&TForm_Main::Dlg_LoadVRAM, "Dlg_LoadVRAM", TFileDialogKind::Open, "vram.bin", VRAMFilter},
    {&TForm_Main::Dlg_LoadTilemap, "Dlg_LoadTilemap", TFileDialogKind::Open, "tilemap.bin", TilemapFilter},
    {&TForm_Main::Dlg_LoadPalette, "Dlg_LoadPalette", TFileDialogKind::Open, "palette.bin", PaletteFilter},
    {&TForm_Main::Dlg_SaveVRAM, "Dlg_SaveVRAM", TFileDialogKind::Save, "vram.bin", VRAMFilter},
    {&TForm_Main::Dlg_SaveTilemap, "Dlg_SaveTilemap", TFileDialogKind::Save, "tilemap.bin", TilemapFilter},
    {&TForm_Main::Dlg_SavePalette, "Dlg_SavePalette", TFileDialogKind::Save, "palette.bin", PaletteFilter},
}};

// The order in which the dialogs are restored at creation and stored at close.
constexpr std::array<TFileDialogState TForm_Main::*, 7> RememberedDialogs{
    &TForm_Main::Dlg_LoadPalette, &TForm_Main::Dlg_LoadPicture, &TForm_Main::Dlg_LoadTilemap,
    &TForm_Main::Dlg_LoadVRAM,    &TForm_Main::Dlg_SavePalette, &TForm_Main::Dlg_SaveTilemap,
    &TForm_Main::Dlg_SaveVRAM,
};

} // namespace

TForm_Main::TForm_Main(QWidget* parent) : QMainWindow(parent), ui(new Ui::TForm_Main) {
    setFont(FormFont());
    ui->setupUi(this);
    Image_Tilemap = ui->Image_Tilemap;
    Image_Palette = ui->Image_Palette;
    ScrollBox = ui->ScrollBox;
    LV_Tiles = ui->LV_Tiles;
    StatusBar = ui->StatusBar;

    Places = new TWindowPlaces(*this);
    SetUpComponents();
    InitDialogs();
    ConnectComponents();
    SetUpInspection();
    SetUpView();
    SetUpFacts();
    setAcceptDrops(true);
    SetUpFit();
    SetUpOpen();
    SetUpSave();
    // Key preview: the window sees every key press before the control it is meant for.
    qApp->installEventFilter(this);
    // After the window's key preview, so that the editor sees keys first (Escape leaves a tool
    // before it could end the program); before the menus, which list its commands.
    Editor_ = new TMapEditor(Document_, *this);
    connect(Editor_, &TMapEditor::Note, this, [this](const QString& note) { ShowNote(note); });
    TileBank_ = new TTileBankCommands(Document_, *this);
    connect(TileBank_, &TTileBankCommands::Note, this, [this](const QString& note) { ShowNote(note); });
    TileBankWindow_ = new TTileBankWindow(Document_, *this, *Editor_, *TileBank_);
    FollowDocument();
    SetUpMenus();

    Guarded([this] { GUI_FormCreate(); });
    Guarded([this] { Editor_->RestoreSettings(); });
    Guarded([this] { TileBankWindow_->RestoreSettings(); });
    Guarded([this] { Places->Restore(); });
}

TForm_Main::~TForm_Main() {
    qApp->removeEventFilter(this);
    // The preview reads the workspace, which goes before the children are deleted.
    delete PreviewWindow;
    delete ui;
}

void TForm_Main::SetUpComponents() {
    // Must run while the groups still have their designed sizes, before the first layout.
    AnchorToAllSides(ui->ScrollBox);
    AnchorToAllSides(ui->LV_Tiles);
    AnchorToAllSides(ui->Panel_Load);
    AnchorToAllSides(ui->Panel_Save);

    ScrollBox->setBackgroundRole(QPalette::Dark);
    ui->Panel_Palette->setBackgroundRole(QPalette::Dark);
    ui->Panel_Palette->setAutoFillBackground(true);
    Image_Palette->SetStretch(true);

    LV_Tiles->setIconSize(QSize(ThumbnailSide, ThumbnailSide));
    LV_Tiles->setSelectionMode(QAbstractItemView::SingleSelection);
    LV_Tiles->setSelectionBehavior(QAbstractItemView::SelectRows);
    LV_Tiles->setEditTriggers(QAbstractItemView::NoEditTriggers);
    LV_Tiles->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette colors = LV_Tiles->palette();
    colors.setColor(QPalette::Base, Qt::white);
    LV_Tiles->setPalette(colors);

    StatusText = new QLabel(StatusBar);
    StatusText->setObjectName(QStringLiteral("SimpleText"));
    StatusBar->addWidget(StatusText, 1);
    StatusBar->setSizeGripEnabled(true);
}

void TForm_Main::InitDialogs() {
    const std::string folder = FallbackFolder();
    for (const TDialogDesign& design : DialogDesigns) {
        TFileDialogState& dialog = this->*design.Dialog;
        dialog.Name = design.Name;
        dialog.Kind = design.Kind;
        dialog.FileName = design.FileName;
        dialog.SetInitialDir(folder);
        dialog.FilterIndex = 1;
        dialog.Filter = design.Filter;
        dialog.OverwritePrompt = design.Kind == TFileDialogKind::Save;
    }
}

void TForm_Main::ConnectComponents() {
    // Every handler is entered through Guarded, so that an error it raises is shown in the error
    // box right here and never unwinds through the toolkit's signal delivery.
    const auto command = [this](void (TForm_Main::*handler)()) {
        return [this, handler] { Guarded([&] { (this->*handler)(); }); };
    };
    connect(ui->Btn_LoadPicture, &QPushButton::clicked, this, command(&TForm_Main::GUI_LoadPicture));
    connect(ui->Btn_LoadVRAM, &QPushButton::clicked, this, command(&TForm_Main::GUI_LoadVRAM));
    connect(ui->Btn_LoadTilemap, &QPushButton::clicked, this, command(&TForm_Main::GUI_LoadTilemap));
    connect(ui->Btn_LoadPalette, &QPushButton::clicked, this, command(&TForm_Main::GUI_LoadPalette));
    connect(ui->Btn_SaveVRAM, &QPushButton::clicked, this, command(&TForm_Main::GUI_SaveVRAM));
    connect(ui->Btn_SaveTilemap, &QPushButton::clicked, this, command(&TForm_Main::GUI_SaveTilemap));
    connect(ui->Btn_SavePalette, &QPushButton::clicked, this, command(&TForm_Main::GUI_SavePalette));

    connect(Image_Tilemap, &TImageControl::MouseDown, this,
            [this](Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y) {
                Guarded([&] { GUI_MouseDown(button, modifiers, x, y); });
            });
    connect(Image_Tilemap, &TImageControl::MouseMove, this,
            [this](Qt::KeyboardModifiers modifiers, int x, int y) {
                Guarded([&] { GUI_MouseMove(modifiers, x, y); });
            });
    connect(Image_Tilemap, &TImageControl::MouseUp, this,
            [this](Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y) {
                Guarded([&] { GUI_MouseUp(button, modifiers, x, y); });
            });
    // Hovering selects tiles, so moves count also while no button is held.
    Image_Tilemap->setMouseTracking(true);
}

void TForm_Main::GUI_FormCreate() {
    Data.Palette = TMode7Data::DefaultPalette();

    Image_Tilemap->setCursor(CustomCursor(CursorHand));

    Data.PrepareBitmap(Data.MapPicture, TMode7Data::MapSide);
    Image_Tilemap->SetPicture(&Data.MapPicture);

    Data.PrepareBitmap(PalettePicture, SwatchSide);
    for (int y = 0; y < SwatchSide; ++y)
        for (int x = 0; x < SwatchSide; ++x)
            PalettePicture.Row(y)[x] = static_cast<std::uint8_t>(y * SwatchSide + x);
    Image_Palette->SetPicture(&PalettePicture);

    {
        TIndexedPicture plain;
        Data.PrepareBitmap(plain, ThumbnailSide);
        ImageList_Tiles.assign(TMode7Data::TileSlots, ToPixmap(plain));
    }

    for (int k = 0; k < TMode7Data::TileSlots; ++k) {
        auto* item = new QListWidgetItem(QStringLiteral(" ") + QString::number(k));
        item->setData(ImageIndexRole, k);
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        LV_Tiles->addItem(item);
    }

    // The one column takes the list's whole width: the delegate makes every row as wide as the
    // list's visible area and follows it when that changes.
    LV_Tiles->setItemDelegate(new TTileListDelegate(LV_Tiles, &ImageList_Tiles));

    LV_Tiles->setCurrentRow(0, QItemSelectionModel::NoUpdate);
    LV_Tiles->selectionModel()->select(LV_Tiles->currentIndex(), QItemSelectionModel::ClearAndSelect);

    EnableDoubleBuffering(this);

    ui->Btn_LoadPicture->setFocus();

    RefreshTitle();

    INI->SelectSection(objectName().toStdString());
    for (TFileDialogState TForm_Main::*dialog : RememberedDialogs)
        INI->RestoreDialog(&(this->*dialog));
}

void TForm_Main::GUI_FormClose() {
    INI->SelectSection(objectName().toStdString());
    for (TFileDialogState TForm_Main::*dialog : RememberedDialogs)
        INI->StoreDialog(&(this->*dialog));
    StoreFitSettings();
    StoreRecent();
    Editor_->StoreSettings();
    TileBankWindow_->StoreSettings();
}

void TForm_Main::GUI_FormKeyDown(int& key, Qt::KeyboardModifiers) {
    if (key == Qt::Key_Escape) {
        // Ends the message loop directly: the close handler does not run, and the dialogs of this
        // run are forgotten; what was opened stays in the recent list.
        if (MayQuit()) {
            StoreRecent();
            Document_.DiscardRecovery();
            QCoreApplication::exit(0);
        }
        key = 0;
    }
}

void TForm_Main::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!event->spontaneous()) Places->Shown();
}

void TForm_Main::closeEvent(QCloseEvent* event) {
    bool mayQuit = true;
    if (Asking_) Guarded([&] { mayQuit = MayQuit(); });
    if (!mayQuit) {
        event->ignore();
        return;
    }
    Guarded([this] { GUI_FormClose(); });
    Guarded([this] { Places->Store(PreviewWindow); });
    // Asked and answered: the work was saved or discarded. Unasked, its copy stays for the next start.
    if (Asking_) Guarded([this] { Document_.DiscardRecovery(); });
    event->accept();
}

bool TForm_Main::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget->window() == this) {
            auto* press = static_cast<QKeyEvent*>(event);
            int key = press->key();
            Guarded([&] { GUI_FormKeyDown(key, press->modifiers()); });
            if (key == 0) return true;
        }
    } else if (event->type() == QEvent::ToolTip && watched == Image_Tilemap) {
        const auto& help = static_cast<const QHelpEvent&>(*event);
        Guarded([&] { ShowInspectorTip(help); });
        return true;
    } else if (event->type() == QEvent::Shortcut) {
        if (watched == ui->GBox_Tiles || watched == ui->GBox_Load || watched == ui->GBox_Save) {
            FocusFirstControlOf(static_cast<QWidget*>(watched));
            return true;
        }
    }
    if (ViewEvent(watched, event) || FactsEvent(watched, event)) return true;
    return QMainWindow::eventFilter(watched, event);
}

// The toolkit would return to the control of the group that had the focus last; the group's
// accelerator always leads to its first control.
void TForm_Main::FocusFirstControlOf(QWidget* group) {
    for (QWidget* w = group->nextInFocusChain(); w && w != group; w = w->nextInFocusChain()) {
        if (group->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus &&
            w->isVisibleTo(group) && w->isEnabled()) {
            w->setFocus(Qt::ShortcutFocusReason);
            return;
        }
    }
}

void TForm_Main::FollowDocument() {
    // Cells show in the map alone; tiles and colours also in the thumbnails.
    connect(&Document_, &TDocument::CellsChanged, this, [this] {
        MarkTouched();
        RefreshViews(false);
    });
    for (auto changed : {&TDocument::TilesChanged, &TDocument::PaletteChanged})
        connect(&Document_, changed, this, [this] {
            MarkTouched();
            RefreshViews(true);
        });
    connect(&Document_, &TDocument::WorkspaceReplaced, this, [this] { RefreshViews(true); });
    connect(&Document_, &TDocument::NamesChanged, this, [this] { RefreshTitle(); });
    connect(&Document_, &TDocument::UnsavedChanged, this, [this](bool unsaved) {
        RefreshTitle();
        emit UnsavedChanged(unsaved);
    });
}

QWidget* TForm_Main::MapWidget() {
    return Image_Tilemap;
}

QWidget* TForm_Main::SwatchWidget() {
    return Image_Palette;
}

TCellPosition TForm_Main::CellAt(QPoint view) const {
    const auto floorDiv = [](int value, int by) {
        return value >= 0 ? value / by : -((-value + by - 1) / by);
    };
    const QPoint map = ToMapPoint(view);
    return {floorDiv(map.x(), TMode7Data::CellSide), floorDiv(map.y(), TMode7Data::CellSide)};
}

QRect TForm_Main::ViewRect(const TCellRect& cells) const {
    const TZoom zoom = Zoom();
    const auto side = [&](int cell) { return zoom.ToView(cell * TMode7Data::CellSide); };
    return {QPoint(side(cells.FirstColumn), side(cells.FirstRow)),
            QPoint(side(cells.LastColumn + 1) - 1, side(cells.LastRow + 1) - 1)};
}

void TForm_Main::ShowBarAboveMap(QWidget* bar) {
    if (!bar->isHidden()) return;
    const bool shown = Image_Tilemap->isVisible();
    const QPoint before = Image_Tilemap->mapToGlobal(QPoint(0, 0));
    bar->show();
    if (!shown) return;
    // The bar takes its height from the top of the map's box; scrolling by as much keeps every
    // pixel of the map where it was under the pointer. The box grows its range by that height, so
    // the scroll always fits.
    layout()->activate();
    const QPoint moved = Image_Tilemap->mapToGlobal(QPoint(0, 0)) - before;
    QScrollBar* horizontal = ScrollBox->horizontalScrollBar();
    QScrollBar* vertical = ScrollBox->verticalScrollBar();
    horizontal->setValue(horizontal->value() + moved.x());
    vertical->setValue(vertical->value() + moved.y());
}

void TForm_Main::RefreshViews(bool rebuild_thumbnails) {
    RefreshImage(Image_Tilemap);
    RefreshImage(Image_Palette);
    if (rebuild_thumbnails) RebuildTileList();
    StatusText->setText(QStringLiteral(" tiles: ") + QString::number(Data.TileCount));
    RefreshInspection();
    emit WorkspaceChanged();
}

void TForm_Main::RefreshImage(TImageControl* image) {
    if (!image || !image->Picture()) return;
    Data.ApplyPalette(*image->Picture());
    image->UpdateColorTable();
}

void TForm_Main::RebuildTileList() {
    ImageList_Tiles.clear();
    TIndexedPicture tile;
    TIndexedPicture thumbnail;
    Data.PrepareBitmap(tile, TMode7Data::CellSide);
    Data.PrepareBitmap(thumbnail, ThumbnailSide);
    constexpr int scale = ThumbnailSide / TMode7Data::CellSide;
    ImageList_Tiles.reserve(TMode7Data::TileSlots);
    for (int t = 0; t < TMode7Data::TileSlots; ++t) {
        const std::uint8_t* source = Data.Tiles.data() + static_cast<std::size_t>(t) * TMode7Data::TileBytes;
        for (int r = 0; r < TMode7Data::CellSide; ++r)
            std::copy_n(source + r * TMode7Data::CellSide, TMode7Data::CellSide, tile.Row(r));
        // Pixel replication: every tile pixel becomes a square block, no smoothing.
        for (int y = 0; y < ThumbnailSide; ++y) {
            const std::uint8_t* from = tile.Row(y / scale);
            std::uint8_t* to = thumbnail.Row(y);
            for (int x = 0; x < ThumbnailSide; ++x)
                to[x] = from[x / scale];
        }
        ImageList_Tiles.push_back(ToPixmap(thumbnail));
    }
    LV_Tiles->viewport()->update();
}
