#include "TileListDelegate.h"

#include <QListView>
#include <QPainter>
#include <QResizeEvent>

TTileListDelegate::TTileListDelegate(QListView* view, const std::vector<QPixmap>* images)
    : QStyledItemDelegate(view), View_(view), Viewport_(view->viewport()), Images_(images) {
    Viewport_->installEventFilter(this);
}

bool TTileListDelegate::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Viewport_ && event->type() == QEvent::Resize) {
        const auto* resize = static_cast<QResizeEvent*>(event);
        if (resize->size().width() != resize->oldSize().width()) View_->doItemsLayout();
    }
    return QStyledItemDelegate::eventFilter(watched, event);
}

void TTileListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    const QRect row = option.rect;
    const QRect caption = row.adjusted(RowHeight, 0, 0, 0);
    const bool selected = option.state & QStyle::State_Selected;
    painter->save();

    // The highlight uses the active colours whether or not the list has the focus.
    if (selected) painter->fillRect(row, option.palette.brush(QPalette::Active, QPalette::Highlight));

    bool ok = false;
    const int image = index.data(ImageIndexRole).toInt(&ok);
    if (ok && image >= 0 && static_cast<std::size_t>(image) < Images_->size()) {
        const QPixmap& thumbnail = (*Images_)[static_cast<std::size_t>(image)];
        painter->drawPixmap(row.topLeft(), thumbnail);
        // The thumbnails are opaque: the highlight is blended over a selected one at half strength,
        // so that the selection covers the whole row and the tile stays recognisable.
        if (selected) {
            QColor tint = option.palette.color(QPalette::Active, QPalette::Highlight);
            tint.setAlpha(128);
            painter->fillRect(QRect(row.topLeft(), thumbnail.size()), tint);
        }
    }

    painter->setPen(
        option.palette.color(QPalette::Active, selected ? QPalette::HighlightedText : QPalette::Text));
    painter->setFont(option.font);
    painter->drawText(caption.adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      index.data(Qt::DisplayRole).toString());

    // The grid line spans the whole row, thumbnail included, like the selection.
    painter->setPen(option.palette.color(QPalette::Button));
    painter->drawLine(row.left(), row.bottom(), row.right(), row.bottom());
    painter->restore();
}

QSize TTileListDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return {Viewport_->width(), RowHeight};
}
