#pragma once

#include <QPixmap>
#include <QStyledItemDelegate>
#include <vector>

class QListView;

// The role under which a tile list item keeps the number of its image in the image list.
inline constexpr int ImageIndexRole = Qt::UserRole;

// Paints the rows of the tile list like a one-column report: the row's image from the image list
// at the left, its caption beside it, the whole row highlighted when selected (the thumbnail
// tinted), a grid line under the whole row, and every row as wide as the list.
class TTileListDelegate : public QStyledItemDelegate {
    Q_OBJECT

  public:
    static constexpr int RowHeight = 32;

    TTileListDelegate(QListView* view, const std::vector<QPixmap>* images);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  protected:
    // The rows follow the width of the list's visible area, which also changes when its
    // scroll bar comes or goes.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QListView* View_;
    QWidget* Viewport_; // kept apart: it is still asked about while the view is being destroyed
    const std::vector<QPixmap>* Images_;
};
