// The places of the main window and of the preview, and the preview's camera, kept between runs in a
// section of their own. Nothing is written there until the user has moved or resized the main
// window or opened the preview, so that a run without them leaves the settings file as before.
// Values are read without trusting them: a number that does not parse, a camera outside what the
// preview can fly, or a place on no present screen is ignored.

#include "Application.h"
#include "PreviewFlight.h"
#include "UForm_Main.h"
#include "UForm_Preview.h"
#include "UINI.h"
#include "WindowPlace.h"

#include <QLayout>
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

void TForm_Main::RestorePlace() {
    if (!INI) return;
    INI->SelectSection(PlaceSection);
    const auto left = ReadWhole("Main.Left"), top = ReadWhole("Main.Top");
    const auto width = ReadWhole("Main.Width"), height = ReadWhole("Main.Height");
    if (!left || !top || !width || !height) return;
    const QRect place(*left, *top, std::max(*width, minimumWidth()), std::max(*height, minimumHeight()));
    if (!FitsOnAScreen(place, ScreenAreas())) return;
    setGeometry(place);
    if (ReadWhole("Main.Maximized").value_or(0) != 0) setWindowState(windowState() | Qt::WindowMaximized);
    PlaceRestored = true;
}

void TForm_Main::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (SettleStarted || event->spontaneous()) return;
    SettleStarted = true;
    // The frame is known only now; a window that would reach past the screen with it is made to fit.
    // A size or place given since is left as it is.
    QTimer::singleShot(0, this, [this, shown = geometry()] {
        if (geometry() == shown) Guarded([this] { KeepFrameOnScreen(); });
    });
    // The window system moves a new window by its frame and may place it anew; what it has once
    // the window settled is the place the program gave, and only later changes are the user's. A
    // window manager may tell the frame only by then: the window is made to fit once more, so that
    // on a small screen the status bar is not left below its edge.
    QTimer::singleShot(SettleMilliseconds, this, [this] {
        Guarded([this] { KeepFrameOnScreen(); });
        ShownGeometry = normalGeometry();
    });
}

void TForm_Main::KeepFrameOnScreen() {
    const QScreen* screen = this->screen();
    if (!screen || isMaximized()) return;
    const QRect available = screen->availableGeometry();
    const QRect frame = frameGeometry();
    if (available.contains(frame)) return;
    const QSize margins = frame.size() - size();
    const QSize room = available.size() - margins;
    const QSize client = size().boundedTo(room);
    setMinimumSize(minimumSize().boundedTo(room));
    resize(client);
    const QSize outer = client + margins;
    move(std::clamp(frame.left(), available.left(),
                    std::max(available.left(), available.right() + 1 - outer.width())),
         std::clamp(frame.top(), available.top(),
                    std::max(available.top(), available.bottom() + 1 - outer.height())));
}

void TForm_Main::StorePlaces() {
    if (!INI) return;
    const bool mainChanged =
        PlaceRestored || (ShownGeometry && (isMaximized() || normalGeometry() != *ShownGeometry));
    if (!mainChanged && !PreviewWindow) return;
    INI->SelectSection(PlaceSection);
    if (mainChanged) {
        const QRect normal = normalGeometry();
        INI->WriteEntryInt("Main.Left", normal.left());
        INI->WriteEntryInt("Main.Top", normal.top());
        INI->WriteEntryInt("Main.Width", normal.width());
        INI->WriteEntryInt("Main.Height", normal.height());
        INI->WriteEntryInt("Main.Maximized", isMaximized() ? 1 : 0);
    }
    if (PreviewWindow) {
        // The client's place, as for the main window: the frame's would move the window by its
        // title bar on every run, since the frame is not known yet when the place is restored.
        INI->WriteEntryInt("Preview.Left", PreviewWindow->geometry().left());
        INI->WriteEntryInt("Preview.Top", PreviewWindow->geometry().top());
        const TMode7Camera& camera = PreviewWindow->Camera();
        WriteNumber("Preview.X", camera.X, 2);
        WriteNumber("Preview.Y", camera.Y, 2);
        WriteNumber("Preview.Height", camera.Height, 2);
        WriteNumber("Preview.Heading", camera.Angle, 2);
        INI->WriteEntryInt("Preview.Scale", PreviewWindow->Scale());
        INI->WriteEntryInt("Preview.ScreenOver", static_cast<int>(PreviewWindow->ScreenOver()));
    }
}

// Called once, when the preview was just made and is not shown yet: the camera first, since the
// warning it may bring changes the window's size.
void TForm_Main::PlacePreview() {
    if (INI) {
        INI->SelectSection(PlaceSection);
        TMode7Camera camera = PreviewWindow->Camera();
        const double lowest = -Flight::Margin, highest = TMode7Data::MapSide + Flight::Margin;
        if (const auto x = ReadNumber("Preview.X")) camera.X = std::clamp(*x, lowest, highest);
        if (const auto y = ReadNumber("Preview.Y")) camera.Y = std::clamp(*y, lowest, highest);
        if (const auto height = ReadNumber("Preview.Height"))
            camera.Height = std::clamp(*height, Flight::LowestHeight, Flight::HighestHeight);
        if (const auto heading = ReadNumber("Preview.Heading")) {
            camera.Angle = std::fmod(*heading, 360.0);
            if (camera.Angle < 0) camera.Angle += 360.0;
        }
        TScreenOver over = PreviewWindow->ScreenOver();
        if (const auto mode = ReadWhole("Preview.ScreenOver"); mode && *mode >= 0 && *mode <= 2)
            over = static_cast<TScreenOver>(*mode);
        PreviewWindow->Restore(camera, over, ReadWhole("Preview.Scale").value_or(PreviewWindow->Scale()));
    }

    // The largest scale whose window fits the screen's area with a frame like the main window's
    // (the preview's own is known only once it is shown). This also brings the layout's measure up
    // to date: a window never shown keeps its first one, and the camera's warning may have changed it.
    const QScreen* screen = this->screen();
    if (screen)
        PreviewWindow->FitScaleInto(screen->availableGeometry().size() - (frameGeometry().size() - size()));
    else if (QLayout* layout = PreviewWindow->layout())
        layout->invalidate();
    const QSize size = PreviewWindow->sizeHint();
    const QRect available = screen ? screen->availableGeometry() : QRect(QPoint(0, 0), size);
    if (INI) {
        INI->SelectSection(PlaceSection);
        const auto left = ReadWhole("Preview.Left"), top = ReadWhole("Preview.Top");
        if (left && top && FitsOnAScreen(QRect(QPoint(*left, *top), size), ScreenAreas())) {
            PreviewWindow->setGeometry(QRect(QPoint(*left, *top), size));
            return;
        }
    }
    PreviewWindow->move(PlaceBeside(frameGeometry(), size, available));
}
