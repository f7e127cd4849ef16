#include "ShortcutsWindow.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

using TRow = TShortcutRow;

QString Table(const QString& title, const QList<TRow>& rows) {
    QString html = QStringLiteral("<p><b>%1</b></p><table cellspacing=\"0\" cellpadding=\"2\">").arg(title);
    for (const TRow& row : rows)
        html += QStringLiteral("<tr><td style=\"padding-right:16px\"><b>%1</b></td><td>%2</td></tr>")
                    .arg(row.Keys.toHtmlEscaped(), row.Text.toHtmlEscaped());
    return html + QStringLiteral("</table>");
}

} // namespace

TForm_Shortcuts::TForm_Shortcuts(const QList<TShortcutGroup>& commands, QWidget* owner)
    : QWidget(owner, Qt::Window) {
    setObjectName(QStringLiteral("Form_Shortcuts"));
    setWindowTitle(QStringLiteral("Keys and mouse"));

    QString html;
    for (const TShortcutGroup& group : commands)
        html += Table(group.Title, group.Rows);
    const QList<TRow> keys{
        {QStringLiteral("Alt+L, Alt+S, Alt+T"),
         QStringLiteral("to the load buttons, save buttons, tile list")},
        {QStringLiteral("Tab"), QStringLiteral("next button, list or the map view")},
        {QStringLiteral("Escape"),
         QStringLiteral("end the program (the dialogs' folders of this run are not kept; unsaved work "
                        "is asked about first)")},
    };
    const QList<TRow> map{
        {QStringLiteral("drag with any button"), QStringLiteral("move the map")},
        {QStringLiteral("pointer over a cell"),
         QStringLiteral("its tile becomes the current one in the tile list")},
        {QStringLiteral("Ctrl+wheel"), QStringLiteral("zoom around the pointer")},
        {QStringLiteral("wheel, Shift+wheel"), QStringLiteral("scroll up and down, left and right")},
        {QStringLiteral("arrows"), QStringLiteral("scroll by a cell (once the map view has the focus)")},
        {QStringLiteral("Page Up, Page Down"), QStringLiteral("scroll by a screen")},
        {QStringLiteral("Home, End"), QStringLiteral("to the top left, to the bottom right")},
    };
    const QList<TRow> drops{
        {QStringLiteral("a BMP of 1, 4 or 8 bits, a palette PNG"),
         QStringLiteral("loads as the picture button does, with its own colours and indices")},
        {QStringLiteral("any other PNG or BMP picture"),
         QStringLiteral("is fitted with the fit options (dropped alone)")},
        {QStringLiteral("files of 65,536, 16,384 or 512 bytes"),
         QStringLiteral("load as VRAM image, tilemap or palette (.vram, .tilemap or .map, .pal)")},
    };
    const QList<TRow> editing{
        {QStringLiteral("B, R, F, S"),
         QStringLiteral("brush, rectangle, fill, select (then the left button on the map)")},
        {QStringLiteral("V, Escape"), QStringLiteral("back to viewing")},
        {QStringLiteral("right button"),
         QStringLiteral("in a tool: the tile under the pointer becomes the brush")},
        {QStringLiteral("middle button, Space+drag"), QStringLiteral("in a tool: move the map")},
        {QStringLiteral("Ctrl+C, Ctrl+V, Delete"),
         QStringLiteral("copy the selected cells, make them the brush, set them to tile 0")},
        {QStringLiteral("T, double click in the tile list"), QStringLiteral("draw the tile's pixels")},
        {QStringLiteral("double click in the swatch"), QStringLiteral("change the colour")},
    };
    const QList<TRow> preview{
        {QStringLiteral("Up, Down"), QStringLiteral("forward, back")},
        {QStringLiteral("Left, Right"), QStringLiteral("turn")},
        {QStringLiteral("Page Up, Page Down"), QStringLiteral("higher, lower")},
        {QStringLiteral("Ctrl+E"), QStringLiteral("save the frame, then its HDMA tables")},
        {QStringLiteral("Escape"), QStringLiteral("close the preview")},
    };

    Label_Shortcuts = new QLabel(this);
    Label_Shortcuts->setObjectName(QStringLiteral("Label_Shortcuts"));
    Label_Shortcuts->setTextFormat(Qt::RichText);
    Label_Shortcuts->setText(
        html + Table(QStringLiteral("Keys"), keys) + Table(QStringLiteral("Map view"), map) +
        Table(QStringLiteral("Drop files on the window"), drops) + Table(QStringLiteral("Editing"), editing) +
        Table(QStringLiteral("Mode 7 preview"), preview));
    Label_Shortcuts->setContentsMargins(9, 9, 9, 9);
    // The list is longer than many screens are high: it scrolls, in a window that fits the free
    // area of its screen.
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("ScrollBox_Shortcuts"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(Label_Shortcuts);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
    const QSize whole = Label_Shortcuts->sizeHint();
    QSize size(whole.width() + scroll->verticalScrollBar()->sizeHint().width(), whole.height());
    const QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        // Room for a title bar and frame, which are not known before the window is shown.
        const QSize room = screen->availableGeometry().size() - QSize(16, 48);
        size = size.boundedTo(room);
    }
    resize(size);
}

void TForm_Shortcuts::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_F1) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}
