// The recovery copy of unsaved work: written within seconds of a change, removed by a save or a
// discard, offered at the next start and taken back byte for byte; two windows keep two copies;
// a real program killed with SIGKILL leaves its work to the next start.

#include "AppTestMain.h"
#include "CommandHarness.h"
#include "FileIO.h"
#include "FitPictures.h"
#include "MapEditor.h"
#include "Mode7Formats.h"
#include "PngBuilder.h"
#include "Recovery.h"
#include "TempDir.h"
#include "WindowFiles.h"
#include "WindowFixture.h"

#include <QDir>
#include <QProcess>
#include <QtTest>
#include <csignal>
#include <filesystem>

namespace {

// An upper limit, not a delay: the QTRY macros poll and go on as soon as the condition holds.
constexpr int CopyTimeoutMs = 10000;

// A folder that does not exist yet lists as empty, so this also works before the first copy is
// written.
QStringList Copies(const std::string& folder) {
    return QDir(QString::fromStdString(folder + "/tarnwick"))
        .entryList({QStringLiteral("*.recovery")}, QDir::Files);
}

// Empty when there is no copy, when there are several, and when the one file does not decode, so a
// test can poll it until a readable copy is there.
std::optional<TRecoveryCopy::TContents> OnlyCopy(const std::string& folder) {
    const QStringList copies = Copies(folder);
    if (copies.size() != 1) return std::nullopt;
    return TRecoveryCopy::Decode(ReadWholeFile(folder + "/tarnwick/" + copies.front().toStdString()));
}

// Compares encoded bytes, which cover tilemap, tiles and palette; TileCount and MapPicture take no
// part.
bool HoldsTheWork(const TRecoveryCopy::TContents& copy, const TMode7Data& data) {
    return copy.VRAM == EncodeVRAM(data.Tilemap, data.Tiles) && copy.Palette == EncodePalette(data.Palette);
}

} // namespace

// Each test, and each data row, gets its own window and its own empty state folder from init, so
// no copy is carried from one to the next. A restart is played by replacing Window while State
// stays.
class TestRecovery : public QObject {
    Q_OBJECT

    std::unique_ptr<TWindowFixture> Window;
    std::unique_ptr<TTempDir> Folder;
    std::unique_ptr<TTempDir> State;

    // Looks the form up at each call, so it follows Window when a test replaces it; a reference
    // kept across the replacement would dangle.
    TForm_Main& Form() { return *Window->Form; }
    // Sets the same two cells each time; callers pass different tile numbers to tell one edit from
    // another.
    void Edit(TForm_Main& form, std::uint8_t tile) {
        const TCellPosition cells[] = {{7, 8}, {9, 10}};
        form.Editor()->ApplyEdit(SetCells(form.Data, cells, tile));
    }
    // A window with a picture open and an edit in it, its copy written.
    TMode7Data EditedWithCopy() {
        // The QVERIFY macros leave by a plain return, which a function with a result cannot use,
        // hence the lambda. A failure in it marks the test as failed, but the data is still
        // returned.
        [&] {
            QVERIFY(Form().OpenFile(Folder->Write("track.bmp", SquaresBmp(90))));
            Edit(Form(), 3);
            QTRY_VERIFY_WITH_TIMEOUT(OnlyCopy(State->Root()).has_value(), CopyTimeoutMs);
        }();
        // Returned by value, so the caller can still compare against it after the window is gone.
        return Form().Data;
    }

  private slots:
    void init() {
        State = std::make_unique<TTempDir>();
        // Set before the window is built, so that the window finds the test's folder and not the
        // user's own state.
        qputenv("XDG_STATE_HOME", QByteArray::fromStdString(State->Root()));
        Window = std::make_unique<TWindowFixture>();
        Folder = std::make_unique<TTempDir>();
        QVERIFY(Window->ShowActive());
    }
    void cleanup() {
        // The window goes first, while the folders it works with still exist.
        Window.reset();
        Folder.reset();
        State.reset();
    }

