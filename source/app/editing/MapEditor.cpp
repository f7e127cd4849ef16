#include "MapEditor.h"

#include "Application.h"
#include "ColourEditor.h"
#include "ImageControl.h"
#include "TileEditor.h"
#include "UForm_Main.h"
#include "UINI.h"
#include "UShared.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>

namespace {

struct TToolDesign {
    const char* Name;
    const char* Text;
    int Key;
};

// In the order of TToolKind.
constexpr TToolDesign ToolDesigns[] = {
    {"View", "view (V, Escape)", Qt::Key_V},   {"Brush", "brush (B)", Qt::Key_B},
    {"Rectangle", "rectangle (R)", Qt::Key_R}, {"Fill", "fill (F)", Qt::Key_F},
    {"Select", "select (S)", Qt::Key_S},
};

bool IsTextField(const QObject* widget) {
    return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget) ||
           qobject_cast<const QTextEdit*>(widget) || qobject_cast<const QPlainTextEdit*>(widget);
}

void BringUp(QWidget* window) {
    window->show();
    window->raise();
    window->activateWindow();
}

// Tiles and colours show in the thumbnails; cells do not.
bool ChangesThumbnails(const TEdit& edit) {
    return !edit.TilePixels.empty() || !edit.Colours.empty();
}

int FloorDiv(int value, int by) {
    return value >= 0 ? value / by : -((-value + by - 1) / by);
}

// The dragged rectangle or the selection, outlined over the map; the map's own pixels are never
// touched. Mouse events pass through it to the map view.
class TRectOutline : public QWidget {
  public:
    TRectOutline(QWidget* map, const TForm_Main& form, const std::optional<TCellRect>& rect)
        : QWidget(map), Form(form), Rect(rect) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        if (!Rect) return;
        const TZoom zoom = Form.Zoom();
        const auto side = [&](int cell) { return zoom.ToView(cell * TMode7Data::CellSide); };
        const QRect area(QPoint(side(Rect->FirstColumn), side(Rect->FirstRow)),
                         QPoint(side(Rect->LastColumn + 1) - 1, side(Rect->LastRow + 1) - 1));
        QPainter painter(this);
        painter.setPen(QPen(Qt::white, 1));
        painter.drawRect(area.adjusted(0, 0, -1, -1));
        painter.setPen(QPen(Qt::black, 1, Qt::DashLine));
        painter.drawRect(area.adjusted(0, 0, -1, -1));
    }

  private:
    const TForm_Main& Form;
    const std::optional<TCellRect>& Rect;
};

} // namespace

TMapEditor::TMapEditor(TForm_Main& form) : QObject(&form), Form(form) {
    setObjectName(QStringLiteral("MapEditor"));
    Tools[static_cast<int>(TToolKind::Brush)] = std::make_unique<TBrushTool>();
    Tools[static_cast<int>(TToolKind::Rectangle)] = std::make_unique<TRectangleTool>();
    Tools[static_cast<int>(TToolKind::Fill)] = std::make_unique<TFillTool>();
    Tools[static_cast<int>(TToolKind::Select)] = std::make_unique<TSelectTool>();

    Outline = new TRectOutline(Form.Image_Tilemap, Form, Shown);
    Outline->setObjectName(QStringLiteral("ToolOutline"));
    Outline->hide();
    SetUpActions();

    connect(Form.LV_Tiles, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { Guarded([&] { OpenTileEditor(Form.LV_Tiles->row(item)); }); });
    // Choosing a tile makes it the brush again, in place of a pasted block.
    connect(Form.LV_Tiles, &QListWidget::currentRowChanged, this, [this] { Stamp_ = {}; });
    // Anything else that changes the workspace (a load, a fit) starts a new history.
    connect(&Form, &TForm_Main::WorkspaceChanged, this, [this] {
        if (Refreshing) return;
        History_.Clear();
        // Work that only a save keeps (a fit) lies under the new history: undoing every edit
        // does not make it saved.
        if (Form.HasUnsavedWork()) History_.ResetClean();
        ShowHistory();
    });
    connect(&Form, &TForm_Main::UnsavedChanged, this, [this](bool unsaved) {
        if (Marking) return;
        if (!unsaved)
            History_.SetClean();
        else
            History_.ResetClean();
    });
    // Installed after the window's own key preview, so it sees keys first: Escape leaves a tool
    // before it could end the program.
    qApp->installEventFilter(this);
}

