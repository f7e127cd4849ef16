#pragma once

#include <QObject>
#include <QRect>
#include <optional>

class QMainWindow;
class TForm_Preview;

// The places of the main window and of the preview, and the preview's camera, kept between runs in
// a section of their own. Nothing is written there until the user has moved or resized the main
// window or opened the preview, so that a run without them leaves the settings file as before.
// Values are read without trusting them: a number that does not parse, a camera outside what the
// preview can fly, or a place on no present screen is ignored.
class TWindowPlaces : public QObject {
    Q_OBJECT

  public:
    explicit TWindowPlaces(QMainWindow& window);

    // How long after the first show the window system's own moves are not taken for the user's.
    static constexpr int SettleMilliseconds = 500;

    // The main window's place from the settings, before it is first shown.
    void Restore();
    // The main window was shown (not by the window system alone).
    void Shown();
    // Shrinks and moves the shown window so that its frame lies on the screen's available area.
    void KeepFrameOnScreen();
    // preview: nullptr while it was never opened.
    void Store(const TForm_Preview* preview) const;
    // Once, when the preview was just made and is not shown yet.
    void PlacePreview(TForm_Preview& preview);

  private:
    QMainWindow& Window;
    // The window's rectangle once it settled after the first show, to tell a move or resize by the
    // user; none before.
    std::optional<QRect> ShownGeometry;
    bool SettleStarted = false;
    bool PlaceRestored = false;
};
