#include "ScrollBox.h"

#include <QEvent>
#include <QScrollBar>
#include <algorithm>

namespace {

void SetSteps(QScrollBar* bar, int visibleExtent) {
    const int page = std::max(1, visibleExtent * 9 / 10);
    bar->setPageStep(page);
    bar->setSingleStep(std::max(1, page / 10));
}

} // namespace

TScrollBox::TScrollBox(QWidget* parent) : QScrollArea(parent) {}

// The base class sets both steps to its own values whenever it lays out its scroll bars, which
// happens on these three paths; ours are applied after it.
void TScrollBox::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    UpdateSteps();
}

bool TScrollBox::viewportEvent(QEvent* event) {
    const bool handled = QScrollArea::viewportEvent(event);
    if (event->type() == QEvent::Resize) UpdateSteps();
    return handled;
}

bool TScrollBox::eventFilter(QObject* watched, QEvent* event) {
    const bool handled = QScrollArea::eventFilter(watched, event);
    if (watched == widget() && event->type() == QEvent::Resize) UpdateSteps();
    return handled;
}

void TScrollBox::UpdateSteps() {
    SetSteps(horizontalScrollBar(), viewport()->width());
    SetSteps(verticalScrollBar(), viewport()->height());
}
