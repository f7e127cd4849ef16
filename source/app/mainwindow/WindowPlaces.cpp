#include "WindowPlaces.h"

#include "Application.h"
#include "PreviewFlight.h"
#include "UForm_Preview.h"
#include "UINI.h"
#include "UMode7Data.h"
#include "WindowPlace.h"

#include <QLayout>
#include <QMainWindow>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <cmath>
#include <optional>

namespace {

std::optional<double> ReadNumber(const char* key) {
    std::string text;
    if (!INI->ReadEntry(key, text)) return std::nullopt;
    bool ok = false;
    const double value = QString::fromStdString(text).trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<int> ReadWhole(const char* key) {
    const std::optional<double> value = ReadNumber(key);
    if (!value || *value < -1.0e6 || *value > 1.0e6) return std::nullopt;
    return static_cast<int>(std::lround(*value));
}

void WriteNumber(const char* key, double value, int decimals) {
    INI->WriteEntry(key, QString::number(value, 'f', decimals).toStdString());
}

} // namespace

TWindowPlaces::TWindowPlaces(QMainWindow& window) : QObject(&window), Window(window) {
    setObjectName(QStringLiteral("WindowPlaces"));
}

void TWindowPlaces::Restore() {
    if (!INI) return;
    INI->SelectSection(PlaceSection);
    const auto left = ReadWhole("Main.Left"), top = ReadWhole("Main.Top");
    const auto width = ReadWhole("Main.Width"), height = ReadWhole("Main.Height");
    if (!left || !top || !width || !height) return;
    const QRect place(*left, *top, std::max(*width, Window.minimumWidth()),
                      std::max(*height, Window.minimumHeight()));
    if (!FitsOnAScreen(place, ScreenAreas())) return;
    Window.setGeometry(place);
    if (ReadWhole("Main.Maximized").value_or(0) != 0)
        Window.setWindowState(Window.windowState() | Qt::WindowMaximized);
    PlaceRestored = true;
}

void TWindowPlaces::Shown() {
    if (SettleStarted) return;
    SettleStarted = true;
    // The frame is known only now; a window that would reach past the screen with it is made to fit.
    // A size or place given since is left as it is.
    QTimer::singleShot(0, this, [this, shown = Window.geometry()] {
        if (Window.geometry() == shown) Guarded([this] { KeepFrameOnScreen(); });
    });
    // The window system moves a new window by its frame and may place it anew; what it has once
    // the window settled is the place the program gave, and only later changes are the user's. A
    // window manager may tell the frame only by then: the window is made to fit once more, so that
    // on a small screen the status bar is not left below its edge.
    QTimer::singleShot(SettleMilliseconds, this, [this] {
        Guarded([this] { KeepFrameOnScreen(); });
        ShownGeometry = Window.normalGeometry();
    });
}

void TWindowPlaces::KeepFrameOnScreen() {
    const QScreen* screen = Window.screen();
    if (!screen || Window.isMaximized()) return;
    const QRect available = screen->availableGeometry();
    const QRect frame = Window.frameGeometry();
    if (available.contains(frame)) return;
    const QSize margins = frame.size() - Window.size();
    const QSize room = available.size() - margins;
    const QSize client = Window.size().boundedTo(room);
    Window.setMinimumSize(Window.minimumSize().boundedTo(room));
    Window.resize(client);
    const QSize outer = client + margins;
    Window.move(std::clamp(frame.left(), available.left(),
                           std::max(available.left(), available.right() + 1 - outer.width())),
                std::clamp(frame.top(), available.top(),
                           std::max(available.top(), available.bottom() + 1 - outer.height())));
}

void TWindowPlaces::Store(const TForm_Preview* preview) const {
    if (!INI) return;
    const bool mainChanged =
        PlaceRestored ||
        (ShownGeometry && (Window.isMaximized() || Window.normalGeometry() != *ShownGeometry));
    if (!mainChanged && !preview) return;
    INI->SelectSection(PlaceSection);
    if (mainChanged) {
        const QRect normal = Window.normalGeometry();
        INI->WriteEntryInt("Main.Left", normal.left());
        INI->WriteEntryInt("Main.Top", normal.top());
        INI->WriteEntryInt("Main.Width", normal.width());
        INI->WriteEntryInt("Main.Height", normal.height());
        INI->WriteEntryInt("Main.Maximized", Window.isMaximized() ? 1 : 0);
    }
    if (preview) {
        // The client's place, as for the main window: the frame's would move the window by its
        // title bar on every run, since the frame is not known yet when the place is restored.
        INI->WriteEntryInt("Preview.Left", preview->geometry().left());
        INI->WriteEntryInt("Preview.Top", preview->geometry().top());
        const TMode7Camera& camera = preview->Camera();
        WriteNumber("Preview.X", camera.X, 2);
        WriteNumber("Preview.Y", camera.Y, 2);
        WriteNumber("Preview.Height", camera.Height, 2);
        WriteNumber("Preview.Heading", camera.Angle, 2);
        INI->WriteEntryInt("Preview.Scale", preview->Scale());
        INI->WriteEntryInt("Preview.ScreenOver", static_cast<int>(preview->ScreenOver()));
    }
}

// The camera first, since the warning it may bring changes the window's size.
void TWindowPlaces::PlacePreview(TForm_Preview& preview) {
    if (INI) {
        INI->SelectSection(PlaceSection);
        TMode7Camera camera = preview.Camera();
        const double lowest = -Flight::Margin, highest = TMode7Data::MapSide + Flight::Margin;
        if (const auto x = ReadNumber("Preview.X")) camera.X = std::clamp(*x, lowest, highest);
        if (const auto y = ReadNumber("Preview.Y")) camera.Y = std::clamp(*y, lowest, highest);
        if (const auto height = ReadNumber("Preview.Height"))
            camera.Height = std::clamp(*height, Flight::LowestHeight, Flight::HighestHeight);
        if (const auto heading = ReadNumber("Preview.Heading")) {
            camera.Angle = std::fmod(*heading, 360.0);
            if (camera.Angle < 0) camera.Angle += 360.0;
        }
        TScreenOver over = preview.ScreenOver();
        if (const auto mode = ReadWhole("Preview.ScreenOver"); mode && *mode >= 0 && *mode <= 2)
            over = static_cast<TScreenOver>(*mode);
        preview.Restore(camera, over, ReadWhole("Preview.Scale").value_or(preview.Scale()));
    }

    // The largest scale whose window fits the screen's area with a frame like the main window's
    // (the preview's own is known only once it is shown). This also brings the layout's measure up
    // to date: a window never shown keeps its first one, and the camera's warning may have changed it.
    const QScreen* screen = Window.screen();
    if (screen)
        preview.FitScaleInto(screen->availableGeometry().size() -
                             (Window.frameGeometry().size() - Window.size()));
    else if (QLayout* layout = preview.layout())
        layout->invalidate();
    const QSize size = preview.sizeHint();
    const QRect available = screen ? screen->availableGeometry() : QRect(QPoint(0, 0), size);
    if (INI) {
        INI->SelectSection(PlaceSection);
        const auto left = ReadWhole("Preview.Left"), top = ReadWhole("Preview.Top");
        if (left && top && FitsOnAScreen(QRect(QPoint(*left, *top), size), ScreenAreas())) {
            preview.setGeometry(QRect(QPoint(*left, *top), size));
            return;
        }
    }
    preview.move(PlaceBeside(Window.frameGeometry(), size, available));
}
