#include "MapEditor.h"

#include "Application.h"
#include "CellClipboard.h"
#include "ColourEditor.h"
#include "Document.h"
#include "EditView.h"
#include "TileEditor.h"
#include "UINI.h"
#include "UShared.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QUuid>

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

// A control that takes Space for itself, as it does in viewing.
bool TakesSpace(const QObject* widget) {
    return qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QAbstractItemView*>(widget) ||
           qobject_cast<const QComboBox*>(widget);
}

bool IsTextField(const QObject* widget) {
    return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget) ||
           qobject_cast<const QTextEdit*>(widget) || qobject_cast<const QPlainTextEdit*>(widget);
}

void BringUp(QWidget* window) {
    window->show();
    window->raise();
    window->activateWindow();
}

// The dragged rectangle or the selection, and the cells a click would change, outlined over the
// map; the map's own pixels are never touched. Mouse events pass through it to the map view.
class TRectOutline : public QWidget {
  public:
    TRectOutline(QWidget* map, const TEditView& view, const std::optional<TCellRect>& rect,
                 const std::optional<TCellRect>& hover)
        : QWidget(map), View(view), Rect(rect), Hover(hover) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        if (Hover) {
            // Dark outside and light inside, so that it shows on any ground.
            const QRect area = View.ViewRect(*Hover);
            painter.setPen(QPen(Qt::black, 1));
            painter.drawRect(area.adjusted(-1, -1, 0, 0));
            painter.setPen(QPen(QColor(255, 224, 0), 1));
            painter.drawRect(area.adjusted(0, 0, -1, -1));
        }
        if (!Rect) return;
        const QRect area = View.ViewRect(*Rect);
        painter.setPen(QPen(Qt::white, 1));
        painter.drawRect(area.adjusted(0, 0, -1, -1));
        painter.setPen(QPen(Qt::black, 1, Qt::DashLine));
        painter.drawRect(area.adjusted(0, 0, -1, -1));
    }

  private:
    const TEditView& View;
    const std::optional<TCellRect>& Rect;
    const std::optional<TCellRect>& Hover;
};

} // namespace

TMapEditor::TMapEditor(TDocument& document, TEditView& view)
    : QObject(view.Window()), Document(document), View(view),
      Identity(QUuid::createUuid().toString(QUuid::WithoutBraces)) {
    setObjectName(QStringLiteral("MapEditor"));
    Tools[static_cast<int>(TToolKind::Brush)] = std::make_unique<TBrushTool>();
    Tools[static_cast<int>(TToolKind::Rectangle)] = std::make_unique<TRectangleTool>();
    Tools[static_cast<int>(TToolKind::Fill)] = std::make_unique<TFillTool>();
    Tools[static_cast<int>(TToolKind::Select)] = std::make_unique<TSelectTool>();

    Outline = new TRectOutline(View.MapWidget(), View, Shown, Hover);
    Outline->setObjectName(QStringLiteral("ToolOutline"));
    Outline->hide();
    SetUpActions();

    QListWidget* list = View.TileList();
    connect(list, &QListWidget::itemDoubleClicked, this,
            [this, list](QListWidgetItem* item) { Guarded([&] { OpenTileEditor(list->row(item)); }); });
    // Choosing a tile makes it the brush again, in place of a pasted block.
    connect(list, &QListWidget::currentRowChanged, this, [this] {
        Stamp_ = {};
        PixelStamp_ = {};
        ShowHover();
    });
    connect(&Document, &TDocument::HistoryChanged, this, [this] { ShowHistory(); });
    // Installed after the window's own key preview, so it sees keys first: Escape leaves a tool
    // before it could end the program.
    qApp->installEventFilter(this);
}

TMapEditor::~TMapEditor() {
    qApp->removeEventFilter(this);
}

