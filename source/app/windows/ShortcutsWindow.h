#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class QLabel;

// One line of the list: the keys (or mouse action) and what they do.
struct TShortcutRow {
    QString Keys;
    QString Text;
};

// The commands of one menu, under its title.
struct TShortcutGroup {
    QString Title;
    QList<TShortcutRow> Rows;
};

// F1: every key and mouse action of the main window and the preview in one small table, so that
// nothing has to be found by trying. Escape and F1 close it.
class TForm_Shortcuts : public QWidget {
    Q_OBJECT

  public:
    // The menus' commands come first, then the keys, mouse actions and drops that no menu shows.
    TForm_Shortcuts(const QList<TShortcutGroup>& commands, QWidget* owner);

    QLabel* Label_Shortcuts = nullptr;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
};
