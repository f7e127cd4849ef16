#pragma once

#include <QScrollArea>

// The scrolling container of the map view. A page is nine tenths of the visible extent and a
// line a tenth of a page, so that a page step keeps a strip of the old view in sight; both are
// recomputed whenever the visible extent changes.
class TScrollBox : public QScrollArea {
    Q_OBJECT

  public:
    explicit TScrollBox(QWidget* parent = nullptr);

  protected:
    void resizeEvent(QResizeEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void UpdateSteps();
};
