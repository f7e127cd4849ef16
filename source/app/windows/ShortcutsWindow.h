#pragma once

#include <QWidget>

class QAction;
class QLabel;

// F1: every key and mouse action of the main window in one small table, so that nothing has to be
// found by trying. Escape closes it.
class TForm_Shortcuts : public QWidget {
    Q_OBJECT

  public:
    // The actions' own shortcuts and texts fill the table, after the fixed keys and mouse actions.
    TForm_Shortcuts(const QList<QAction*>& actions, QWidget* owner);

    QLabel* Label_Shortcuts = nullptr;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
};