void TMapEditor::SetUpActions() {
    QMainWindow* window = View.Window();
    Action_Undo = new QAction(QStringLiteral("Undo"), window);
    Action_Undo->setObjectName(QStringLiteral("Action_Undo"));
    Action_Redo = new QAction(QStringLiteral("Redo"), window);
    Action_Redo->setObjectName(QStringLiteral("Action_Redo"));
    for (QAction* action : {Action_Undo, Action_Redo}) {
        action->setEnabled(false);
        action->setShortcutContext(Qt::WindowShortcut);
        window->addAction(action);
    }
    connect(Action_Undo, &QAction::triggered, this, [this] { Guarded([&] { Document.Undo(); }); });
    connect(Action_Redo, &QAction::triggered, this, [this] { Guarded([&] { Document.Redo(); }); });

    ToolBar = new QToolBar(QStringLiteral("tools"), window);
    ToolBar->setObjectName(QStringLiteral("ToolBar_Edit"));
    ToolBar->setMovable(false);
    ToolBar->setFloatable(false);
    ToolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    ToolGroup = new QActionGroup(this);
    for (int k = 0; k < static_cast<int>(ToolActions.size()); ++k) {
        // The window owns it, so that the menus find it among its commands.
        auto* action = new QAction(QString::fromLatin1(ToolDesigns[k].Text), window);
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
    window->addToolBar(Qt::TopToolBarArea, ToolBar);
    // It would take its height from the map view: it comes once a tool is chosen, so that the
    // window looks as it always did until then.
    ToolBar->hide();
}

void TMapEditor::ShowToolBar() {
    View.ShowBarAboveMap(ToolBar);
}

void TMapEditor::ChooseTool(TToolKind tool) {
    if (Active) return; // not while a button is held
    if (tool != TToolKind::View) {
        Used = true;
        ShowToolBar();
    }
    Tool_ = tool;
    ToolActions[static_cast<std::size_t>(tool)]->setChecked(true);
    auto* select = static_cast<TSelectTool*>(Tools[static_cast<int>(TToolKind::Select)].get());
    if (tool != TToolKind::Select) select->Clear();
    ShowRect(tool == TToolKind::Select ? select->Kept() : std::nullopt);
    ShowHover();
    if (tool == TToolKind::View) {
        Outline->hide();
        View.MapWidget()->setCursor(CustomCursor(CursorHand));
    } else {
        Outline->resize(View.MapWidget()->size());
        Outline->show();
        View.MapWidget()->setCursor(Qt::CrossCursor);
    }
}

const TEditHistory& TMapEditor::History() const {
    return Document.History();
}

TMode7Data& TMapEditor::Workspace() {
    return Document.Data();
}

std::uint8_t TMapEditor::BrushTile() const {
    return static_cast<std::uint8_t>(std::clamp(View.TileList()->currentRow(), 0, TMode7Data::TileSlots - 1));
}

TCellBlock TMapEditor::Brush() const {
    if (!Stamp_.Empty()) return Stamp_;
    return {1, 1, {BrushTile()}};
}

void TMapEditor::Apply(TEdit edit) {
    ApplyEdit(std::move(edit));
}

void TMapEditor::ApplyEdit(TEdit edit) {
    Document.Commit(std::move(edit));
}

void TMapEditor::ShowHistory() {
    const auto show = [](QAction* action, const char* verb, const TEdit* step) {
        action->setEnabled(step != nullptr);
        const QString text = QString::fromLatin1(verb);
        action->setText(step ? text + QLatin1Char(' ') + QString::fromStdString(StepName(*step)) : text);
    };
    show(Action_Undo, "Undo", Document.History().NextUndo());
    show(Action_Redo, "Redo", Document.History().NextRedo());
}

void TMapEditor::ShowRect(std::optional<TCellRect> rect) {
    Shown = rect;
    Outline->update();
}

std::optional<TCellRect> TMapEditor::ClickRect() const {
    if (!Pointer || Tool_ == TToolKind::View || Tool_ == TToolKind::Select || Tool_ == TToolKind::Fill)
        return std::nullopt;
    const TCellPosition at = *Pointer;
    TCellRect rect{at.Column, at.Row, at.Column, at.Row};
    if (Tool_ == TToolKind::Rectangle) {
        // While dragging, the rectangle itself shows what the release will change.
        if (Active) return std::nullopt;
    } else {
        const int columns = !PixelStamp_.Empty() ? PixelStamp_.Columns : std::max(Stamp_.Columns, 1);
        const int rows = !PixelStamp_.Empty() ? PixelStamp_.Rows : std::max(Stamp_.Rows, 1);
        rect.LastColumn = at.Column + columns - 1;
        rect.LastRow = at.Row + rows - 1;
    }
    // Only the part on the map changes.
    if (rect.LastColumn < 0 || rect.LastRow < 0 || rect.FirstColumn >= TMode7Data::MapCells ||
        rect.FirstRow >= TMode7Data::MapCells)
        return std::nullopt;
    const auto clamp = [](int v) { return std::clamp(v, 0, TMode7Data::MapCells - 1); };
    return TCellRect{clamp(rect.FirstColumn), clamp(rect.FirstRow), clamp(rect.LastColumn),
                     clamp(rect.LastRow)};
}

void TMapEditor::ShowHover() {
    const std::optional<TCellRect> next = ClickRect();
    if (next.has_value() == Hover.has_value() &&
        (!next || (next->FirstColumn == Hover->FirstColumn && next->FirstRow == Hover->FirstRow &&
                   next->LastColumn == Hover->LastColumn && next->LastRow == Hover->LastRow)))
        return;
    // Only what the old and the new outline cover is painted again.
    QRegion dirty;
    for (const std::optional<TCellRect>& rect : {Hover, next})
        if (rect) dirty += View.ViewRect(*rect).adjusted(-2, -2, 2, 2);
    Hover = next;
    Outline->update(dirty);
}

void TMapEditor::PickTile(std::uint8_t tile) {
    Stamp_ = {};
    PixelStamp_ = {};
    ShowHover();
    QListWidget* list = View.TileList();
    if (QListWidgetItem* item = list->item(tile)) {
        list->setCurrentItem(item, QItemSelectionModel::ClearAndSelect);
        list->scrollToItem(item, QAbstractItemView::EnsureVisible);
    }
}

const TPixelBlock* TMapEditor::PixelBrush() const {
    return PixelStamp_.Empty() ? nullptr : &PixelStamp_;
}

void TMapEditor::Pasted(const TPixelBlock& pixels, const TPasteReport& report) {
    QString text = QStringLiteral("Pasted %1 x %2 cells").arg(pixels.Columns).arg(pixels.Rows);
    if (report.NewTiles > 0 || report.NewColours > 0)
        text += QStringLiteral(": %1 new %2, %3 new %4")
                    .arg(report.NewTiles)
                    .arg(report.NewTiles == 1 ? QStringLiteral("tile") : QStringLiteral("tiles"))
                    .arg(report.NewColours)
                    .arg(report.NewColours == 1 ? QStringLiteral("colour") : QStringLiteral("colours"));
    const std::string shortfall = PasteShortfall(report);
    if (!shortfall.empty()) text += QStringLiteral("; ") + QString::fromStdString(shortfall);
    emit Note(text);
}

std::string TMapEditor::ClipSource() const {
    return Identity.toStdString() + " load " + std::to_string(Document.Loads());
}

void TMapEditor::CopySelection() {
    if (!Shown) return;
    Clipboard = CopyCells(Document.Data(), *Shown);
    PutOnClipboard({ClipSource(), Clipboard, CopyCellPixels(Document.Data(), *Shown)});
}

bool TMapEditor::Paste() {
    TClipboardCells found = ReadClipboard();
    if (found.Cells) {
        // From this work as it was copied, or from work that draws those numbers alike: the
        // numbers as they are. Else the pixels, which find or make the tiles they need here.
        if (found.Cells->Source == ClipSource() ||
            NumbersShowPixels(Document.Data(), found.Cells->Numbers, found.Cells->Pixels)) {
            Stamp_ = found.Cells->Numbers;
            PixelStamp_ = {};
            return true;
        }
        Stamp_ = {};
        PixelStamp_ = std::move(found.Cells->Pixels);
        return true;
    }
    if (!found.Picture.Empty()) {
        Stamp_ = {};
        PixelStamp_ = std::move(found.Picture);
        if (found.PictureSize.width() > TMode7Data::MapSide ||
            found.PictureSize.height() > TMode7Data::MapSide)
            emit Note(QStringLiteral(
                "The picture is larger than the map: its top-left 1024 x 1024 pixels are pasted"));
        return true;
    }
    // The clipboard lost our copy (another program took it): the copy this window keeps.
    if (Clipboard.Empty()) return false;
    Stamp_ = Clipboard;
    PixelStamp_ = {};
    return true;
}

void TMapEditor::ClearSelection() {
    if (!Shown) return;
    TEdit edit = FillCellRect(Document.Data(), *Shown, 0);
    NameCells(edit, "Delete");
    ApplyEdit(std::move(edit));
}

bool TMapEditor::eventFilter(QObject* watched, QEvent* event) {
    bool taken = false;
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || widget->window() != View.Window() || IsTextField(widget)) break;
        const auto* key = static_cast<const QKeyEvent*>(event);
        if (key->key() == Qt::Key_Space && !key->isAutoRepeat()) {
            SpaceHeld = event->type() == QEvent::KeyPress;
            // Held for dragging the view on the map; a focused button or list keeps its own Space.
            taken = Tool_ != TToolKind::View && !TakesSpace(widget);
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
        if (watched == View.MapWidget()) Guarded([&] { taken = MapMouse(event); });
        if (watched == View.SwatchWidget() && event->type() == QEvent::MouseButtonDblClick) {
            const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
            const QSize size = View.SwatchWidget()->size();
            if (size.width() > 0 && size.height() > 0 && View.SwatchWidget()->rect().contains(at)) {
                const int entry = at.y() * 16 / size.height() * 16 + at.x() * 16 / size.width();
                Guarded([&] { OpenColourEditor(entry); });
                taken = true;
            }
        }
        break;
    case QEvent::Resize:
        if (watched == View.MapWidget()) Outline->resize(View.MapWidget()->size());
        break;
    case QEvent::Leave:
        if (watched == View.MapWidget() && !Active) {
            Pointer.reset();
            ShowHover();
        }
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
        if (key == Qt::Key_V && Paste()) {
            ChooseTool(TToolKind::Brush);
            ShowHover();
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
        if (!repeat && View.TileList()->currentRow() >= 0) OpenTileEditor(View.TileList()->currentRow());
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
    const auto* mouse = static_cast<const QMouseEvent*>(event);
    const TCellPosition cell = View.CellAt(mouse->position().toPoint());
    Pointer = cell;
    const bool press =
        event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick;
    // Alt+click picks the pen with a tool chosen, and while viewing once the tile editor is open.
    if (press && !Active && mouse->button() == Qt::LeftButton && (mouse->modifiers() & Qt::AltModifier) &&
        (Tool_ != TToolKind::View || (TileEditor_ && TileEditor_->isVisible()))) {
        PickPen(View.ToMapPoint(mouse->position().toPoint()));
        return true;
    }
    if (Tool_ == TToolKind::View) return false;
    TEditTool* tool = Tools[static_cast<int>(Tool_)].get();
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (Active) return true;
        if (mouse->button() == Qt::RightButton) {
            if (CellInMap(cell.Column, cell.Row))
                PickTile(
                    Document.Data()
                        .Tilemap[static_cast<std::size_t>(cell.Row * TMode7Data::MapCells + cell.Column)]);
            return true;
        }
        // The middle button, and Space with the left, drag the view as in viewing.
        if (mouse->button() != Qt::LeftButton || SpaceHeld || View.IsDragging()) return false;
        Document.BeginStroke();
        Active = tool;
        Active->Press(*this, cell);
        return true;
    case QEvent::MouseMove:
        // The view's own handlers still follow the pointer (the inspector's cell); the tile list
        // holds still while a tool is chosen.
        if (Active && (mouse->buttons() & Qt::LeftButton)) Active->Drag(*this, cell);
        ShowHover();
        return false;
    case QEvent::MouseButtonRelease:
        if (Active && mouse->button() == Qt::LeftButton) {
            TEditTool* done = Active;
            Active = nullptr;
            done->Release(*this, cell);
            Document.EndStroke();
            ShowRect(done->Kept());
            ShowHover();
            return true;
        }
        if (mouse->button() == Qt::RightButton) return true;
        // The view's drag ends with its own hand cursor; the tool's comes back once it has.
        QTimer::singleShot(0, this, [this] {
            if (Tool_ != TToolKind::View && !View.IsDragging()) View.MapWidget()->setCursor(Qt::CrossCursor);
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
    if (!TileEditor_) {
        TileEditor_ = new TTileEditor(Document, View.Window());
        if (Pen) TileEditor_->SetEntry(*Pen);
    }
    TileEditor_->SetTile(tile);
    BringUp(TileEditor_);
}

void TMapEditor::PickPen(QPoint pixel) {
    const TIndexedPicture& map = Document.Data().MapPicture;
    if (pixel.x() < 0 || pixel.y() < 0 || pixel.x() >= map.Width() || pixel.y() >= map.Height()) return;
    Pen = map.Row(pixel.y())[pixel.x()];
    if (TileEditor_) TileEditor_->SetEntry(*Pen);
    emit Note(QStringLiteral("Pen: colour %1").arg(*Pen));
}

void TMapEditor::OpenColourEditor(int entry) {
    if (entry < 0 || entry >= TMode7Data::TileSlots) return;
    if (!ColourEditor_) ColourEditor_ = new TColourEditor(Document, View.Window());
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
    ShowToolBar();
    for (int k = 0; k < static_cast<int>(ToolActions.size()); ++k)
        if (name == ToolDesigns[k].Name) ChooseTool(static_cast<TToolKind>(k));
}

void TMapEditor::StoreSettings() {
    if (!Used) return;
    INI->SelectSection(SettingsSection);
    INI->WriteEntry("Tool", ToolDesigns[static_cast<int>(Tool_)].Name);
}