TMapEditor::~TMapEditor() {
    qApp->removeEventFilter(this);
}

void TMapEditor::SetUpActions() {
    Action_Undo = new QAction(QStringLiteral("Undo"), &Form);
    Action_Undo->setObjectName(QStringLiteral("Action_Undo"));
    Action_Redo = new QAction(QStringLiteral("Redo"), &Form);
    Action_Redo->setObjectName(QStringLiteral("Action_Redo"));
    for (QAction* action : {Action_Undo, Action_Redo}) {
        action->setEnabled(false);
        action->setShortcutContext(Qt::WindowShortcut);
        Form.addAction(action);
    }
    connect(Action_Undo, &QAction::triggered, this, [this] { Guarded([&] { Undo(); }); });
    connect(Action_Redo, &QAction::triggered, this, [this] { Guarded([&] { Redo(); }); });

    ToolBar = new QToolBar(QStringLiteral("tools"), &Form);
    ToolBar->setObjectName(QStringLiteral("ToolBar_Edit"));
    ToolBar->setMovable(false);
    ToolBar->setFloatable(false);
    ToolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    ToolGroup = new QActionGroup(this);
    for (int k = 0; k < static_cast<int>(ToolActions.size()); ++k) {
        // The window owns it, so that the menus find it among its commands.
        auto* action = new QAction(QString::fromLatin1(ToolDesigns[k].Text), &Form);
        action->setObjectName(QStringLiteral("Action_Tool") + QString::fromLatin1(ToolDesigns[k].Name));
        action->setCheckable(true);
        action->setChecked(k == 0);
        ToolGroup->addAction(action);
        ToolBar->addAction(action);
        connect(action, &QAction::triggered, this,
                [this, k] { Guarded([&] { ChooseTool(static_cast<TToolKind>(k)); }); });
        ToolActions[static_cast<std::size_t>(k)] = action;
    }
    ToolBar->addSeparator();
    ToolBar->addAction(Action_Undo);
    ToolBar->addAction(Action_Redo);
    Form.addToolBar(Qt::TopToolBarArea, ToolBar);
    // It would take its height from the map view: it comes once a tool is chosen, so that the
    // window looks as it always did until then.
    ToolBar->hide();
}

void TMapEditor::ChooseTool(TToolKind tool) {
    if (Active) return; // not while a button is held
    if (tool != TToolKind::View) {
        Used = true;
        ToolBar->show();
    }
    Tool_ = tool;
    ToolActions[static_cast<std::size_t>(tool)]->setChecked(true);
    auto* select = static_cast<TSelectTool*>(Tools[static_cast<int>(TToolKind::Select)].get());
    if (tool != TToolKind::Select) select->Clear();
    ShowRect(tool == TToolKind::Select ? select->Kept() : std::nullopt);
    if (tool == TToolKind::View) {
        Outline->hide();
        Form.Image_Tilemap->setCursor(CustomCursor(CursorHand));
    } else {
        Outline->resize(Form.Image_Tilemap->size());
        Outline->show();
        Form.Image_Tilemap->setCursor(Qt::CrossCursor);
    }
}

TMode7Data& TMapEditor::Workspace() {
    return Form.Data;
}

std::uint8_t TMapEditor::BrushTile() const {
    return static_cast<std::uint8_t>(std::clamp(Form.LV_Tiles->currentRow(), 0, TMode7Data::TileSlots - 1));
}

TCellBlock TMapEditor::Brush() const {
    if (!Stamp_.Empty()) return Stamp_;
    return {1, 1, {BrushTile()}};
}

void TMapEditor::Apply(TEdit edit) {
    ApplyEdit(std::move(edit));
}

void TMapEditor::ApplyEdit(TEdit edit) {
    if (edit.Empty()) return;
    const bool thumbnails = ChangesThumbnails(edit);
    History_.Push(std::move(edit), InStroke ? Stroke : ++Stroke);
    Refresh(thumbnails);
    HistoryChanged();
}

void TMapEditor::Undo() {
    const TEdit* step = History_.Undo(Form.Data);
    if (!step) return;
    Refresh(ChangesThumbnails(*step));
    HistoryChanged();
}