    void aChangeIsCopiedAndASaveRemovesTheCopy() {
        const TMode7Data edited = EditedWithCopy();
        const auto copy = OnlyCopy(State->Root());
        QVERIFY(copy && HoldsTheWork(*copy, edited));
        QCOMPARE(copy->Picture, Folder->Path("track.bmp"));
        // Later changes follow.
        Edit(Form(), 4);
        QTRY_VERIFY_WITH_TIMEOUT(HoldsTheWork(*OnlyCopy(State->Root()), Form().Data), CopyTimeoutMs);
        QTest::keyClick(&Form(), Qt::Key_S, Qt::ControlModifier);
        QTRY_VERIFY_WITH_TIMEOUT(Copies(State->Root()).isEmpty(), CopyTimeoutMs);
    }

    void discardingAtQuitRemovesTheCopy() {
        EditedWithCopy();
        TBoxRecorder boxes;
        boxes.Answers = {ModalResult::No};
        QVERIFY(Form().close());
        QCOMPARE(boxes.Boxes.size(), std::size_t(1));
        // Checked at once, not polled: the copy must be gone by the time close returns.
        QVERIFY(Copies(State->Root()).isEmpty());
    }

    void theNextStartOffersTheCopy_data() {
        QTest::addColumn<bool>("recover");
        QTest::newRow("Recover") << true;
        QTest::newRow("Discard") << false;
    }
    void theNextStartOffersTheCopy() {
        QFETCH(bool, recover);
        const TMode7Data edited = EditedWithCopy();
        // The window goes without a question, as a crash takes it.
        Window.reset();
        Window = std::make_unique<TWindowFixture>();
        QVERIFY(Window->ShowActive());
        // Taken before the offer, because Discard has to leave the window exactly like this.
        const TMode7Data fresh = Form().Data;
        TBoxRecorder boxes;
        boxes.Answers = {recover ? ModalResult::Yes : ModalResult::No};
        Form().OfferRecovery();
        QCOMPARE(boxes.Boxes.size(), std::size_t(1));
        const TRecordedBox& question = boxes.Boxes[0];
        // The time can only be checked for its shape, since the minute of writing is not known
        // here.
        QVERIFY2(QRegularExpression(
                     QStringLiteral("^Recover the unsaved work on track\\.bmp from \\d\\d:\\d\\d\\?$"))
                     .match(question.Text)
                     .hasMatch(),
                 qPrintable(question.Text));
        QCOMPARE(question.YesText, QStringLiteral("Recover"));
        QCOMPARE(question.NoText, QStringLiteral("Discard"));
        const TMode7Data& now = Form().Data;
        const TMode7Data& expected = recover ? edited : fresh;
        QCOMPARE(EncodeVRAM(now.Tilemap, now.Tiles), EncodeVRAM(expected.Tilemap, expected.Tiles));
        QCOMPARE(EncodePalette(now.Palette), EncodePalette(expected.Palette));
        // Recovered work is still unsaved; after Discard there is nothing to save.
        QCOMPARE(Form().HasUnsavedWork(), recover);
        if (recover) {
            QCOMPARE(Form().windowTitle(), QStringLiteral("*track.bmp - tarnwick v1.0"));
            // Saved beside the picture it was on.
            QTest::keyClick(&Form(), Qt::Key_S, Qt::ControlModifier);
            QCOMPARE(Folder->Read("track.vram"), EncodeVRAM(edited.Tilemap, edited.Tiles));
        }
        // Both answers end without a copy: the save above removes it after Recover, the answer
        // itself after Discard.
        QTRY_VERIFY_WITH_TIMEOUT(Copies(State->Root()).isEmpty(), CopyTimeoutMs);
        // Offered once only.
        Form().OfferRecovery();
        QCOMPARE(boxes.Boxes.size(), std::size_t(1));
    }

