#include "UShared.h"

#include <QCursor>
#include <QPixmap>
#include <QWidget>
#include <array>
#include <cstdlib>
#include <optional>
#include <pwd.h>
#include <unistd.h>
#include <vector>

bool ConsoleRequested = false;

namespace {

// The screen-wide cursor table: index = cursor number.
std::array<std::optional<QCursor>, 5>& CursorTable() {
    static std::array<std::optional<QCursor>, 5> table;
    return table;
}

struct TCursorResource {
    int Number;
    const char* Path;
    QPoint HotSpot;
};

constexpr std::array<TCursorResource, 4> CursorResources{{
    {CursorHand, ":/cursors/Hand.xpm", {16, 16}},
    {CursorMove, ":/cursors/Move.xpm", {16, 16}},
    {CursorPick, ":/cursors/Pick.xpm", {6, 22}}, // the pipette's tip
    {CursorZoom, ":/cursors/Zoom.xpm", {8, 8}},  // the centre of the lens
}};

std::string WithoutTrailingSlash(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

std::string HomeFromPasswd() {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return {};
}

} // namespace

std::string FallbackFolder() {
    const char* home = std::getenv("HOME");
    std::string folder = home ? home : "";
    if (folder.empty()) folder = HomeFromPasswd();
    if (folder.empty()) folder = "/";
    return WithoutTrailingSlash(folder);
}

void RegisterCursors() {
    // The pictures live in the resources of a static library, which a program must load itself.
    Q_INIT_RESOURCE(tarnwick);
    for (const TCursorResource& resource : CursorResources) {
        const QPixmap picture(QString::fromLatin1(resource.Path));
        if (picture.isNull()) continue;
        CursorTable()[static_cast<std::size_t>(resource.Number)] =
            QCursor(picture, resource.HotSpot.x(), resource.HotSpot.y());
    }
}

bool IsCursorRegistered(int number) {
    return number >= 0 && number < static_cast<int>(CursorTable().size()) &&
           CursorTable()[static_cast<std::size_t>(number)].has_value();
}

QCursor CustomCursor(int number) {
    if (!IsCursorRegistered(number)) return QCursor(Qt::ArrowCursor);
    return *CursorTable()[static_cast<std::size_t>(number)];
}

// The toolkit paints every widget through its back buffer unless the widget asks to paint on the
// screen directly; so switching double buffering on means clearing that request throughout.
// Image controls are left alone: they paint inside their parent's buffer. They are told by class
// name, since the views lie above these services.
void EnableDoubleBuffering(QWidget* control) {
    control->setAttribute(Qt::WA_PaintOnScreen, false);
    for (QObject* child : control->children()) {
        QWidget* widget = qobject_cast<QWidget*>(child);
        if (widget && !widget->inherits("TImageControl")) EnableDoubleBuffering(widget);
    }
}
