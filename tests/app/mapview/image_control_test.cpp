// The image control: it shows an indexed picture over the picture's own pixels, recolours it by
// its colour table alone, stretches without smoothing and reports the mouse in picture
// coordinates.

#include "AppTestMain.h"
#include "ImageControl.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// Checks that the control reads an indexed picture's pixels where they lie, paints them unblended
// and passes mouse positions on. Tests build a picture, hand its address to a control with
// SetPicture and compare the control's image, a grab or its signals with values worked out from
// the pixel formula. After a change to colours or size they call UpdateColorTable before looking
// at the image again. The striped picture gives pixel x, y the index (x + y) % 4 and entry i the
// blue value i, so a painted colour tells its index.
TIndexedPicture Stripes(int width, int height) {
    TIndexedPicture picture;
    picture.SetSize(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.Row(y)[x] = static_cast<std::uint8_t>((x + y) % 4);
    for (int i = 0; i < 256; ++i)
        picture.ColorTable[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(i), 0, 0, 0};
    return picture;
}

} // namespace

class TestImageControl : public QObject {
    Q_OBJECT

  private slots:
    void newColorTableKeepsSharedPixels();
    void followsPictureThatWasResized();
    void paintsExposedPartAtFullSize();
    void stretchReplicatesPixels();
    void reportsMouseInPictureCoordinates();
};

void TestImageControl::newColorTableKeepsSharedPixels() {
    TIndexedPicture picture = Stripes(64, 32);
    TImageControl control;
    control.SetPicture(&picture);
    QCOMPARE(control.size(), QSize(64, 32));
    // Equal addresses prove that the image wraps the picture's memory. constBits is needed, since
    // the non-const bits() could detach the image into a copy of its own.
    QVERIFY(control.Image().constBits() == picture.Data());

    for (int i = 0; i < 256; ++i)
        picture.ColorTable[static_cast<std::size_t>(i)] = {0, static_cast<std::uint8_t>(i), 0, 0};
    control.UpdateColorTable();

    QVERIFY(control.Image().constBits() == picture.Data());
    // Pixel 1, 0 has index 1. Its entry was blue 1 and is now green 1, with the pixel itself
    // untouched.
    QCOMPARE(control.Image().pixel(1, 0), qRgb(0, 1, 0));
    // A pixel written into the picture shows without any copy in between.
    picture.Row(5)[9] = 200;
    QCOMPARE(control.Image().pixel(9, 5), qRgb(0, 200, 0));
}

void TestImageControl::followsPictureThatWasResized() {
    TIndexedPicture picture = Stripes(16, 16);
    TImageControl control;
    control.SetStretch(true);
    control.resize(16, 16);
    control.SetPicture(&picture);
    picture.SetSize(300, 300); // new, larger pixel memory
    picture.Row(299)[299] = 3;
    // The image is not looked at between SetSize and this call, which has to take up both the new
    // size and the new address.
    control.UpdateColorTable();
    QCOMPARE(control.Image().size(), QSize(300, 300));
    QVERIFY(control.Image().constBits() == picture.Data());
    QCOMPARE(control.Image().pixel(299, 299), qRgb(0, 0, 3));
}

void TestImageControl::paintsExposedPartAtFullSize() {
    TIndexedPicture picture = Stripes(40, 30);
    TImageControl control;
    control.SetPicture(&picture);
    // Pixel 0, 0 of the grab is picture pixel 10, 5 with index 15 % 4 = 3. Painting from the
    // picture's corner instead would give index 0.
    const QImage shown = control.grab(QRect(10, 5, 20, 20)).toImage();
    QCOMPARE(shown.size(), QSize(20, 20));
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            QCOMPARE(shown.pixel(x, y), qRgb(0, 0, (x + 10 + y + 5) % 4));
}

void TestImageControl::stretchReplicatesPixels() {
    TIndexedPicture picture;
    picture.SetSize(16, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            picture.Row(y)[x] = static_cast<std::uint8_t>(y * 16 + x);
    for (int i = 0; i < 256; ++i)
        picture.ColorTable[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(i),
                                                           static_cast<std::uint8_t>(255 - i), 0, 0};
    TImageControl control;
    control.SetStretch(true);
    control.resize(96, 96);
    control.SetPicture(&picture);
    // With stretch on, SetPicture leaves the control's own size alone.
    QCOMPARE(control.size(), QSize(96, 96));
    const QImage shown = control.grab().toImage();
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 96; ++x) {
            // 96 / 16 = 6 screen pixels per picture pixel, so x = 95, y = 6 belongs to entry 1 *
            // 16 + 15 = 31. Indexes are unique, which ties each colour to one source pixel.
            const int entry = (y / 6) * 16 + x / 6;
            QCOMPARE(shown.pixel(x, y), qRgb(0, 255 - entry, entry));
        }
}

void TestImageControl::reportsMouseInPictureCoordinates() {
    TIndexedPicture picture = Stripes(64, 64);
    TImageControl control;
    control.SetPicture(&picture);
    // Without tracking, a widget gets move events only while a button is held.
    control.setMouseTracking(true);
    control.show();
    QVERIFY(QTest::qWaitForWindowExposed(&control));
    QSignalSpy down(&control, &TImageControl::MouseDown);
    QSignalSpy move(&control, &TImageControl::MouseMove);
    QSignalSpy up(&control, &TImageControl::MouseUp);

    QTest::mousePress(&control, Qt::RightButton, Qt::ShiftModifier, QPoint(10, 20));
    QTest::mouseMove(&control, QPoint(30, 40));
    QTest::mouseRelease(&control, Qt::RightButton, Qt::ShiftModifier, QPoint(31, 41));

    QCOMPARE(down.size(), 1);
    QCOMPARE(down[0][0].value<Qt::MouseButton>(), Qt::RightButton);
    QCOMPARE(down[0][1].value<Qt::KeyboardModifiers>(), Qt::KeyboardModifiers(Qt::ShiftModifier));
    QCOMPARE(down[0][2].toInt(), 10);
    QCOMPARE(down[0][3].toInt(), 20);
    // The window system may add moves of its own, so the count is left open and the last one is
    // compared. Its x and y are arguments 1 and 2, not 2 and 3 as for the buttons.
    QVERIFY(!move.isEmpty());
    QCOMPARE(move.last()[1].toInt(), 30);
    QCOMPARE(move.last()[2].toInt(), 40);
    QCOMPARE(up.size(), 1);
    QCOMPARE(up[0][0].value<Qt::MouseButton>(), Qt::RightButton);
    QCOMPARE(up[0][2].toInt(), 31);
    QCOMPARE(up[0][3].toInt(), 41);
}

TARNWICK_TEST_MAIN(TestImageControl)
#include "image_control_test.moc"