    void twoWindowsKeepTwoCopies() {
        EditedWithCopy();
        TForm_Main second;
        second.show();
        QVERIFY(second.OpenFile(Folder->Write("other.bmp", SquaresBmp(40))));
        Edit(second, 5);
        QTRY_COMPARE_WITH_TIMEOUT(Copies(State->Root()).size(), 2, CopyTimeoutMs);
        // A third window takes neither, while both are there.
        TBoxRecorder boxes;
        {
            // Lives in its own scope, so the checks below also show that its end leaves the other
            // windows' copies in place.
            TForm_Main third;
            third.OfferRecovery();
        }
        QCOMPARE(boxes.Boxes.size(), std::size_t(0));
        QCOMPARE(Copies(State->Root()).size(), 2);
        // Each copy holds its own window's work.
        int matched = 0;
        for (const QString& name : Copies(State->Root())) {
            const auto copy =
                TRecoveryCopy::Decode(ReadWholeFile(State->Path("tarnwick/" + name.toStdString())));
            QVERIFY(copy);
            // The weights tell the cases apart: one copy of each window's work gives 1 + 2 = 3,
            // while two of the first give 2 and two of the second give 4.
            matched += HoldsTheWork(*copy, Form().Data) + 2 * HoldsTheWork(*copy, second.Data);
        }
        QCOMPARE(matched, 3);
    }

    void notACopyIsNeverOffered() {
        // Nothing has been edited, so the folder may not exist yet, and copy_file does not create
        // it.
        QDir().mkpath(QString::fromStdString(State->Path("tarnwick")));
        std::filesystem::copy_file(Folder->Write("short", std::vector<std::uint8_t>(100, 'x')),
                                   State->Path("tarnwick/short.recovery"));
        TBoxRecorder boxes;
        Form().OfferRecovery();
        QCOMPARE(boxes.Boxes.size(), std::size_t(0));
        // The file is passed over, not cleaned away.
        QVERIFY(FileExists(State->Path("tarnwick/short.recovery")));
    }

    // The real program, its fit's result unsaved, killed: the next start offers the work, and
    // Recover gives back the bytes the fit made.
    void aKilledProgramLeavesItsWork() {
        const std::vector<std::uint8_t> png =
            EncodeRgbaPng(MakeFitPicture({"photo", TFitPictureKind::Photo, 48, 40, 21, 0, 0, 0}));
        const std::string picture = Folder->Write("photo.png", png);
        const std::string program = Folder->Path("tarnwick");
        std::filesystem::copy_file(TARNWICK_APP_PATH, program);
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("HOME"), QString::fromStdString(Folder->Root()));
        // The same folder this process uses, which lets OnlyCopy see the program's copy and the
        // later window offer it.
        environment.insert(QStringLiteral("XDG_STATE_HOME"), QString::fromStdString(State->Root()));
        // Turns off only the leak check of a build with AddressSanitizer; other builds ignore the
        // variable.
        environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        process.setProcessEnvironment(environment);
        process.start(QString::fromStdString(program), {QString::fromStdString(picture)});
        QVERIFY(process.waitForStarted());
        // Longer than CopyTimeoutMs, as it spans the program's start and the fit as well as the
        // writing of the copy.
        QTRY_VERIFY_WITH_TIMEOUT(OnlyCopy(State->Root()).has_value(), 60000);
        ::kill(pid_t(process.processId()), SIGKILL);
        QVERIFY(process.waitForFinished());
        // Confirms that the signal ended the program, not an ordinary exit with its own handling
        // of unsaved work.
        QCOMPARE(process.exitStatus(), QProcess::CrashExit);

        // What the fit makes of the picture in this window.
        QVERIFY(Form().OpenFile(picture));
        QTRY_VERIFY_WITH_TIMEOUT(!Form().IsFitting(), 60000);
        QCoreApplication::processEvents();
        // Copied before the window is replaced, and only once the fit has ended; earlier it would
        // not hold the result.
        const TMode7Data fitted = Form().Data;
        Window.reset();
        Window = std::make_unique<TWindowFixture>();
        QVERIFY(Window->ShowActive());
        TBoxRecorder boxes;
        boxes.Answers = {ModalResult::Yes};
        Form().OfferRecovery();
        QCOMPARE(boxes.Boxes.size(), std::size_t(1));
        QVERIFY2(boxes.Boxes[0].Text.contains(QStringLiteral("photo.png")), qPrintable(boxes.Boxes[0].Text));
        QCOMPARE(EncodeVRAM(Form().Data.Tilemap, Form().Data.Tiles),
                 EncodeVRAM(fitted.Tilemap, fitted.Tiles));
        QCOMPARE(EncodePalette(Form().Data.Palette), EncodePalette(fitted.Palette));
    }
};

TARNWICK_TEST_MAIN(TestRecovery)
#include "recovery_test.moc"
