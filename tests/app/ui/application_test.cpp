// The application object's error box: what it shows for an error that escapes a handler, and
// that the program goes on afterwards.

#include "AppTestMain.h"
#include "Error.h"

#include <QtTest>
#include <cerrno>
#include <stdexcept>

namespace {

// Throws from its event handler whatever it is told to.
class TThrowingObject : public QObject {
  public:
    // When empty, the event is handled without throwing, which lets a test turn the same object
    // from failing to healthy.
    std::function<void()> Throw;
    int Handled = 0;

  protected:
    bool event(QEvent* event) override {
        if (event->type() != QEvent::User) return QObject::event(event);
        // Counted before the throw, so a delivery that ends in an exception is counted too.
        ++Handled;
        if (Throw) Throw();
        return true;
    }
};

struct TShownBox {
    QString Caption;
    QString Text;
};

// While it lives, error boxes are recorded in Boxes instead of being shown. The installed runner
// holds this object's address, so the object must stay where it was built.
class TBoxCapture {
  public:
    TBoxCapture() {
        Previous_ = SetErrorBoxRunner([this](const QString& caption, const QString& text) {
            Boxes.push_back({caption, text});
        });
    }
    // Runs before Boxes is destroyed, so the runner never outlives the list it writes to. It also
    // runs when a failed QCOMPARE leaves the test early.
    ~TBoxCapture() { SetErrorBoxRunner(std::move(Previous_)); }
    std::vector<TShownBox> Boxes;

  private:
    TErrorBoxRunner Previous_;
};

} // namespace

class TestApplication : public QObject {
    Q_OBJECT

  private slots:
    // QtTest pairs a slot with its _data twin by name and runs it once per row, so the two must be
    // renamed together.
    void fullStopRule_data();
    void fullStopRule();
    void escapedErrorIsShownAndLoopGoesOn();
    void anyKindOfExceptionIsCaught_data();
    void anyKindOfExceptionIsCaught();
    void failingBoxDoesNotEscape();
};

void TestApplication::fullStopRule_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("letter") << "Stream read error"
                            << "Stream read error.";
    QTest::newRow("digit") << "code 5"
                           << "code 5.";
    // The rule depends on the code of the last character. The full stop is 46; the slash is 47 and
    // gets one added, while the hyphen (45), comma (44) and closing parenthesis (41) stay as they
    // are.
    QTest::newRow("slash, the first code above the full stop") << "a/"
                                                               << "a/.";
    QTest::newRow("full stop") << "Done."
                               << "Done.";
    QTest::newRow("closing parenthesis") << "(see above)"
                                         << "(see above)";
    QTest::newRow("exclamation mark") << "Oops!"
                                      << "Oops!";
    QTest::newRow("quotation mark") << "file \"a\""
                                    << "file \"a\"";
    QTest::newRow("comma") << "a,"
                           << "a,";
    QTest::newRow("hyphen") << "a-"
                            << "a-";
    QTest::newRow("space") << "a "
                           << "a ";
    QTest::newRow("line break") << "a\n"
                                << "a\n";
    QTest::newRow("letter beyond ASCII")
        << QStringLiteral("Fehler: Größe") << QStringLiteral("Fehler: Größe.");
}

void TestApplication::fullStopRule() {
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(WithFullStop(message), shown);
}

void TestApplication::escapedErrorIsShownAndLoopGoesOn() {
    TBoxCapture boxes;
    TThrowingObject failing;
    failing.Throw = [] { throw TError(ErrorKind::Read, "Stream read error"); };
    TThrowingObject healthy;

    // Delivered by the message loop, one after the other.
    QCoreApplication::postEvent(&failing, new QEvent(QEvent::User));
    // Both events have the same priority, so they arrive in posting order: the healthy object is
    // reached after the failing one has thrown. The queue owns posted events, hence new.
    QCoreApplication::postEvent(&healthy, new QEvent(QEvent::User));
    QCoreApplication::processEvents();

    QCOMPARE(failing.Handled, 1);
    QCOMPARE(healthy.Handled, 1);
    // Checked before the element is read: a failed QCOMPARE returns from the test, so Boxes[0] is
    // not touched on an empty list.
    QCOMPARE(boxes.Boxes.size(), std::size_t(1));
    QCOMPARE(boxes.Boxes[0].Caption, QStringLiteral("tarnwick v1.0"));
    QCOMPARE(boxes.Boxes[0].Text, QStringLiteral("Stream read error."));

    // And the same object works again afterwards.
    failing.Throw = nullptr;
    // sendEvent does not take ownership and delivers at once, so this event can live on the stack.
    QEvent again(QEvent::User);
    QVERIFY(QCoreApplication::sendEvent(&failing, &again));
    QCOMPARE(failing.Handled, 2);
    // Still one box: the second delivery raised Handled from 1 to 2 without reporting anything.
    QCOMPARE(boxes.Boxes.size(), std::size_t(1));
}

