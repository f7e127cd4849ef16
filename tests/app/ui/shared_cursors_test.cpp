// The cursor table, the fallback folder of the file dialogs and double buffering.

#include "AppTestMain.h"
#include "UShared.h"

#include <QBitmap>
#include <QFrame>
#include <QtTest>
#include <pwd.h>
#include <unistd.h>

// Each test that needs the cursor table calls RegisterCursors itself, so no test depends on
// another having run. Registering repeatedly in one process must therefore work.
class TestSharedCursors : public QObject {
    Q_OBJECT

  private slots:
    void cursorsAreRegistered_data();
    void cursorsAreRegistered();
    void unknownNumbersGiveTheDefaultCursor();
    void fallbackFolder_data();
    void fallbackFolder();
    void doubleBufferingReachesNestedWidgets();
};

void TestSharedCursors::cursorsAreRegistered_data() {
    QTest::addColumn<int>("number");
    QTest::addColumn<QPoint>("hotSpot");
    // The pictures are 32 by 32, so (16, 16) is the centre. The hotspots of 3 and 4 lie off
    // centre.
    QTest::newRow("1 Hand") << 1 << QPoint(16, 16);
    QTest::newRow("2 Move") << 2 << QPoint(16, 16);
    QTest::newRow("3 Pick") << 3 << QPoint(6, 22);
    QTest::newRow("4 Zoom") << 4 << QPoint(8, 8);
}

void TestSharedCursors::cursorsAreRegistered() {
    QFETCH(int, number);
    QFETCH(QPoint, hotSpot);
    RegisterCursors();
    QVERIFY(IsCursorRegistered(number));
    const QCursor cursor = CustomCursor(number);
    // A number without a picture would give ArrowCursor, so the shape shows that the bitmap was
    // really used.
    QCOMPARE(cursor.shape(), Qt::BitmapCursor);
    QCOMPARE(cursor.hotSpot(), hotSpot);
    const QImage picture = cursor.pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(picture.size(), QSize(32, 32));
    // Black and white on a transparent ground, and all three of them present.
    int black = 0, white = 0, clear = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const QRgb pixel = picture.pixel(x, y);
            // Full transparency is tested first, so the colour bits of a clear pixel do not
            // matter. qRgb() sets alpha to 255, so a half-transparent black or white pixel matches
            // no branch and fails.
            if (qAlpha(pixel) == 0)
                ++clear;
            else if (pixel == qRgb(0, 0, 0))
                ++black;
            else if (pixel == qRgb(255, 255, 255))
                ++white;
            else
                QFAIL(qPrintable(
                    QStringLiteral("pixel %1,%2 is neither black, white nor clear").arg(x).arg(y)));
        }
    QVERIFY(black > 0 && white > 0 && clear > 0);
    // The hotspot of the pipette is its tip, which must be part of the picture.
    if (number == 3) QVERIFY(qAlpha(picture.pixel(hotSpot)) != 0);
}

void TestSharedCursors::unknownNumbersGiveTheDefaultCursor() {
    RegisterCursors();
    // The registered numbers are 1 to 4; 0 and 5 are their direct neighbours.
    for (int number : {-1, 0, 5, 1000}) {
        QVERIFY(!IsCursorRegistered(number));
        QCOMPARE(CustomCursor(number).shape(), Qt::ArrowCursor);
    }
    // The numbers are distinct cursors.
    QVERIFY(CustomCursor(1).pixmap().toImage() != CustomCursor(2).pixmap().toImage());
}

void TestSharedCursors::fallbackFolder_data() {
    QTest::addColumn<QByteArray>("home");
    QTest::addColumn<bool>("set");
    QTest::addColumn<QString>("expected");
    QTest::newRow("home folder") << QByteArray("/home/ann") << true << "/home/ann";
    QTest::newRow("trailing slashes dropped") << QByteArray("/home/ann//") << true << "/home/ann";
    QTest::newRow("root keeps its slash") << QByteArray("/") << true << "/";
    // Dropping slashes stops at the last one left, so "//" becomes "/" and not an empty path.
    QTest::newRow("root written twice") << QByteArray("//") << true << "/";
    // Without a usable HOME, the user's entry in the password database.
    const passwd* user = getpwuid(getuid());
    const QString passwdHome = user ? QString::fromLocal8Bit(user->pw_dir) : QStringLiteral("/");
    // An empty HOME and a missing HOME are different environments; the "set" column tells them
    // apart, and both must lead to the password entry.
    QTest::newRow("empty HOME") << QByteArray() << true << passwdHome;
    QTest::newRow("no HOME") << QByteArray() << false << passwdHome;
}

void TestSharedCursors::fallbackFolder() {
    QFETCH(QByteArray, home);
    QFETCH(bool, set);
    QFETCH(QString, expected);
    const QByteArray saved = qgetenv("HOME");
    if (set)
        qputenv("HOME", home);
    else
        qunsetenv("HOME");
    // The result is kept and HOME put back before comparing, because a failed QCOMPARE leaves the
    // function at once.
    const std::string folder = FallbackFolder();
    qputenv("HOME", saved);
    QCOMPARE(QString::fromStdString(folder), expected);
}

void TestSharedCursors::doubleBufferingReachesNestedWidgets() {
    QWidget window;
    auto* frame = new QFrame(&window);
    // A grandchild of the window, so handling direct children alone would not be enough.
    auto* inner = new QWidget(frame);
    // The attribute is off by default, so it is switched on first; otherwise the check below would
    // pass without any work being done. The casts give the list a single element type.
    for (QWidget* w : {static_cast<QWidget*>(&window), static_cast<QWidget*>(frame), inner})
        w->setAttribute(Qt::WA_PaintOnScreen, true);
    EnableDoubleBuffering(&window);
    for (QWidget* w : {static_cast<QWidget*>(&window), static_cast<QWidget*>(frame), inner})
        QVERIFY(!w->testAttribute(Qt::WA_PaintOnScreen));
}

TARNWICK_TEST_MAIN(TestSharedCursors)
#include "shared_cursors_test.moc"
