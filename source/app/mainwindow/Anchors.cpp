#include "Anchors.h"

#include <QEvent>
#include <QMargins>
#include <QWidget>

namespace {

class TAllSidesAnchor : public QObject {
  public:
    TAllSidesAnchor(QWidget* child, QMargins margins) : QObject(child), Child_(child), Margins_(margins) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == Child_->parentWidget() && event->type() == QEvent::Resize)
            Child_->setGeometry(Child_->parentWidget()->rect().marginsRemoved(Margins_));
        return false;
    }

  private:
    QWidget* Child_;
    QMargins Margins_;
};

} // namespace

void AnchorToAllSides(QWidget* child) {
    QWidget* parent = child->parentWidget();
    const QRect r = child->geometry();
    const QMargins margins(r.left(), r.top(), parent->width() - r.right() - 1,
                           parent->height() - r.bottom() - 1);
    parent->installEventFilter(new TAllSidesAnchor(child, margins));
}