void TMapEditor::Redo() {
    const TEdit* step = History_.Redo(Form.Data);
    if (!step) return;
    Refresh(ChangesThumbnails(*step));
    HistoryChanged();
}

void TMapEditor::ShowHistory() {
    const auto show = [](QAction* action, const char* verb, const TEdit* step) {
        action->setEnabled(step != nullptr);
        const QString text = QString::fromLatin1(verb);
        action->setText(step ? text + QLatin1Char(' ') + QString::fromStdString(StepName(*step)) : text);
    };
    show(Action_Undo, "Undo", History_.NextUndo());
    show(Action_Redo, "Redo", History_.NextRedo());
}

void TMapEditor::HistoryChanged() {
    ShowHistory();
    // Every edit, undo and redo changes what a save would write; the state a save wrote is clean.
    Marking = true;
    if (History_.IsClean())
        Form.SetUnsaved(false);
    else
        Form.MarkUnsaved();
    Marking = false;
}

void TMapEditor::BeginStroke() {
    ++Stroke;
    InStroke = true;
}

void TMapEditor::EndStroke() {
    InStroke = false;
}

void TMapEditor::Refresh(bool thumbnails) {
    Refreshing = true;
    Form.RefreshViews(thumbnails);
    Refreshing = false;
}

void TMapEditor::ShowRect(std::optional<TCellRect> rect) {
    Shown = rect;
    Outline->update();
}

TCellPosition TMapEditor::CellAt(QPoint view) const {
    const QPoint map = Form.ToMapPoint(view);
    return {FloorDiv(map.x(), TMode7Data::CellSide), FloorDiv(map.y(), TMode7Data::CellSide)};
}

void TMapEditor::PickTile(std::uint8_t tile) {
    Stamp_ = {};
    if (QListWidgetItem* item = Form.LV_Tiles->item(tile)) {
        Form.LV_Tiles->setCurrentItem(item, QItemSelectionModel::ClearAndSelect);
        Form.LV_Tiles->scrollToItem(item, QAbstractItemView::EnsureVisible);
    }
}

void TMapEditor::CopySelection() {
    if (Shown) Clipboard = CopyCells(Form.Data, *Shown);
}

void TMapEditor::ClearSelection() {
    if (Shown) ApplyEdit(FillCellRect(Form.Data, *Shown, 0));
}

bool TMapEditor::eventFilter(QObject* watched, QEvent* event) {
    bool taken = false;
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || widget->window() != &Form || IsTextField(widget)) break;
        const auto* key = static_cast<const QKeyEvent*>(event);
        if (key->key() == Qt::Key_Space && !key->isAutoRepeat()) {
            SpaceHeld = event->type() == QEvent::KeyPress;
            // Held for dragging the view; it would press a focused button otherwise.
            taken = Tool_ != TToolKind::View;
            break;
        }
        if (event->type() == QEvent::KeyPress)
            Guarded([&] { taken = KeyPress(watched, key->key(), key->modifiers(), key->isAutoRepeat()); });
        break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
        if (watched == Form.Image_Tilemap) Guarded([&] { taken = MapMouse(event); });
        if (watched == Form.Image_Palette && event->type() == QEvent::MouseButtonDblClick) {
            const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
            const QSize size = Form.Image_Palette->size();
            if (size.width() > 0 && size.height() > 0 && Form.Image_Palette->rect().contains(at)) {
                const int entry = at.y() * 16 / size.height() * 16 + at.x() * 16 / size.width();
                Guarded([&] { OpenColourEditor(entry); });
                taken = true;
            }
        }
        break;
    case QEvent::Resize:
        if (watched == Form.Image_Tilemap) Outline->resize(Form.Image_Tilemap->size());
        break;
    default:
        break;
    }
    return taken || QObject::eventFilter(watched, event);
}