void TestApplication::anyKindOfExceptionIsCaught_data() {
    QTest::addColumn<std::function<void()>>("thrower");
    QTest::addColumn<QString>("text");
    // The lambda is wrapped by hand because the row operator takes the type of what it is given,
    // and that type must match the column's std::function<void()>.
    QTest::newRow("TError") << std::function<void()>([] {
        throw TError(ErrorKind::Range, "Range check error");
    }) << "Range check error.";
    QTest::newRow("write that failed midway") << std::function<void()>([] {
        // With a file name and an errno value, the shown text is built from those two; "Stream
        // write error" does not appear in it.
        throw TError(ErrorKind::Write, "Stream write error", "/full/o.vram", ENOSPC);
    }) << "Cannot write file \"/full/o.vram\". No space left on device.";
    // A name with a control character is quoted as the converter quotes it, whatever the error.
    QTest::newRow("write that failed midway, a line break in the name") << std::function<void()>([] {
        // The name holds a real line break. It is shown in shell style as three joined pieces:
        // '/full/a', then $'\n', then 'b.vram'.
        throw TError(ErrorKind::Write, "Stream write error", "/full/a\nb.vram", ENOSPC);
    }) << "Cannot write file '/full/a'$'\\n''b.vram'. No space left on device.";
    QTest::newRow("file not created, a tab in the name") << std::function<void()>([] {
        // Here the errno value is 0 and the message already contains the raw name. The wording and
        // the reason stay, while the quoted name is replaced by its escaped form.
        throw TError(ErrorKind::FileCreate, "Cannot create file \"/x/a\tb.pal\". Permission denied",
                     "/x/a\tb.pal", 0);
    }) << "Cannot create file '/x/a'$'\\t''b.pal'. Permission denied.";
    // Without a name and an errno value there is nothing to build from, so the message itself is
    // shown with its full stop.
    QTest::newRow("write error without a reason")
        << std::function<void()>([] { throw TError(ErrorKind::Write, "Stream write error"); })
        << "Stream write error.";
    QTest::newRow("standard exception")
        << std::function<void()>([] { throw std::length_error("vector too long"); }) << "vector too long.";
    QTest::newRow("not an exception class")
        << std::function<void()>([] { throw 42; }) << "Unknown exception.";
}

void TestApplication::anyKindOfExceptionIsCaught() {
    QFETCH(std::function<void()>, thrower);
    QFETCH(QString, text);
    TBoxCapture boxes;
    TThrowingObject failing;
    failing.Throw = thrower;
    QEvent event(QEvent::User);
    // The handler returns true when it finishes, so false means the exception cut it short and the
    // application object answered in its place.
    QVERIFY(!QCoreApplication::sendEvent(&failing, &event));
    QCOMPARE(boxes.Boxes.size(), std::size_t(1));
    QCOMPARE(boxes.Boxes[0].Text, text);

    // Guarded handlers report the same way without the application's help.
    Guarded(thrower);
    // The same thrower is called directly, without an event. The second box must carry the same
    // text as the first.
    QCOMPARE(boxes.Boxes.size(), std::size_t(2));
    QCOMPARE(boxes.Boxes[1].Text, text);
}

void TestApplication::failingBoxDoesNotEscape() {
    // The replacement runner fails as well, so reporting "first" raises "no box". The test passes
    // only if neither exception gets out of sendEvent.
    const TErrorBoxRunner previous =
        SetErrorBoxRunner([](const QString&, const QString&) { throw std::runtime_error("no box"); });
    TThrowingObject failing;
    failing.Throw = [] { throw TError("first"); };
    QEvent event(QEvent::User);
    QCoreApplication::sendEvent(&failing, &event);
    QCOMPARE(failing.Handled, 1);
    // TBoxCapture is not used here, so the earlier runner is put back by hand for whatever runs
    // next.
    SetErrorBoxRunner(previous);
}

TARNWICK_TEST_MAIN(TestApplication)
#include "application_test.moc"
