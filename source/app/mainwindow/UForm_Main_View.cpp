// The map view's magnification (Ctrl+wheel around the pointer, Ctrl+Plus, Ctrl+Minus, Ctrl+0 for
// 1:1, Ctrl+9 to see the whole map), its keys while it has the focus (arrows by a cell, Page Up and
// Page Down by a screen, Home and End to the corners) and the grid (Ctrl+G) of cells, or of 16 or
// 32 pixels.
//
// The view control takes the magnified size and scrolls inside its container as at 1:1; the mouse
// handlers get view coordinates, and only the lookups that need a cell go through ToMapPoint.

#include "Application.h"
#include "ImageControl.h"
#include "UForm_Main.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QKeyEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <string>

void TForm_Main::SetUpView() {
    Action_ZoomIn = AddCommand("Action_ZoomIn", "zoom in");
    Action_ZoomOut = AddCommand("Action_ZoomOut", "zoom out");
    Action_ZoomOne = AddCommand("Action_ZoomOne", "zoom 1:1");
    Action_ZoomFit = AddCommand("Action_ZoomFit", "whole map in sight");
    Action_Grid = AddCommand("Action_Grid", "grid on or off (of cells from zoom 100%)");
    Action_Grid->setCheckable(true);
    // Choosing a spacing shows the grid at it.
    auto* spacings = new QActionGroup(this);
    for (const int spacing : {8, 16, 32}) {
        const std::string name = "Action_Grid" + std::to_string(spacing);
        QAction* action = AddCommand(name.c_str(), QStringLiteral("grid of %1 x %1 pixels").arg(spacing));
        action->setCheckable(true);
        action->setChecked(spacing == 8);
        spacings->addAction(action);
        connect(action, &QAction::triggered, this, [this, spacing] {
            Image_Tilemap->SetGridSpacing(spacing);
            Action_Grid->setChecked(true);
        });
    }

    const auto centre = [this] { return ScrollBox->viewport()->rect().center(); };
    connect(Action_ZoomIn, &QAction::triggered, this,
            [this, centre] { Guarded([&] { SetZoomStep(ZoomStep_ + 1, centre()); }); });
    connect(Action_ZoomOut, &QAction::triggered, this,
            [this, centre] { Guarded([&] { SetZoomStep(ZoomStep_ - 1, centre()); }); });
    connect(Action_ZoomOne, &QAction::triggered, this,
            [this, centre] { Guarded([&] { SetZoomStep(MapZoom::OneStep, centre()); }); });
    connect(Action_ZoomFit, &QAction::triggered, this, [this] {
        Guarded([&] {
            // Measured without scroll bars, which go away once the map fits.
            SetZoomStep(MapZoom::FitStep(ScrollBox->maximumViewportSize(), TMode7Data::MapSide), QPoint());
        });
    });
    connect(Action_Grid, &QAction::toggled, this, [this](bool on) { Image_Tilemap->SetGrid(on); });

    // The map view takes the focus when clicked or tabbed to, for its keys: after the buttons, so
    // that the map can be scrolled and inspected without a mouse.
    ScrollBox->setFocusPolicy(Qt::StrongFocus);
}

TZoom TForm_Main::Zoom() const {
    return MapZoom::Step(ZoomStep_);
}

QPoint TForm_Main::ToMapPoint(QPoint view) const {
    const TZoom zoom = Zoom();
    return {zoom.ToMap(view.x()), zoom.ToMap(view.y())};
}

void TForm_Main::SetZoomStep(int step, QPoint anchor) {
    step = std::clamp(step, 0, MapZoom::StepCount - 1);
    if (step == ZoomStep_) return;
    QScrollBar* horizontal = ScrollBox->horizontalScrollBar();
    QScrollBar* vertical = ScrollBox->verticalScrollBar();
    // The map point under the anchor, in map pixels with fractions.
    const double before = Zoom().Factor();
    const double mapX = (horizontal->value() + anchor.x()) / before;
    const double mapY = (vertical->value() + anchor.y()) / before;

    ZoomStep_ = step;
    const TZoom zoom = Zoom();
    Image_Tilemap->SetZoom(zoom);
    horizontal->setValue(static_cast<int>(std::lround(mapX * zoom.Factor())) - anchor.x());
    vertical->setValue(static_cast<int>(std::lround(mapY * zoom.Factor())) - anchor.y());
    RefreshFacts();
}

bool TForm_Main::ViewEvent(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Wheel && (watched == Image_Tilemap || watched == ScrollBox->viewport())) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        if (!(wheel->modifiers() & Qt::ControlModifier)) {
            if (!(wheel->modifiers() & Qt::ShiftModifier)) return false;
            // Sideways by the distance the wheel alone goes down; the scroll bar would take Shift
            // for a page. Some systems turn a shifted wheel into a sideways one already.
            const QPoint angle = wheel->angleDelta();
            const int delta = angle.y() != 0 ? angle.y() : angle.x();
            const int step = ScrollBox->verticalScrollBar()->singleStep() * QApplication::wheelScrollLines();
            QScrollBar* horizontal = ScrollBox->horizontalScrollBar();
            horizontal->setValue(horizontal->value() - static_cast<int>(std::lround(delta / 120.0 * step)));
            return true;
        }
        const int delta = wheel->angleDelta().y();
        if (delta == 0) return true;
        const QPoint anchor = ScrollBox->viewport()->mapFromGlobal(wheel->globalPosition().toPoint());
        Guarded([&] { SetZoomStep(ZoomStep_ + (delta > 0 ? 1 : -1), anchor); });
        return true;
    }
    if (event->type() == QEvent::KeyPress && watched == ScrollBox) {
        const auto* press = static_cast<QKeyEvent*>(event);
        if (press->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier)) return false;
        bool handled = false;
        Guarded([&] { handled = ScrollByKey(press->key()); });
        return handled;
    }
    return false;
}

bool TForm_Main::ScrollByKey(int key) {
    QScrollBar* horizontal = ScrollBox->horizontalScrollBar();
    QScrollBar* vertical = ScrollBox->verticalScrollBar();
    const int cell = std::max(1, Zoom().ToView(TMode7Data::CellSide));
    switch (key) {
    case Qt::Key_Left:
        horizontal->setValue(horizontal->value() - cell);
        return true;
    case Qt::Key_Right:
        horizontal->setValue(horizontal->value() + cell);
        return true;
    case Qt::Key_Up:
        vertical->setValue(vertical->value() - cell);
        return true;
    case Qt::Key_Down:
        vertical->setValue(vertical->value() + cell);
        return true;
    case Qt::Key_PageUp:
        vertical->setValue(vertical->value() - vertical->pageStep());
        return true;
    case Qt::Key_PageDown:
        vertical->setValue(vertical->value() + vertical->pageStep());
        return true;
    case Qt::Key_Home:
        horizontal->setValue(0);
        vertical->setValue(0);
        return true;
    case Qt::Key_End:
        horizontal->setValue(horizontal->maximum());
        vertical->setValue(vertical->maximum());
        return true;
    default:
        return false;
    }
}