bool TMapEditor::KeyPress(QObject*, int key, Qt::KeyboardModifiers modifiers, bool repeat) {
    const Qt::KeyboardModifiers held =
        modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier);
    // With or without modifiers, so that no Escape meant for the tool ends the program.
    if (key == Qt::Key_Escape) {
        if (Tool_ == TToolKind::View) return false; // viewing: the window's own Escape
        ChooseTool(TToolKind::View);
        return true;
    }
    if (held == Qt::ControlModifier && Tool_ != TToolKind::View) {
        if (key == Qt::Key_C && Shown && Tool_ == TToolKind::Select) {
            CopySelection();
            return true;
        }
        if (key == Qt::Key_V && !Clipboard.Empty()) {
            Stamp_ = Clipboard;
            ChooseTool(TToolKind::Brush);
            return true;
        }
        return false;
    }
    if (held != Qt::NoModifier) return false;
    if (key == Qt::Key_Delete && Tool_ == TToolKind::Select && Shown) {
        if (!repeat) ClearSelection();
        return true;
    }
    if (key == Qt::Key_T) {
        if (!repeat && Form.LV_Tiles->currentRow() >= 0) OpenTileEditor(Form.LV_Tiles->currentRow());
        return true;
    }
    for (int k = 0; k < static_cast<int>(ToolActions.size()); ++k) {
        if (ToolDesigns[k].Key != key) continue;
        ChooseTool(static_cast<TToolKind>(k));
        return true;
    }
    return false;
}

bool TMapEditor::MapMouse(QEvent* event) {
    if (Tool_ == TToolKind::View) return false;
    const auto* mouse = static_cast<const QMouseEvent*>(event);
    const TCellPosition cell = CellAt(mouse->position().toPoint());
    TEditTool* tool = Tools[static_cast<int>(Tool_)].get();
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (Active) return true;
        if (mouse->button() == Qt::RightButton) {
            if (CellInMap(cell.Column, cell.Row))
                PickTile(
                    Form.Data
                        .Tilemap[static_cast<std::size_t>(cell.Row * TMode7Data::MapCells + cell.Column)]);
            return true;
        }
        // The middle button, and Space with the left, drag the view as in viewing.
        if (mouse->button() != Qt::LeftButton || SpaceHeld || Form.IsDragging()) return false;
        BeginStroke();
        Active = tool;
        Active->Press(*this, cell);
        return true;
    case QEvent::MouseMove:
        // The view's own handlers still follow the pointer (the inspector's cell); the tile list
        // holds still while a tool is chosen.
        if (Active && (mouse->buttons() & Qt::LeftButton)) Active->Drag(*this, cell);
        return false;
    case QEvent::MouseButtonRelease:
        if (Active && mouse->button() == Qt::LeftButton) {
            TEditTool* done = Active;
            Active = nullptr;
            done->Release(*this, cell);
            EndStroke();
            ShowRect(done->Kept());
            return true;
        }
        if (mouse->button() == Qt::RightButton) return true;
        // The view's drag ends with its own hand cursor; the tool's comes back once it has.
        QTimer::singleShot(0, this, [this] {
            if (Tool_ != TToolKind::View && !Form.IsDragging())
                Form.Image_Tilemap->setCursor(Qt::CrossCursor);
        });
        return false;
    default:
        return false;
    }
}

TTileEditor* TMapEditor::TileEditor() const {
    return TileEditor_;
}

TColourEditor* TMapEditor::ColourEditor() const {
    return ColourEditor_;
}

void TMapEditor::OpenTileEditor(int tile) {
    if (tile < 0 || tile >= TMode7Data::TileSlots) return;
    if (!TileEditor_) TileEditor_ = new TTileEditor(*this, Form.Data, &Form);
    TileEditor_->SetTile(tile);
    BringUp(TileEditor_);
}

void TMapEditor::OpenColourEditor(int entry) {
    if (entry < 0 || entry >= TMode7Data::TileSlots) return;
    if (!ColourEditor_) ColourEditor_ = new TColourEditor(*this, Form.Data, &Form);
    ColourEditor_->SetEntry(entry);
    BringUp(ColourEditor_);
}

void TMapEditor::RestoreSettings() {
    if (!INI) return;
    INI->SelectSection(SettingsSection);
    std::string name;
    if (!INI->ReadEntry("Tool", name)) return;
    // The section exists, so it is kept up to date from now on.
    Used = true;
    ToolBar->show();
    for (int k = 0; k < static_cast<int>(ToolActions.size()); ++k)
        if (name == ToolDesigns[k].Name) ChooseTool(static_cast<TToolKind>(k));
}

void TMapEditor::StoreSettings() {
    if (!Used) return;
    INI->SelectSection(SettingsSection);
    INI->WriteEntry("Tool", ToolDesigns[static_cast<int>(Tool_)].Name);
}
