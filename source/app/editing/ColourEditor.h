#pragma once

#include "UMode7Data.h"

#include <QDialog>
#include <array>

class QLabel;
class QSlider;
class QSpinBox;
class TDocument;

// One palette entry as the console stores it: 5-bit red, green and blue (sliders and fields of
// 0 to 31), the 15-bit word in hex and the colour the console shows. The map follows every move
// of a slider; one drag of a slider, or one change of a field, is one step of the history.
class TColourEditor : public QDialog {
    Q_OBJECT

  public:
    TColourEditor(TDocument& document, QWidget* parent);

    void SetEntry(int entry);
    int Entry() const { return Entry_; }

    // Red, green, blue in that order.
    std::array<QSlider*, 3> Sliders{};
    std::array<QSpinBox*, 3> Fields{};
    QLabel* Word = nullptr;
    QLabel* Preview = nullptr;

  private:
    void Refresh();
    void Change(int channel, int value);

    TDocument& Document;
    TMode7Data& Data; // the document's
    int Entry_ = 0;
};
