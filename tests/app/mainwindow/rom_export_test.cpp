// File > Export ROM (Ctrl+R): the ROM of the workspace on the console's camera engine, byte for byte
// what tarnwick-cli rom writes for the same picture or data files, camera (the preview's while it is
// open) and turn time, with its project when asked, its dialog remembered in a section of its own
// once used, off while nothing is loaded, and every failure said in a box with no file left behind.

#include "AppTestMain.h"
#include "CommandHarness.h"
#include "ConverterRun.h"
#include "EngineCamera.h"
#include "ImageControl.h"
#include "MapViewLook.h"
#include "RomImage.h"
#include "TempDir.h"
#include "UForm_Preview.h"
#include "WindowFixture.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QtTest>

namespace {

const std::string Track = TARNWICK_SAMPLES_DIR "/track.bmp";

QStringList CameraArguments(const TMode7Camera& camera, TScreenOver over) {
    const auto number = [](double value) { return QString::number(value, 'g', 17); };
    const char* overName = over == TScreenOver::Transparent ? "transparent"
                           : over == TScreenOver::Tile0     ? "tile0"
                                                            : "wrap";
    return {"--x",       number(camera.X),
            "--y",       number(camera.Y),
            "--height",  number(camera.Height),
            "--angle",   number(camera.Angle),
            "--horizon", QString::number(camera.Horizon),
            "--fov",     number(camera.FieldOfView),
            "--over",    QString::fromLatin1(overName)};
}

// How the workspace is made before the export.
enum class TSource { Picture, PictureWithDots, DataFiles };

} // namespace

class TestRomExport : public QObject {
    Q_OBJECT

    std::unique_ptr<TWindowFixture> Window;
    std::unique_ptr<TTempDir> Folder;

    QAction* RomCommand() const { return Window->Form->Command("Action_ExportRom"); }

  private slots:
    void init() {
        Folder = std::make_unique<TTempDir>();
        Window = std::make_unique<TWindowFixture>();
        QVERIFY(Window->ShowActive());
    }
    void cleanup() {
        Window.reset();
        Folder.reset();
    }

    void listedInTheFileMenuWithItsKey() {
        QAction* rom = RomCommand();
        QVERIFY(rom);
        QCOMPARE(rom->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_R));
        auto* file = Window->Find<QMenu>("Menu_File");
        QVERIFY(file);
        QVERIFY(file->actions().contains(rom));
        bool listed = false;
        for (const TShortcutGroup& group : Window->Form->CommandGroups())
            for (const auto& row : group.Rows)
                listed = listed || (group.Title == QStringLiteral("File") && row.Text == rom->text());
        QVERIFY(listed);
    }

    void matchesTheConverter_data() {
        QTest::addColumn<int>("source");
        QTest::addColumn<bool>("preview");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("filter");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QByteArray>("title");

        QTest::newRow("picture, default camera")
            << int(TSource::Picture) << false << "flight" << 1 << "flight.sfc" << QByteArray("TRACK");
        QTest::newRow("picture, the preview's camera")
            << int(TSource::Picture) << true << "view.SMC" << 1 << "view.SMC" << QByteArray("TRACK");
        QTest::newRow("name with dots, any ending kept")
            << int(TSource::PictureWithDots) << false << "game.bin" << 2 << "game.bin"
            << QByteArray("MY LAKE.V2");
        QTest::newRow("data files, preview open")
            << int(TSource::DataFiles) << true << "data.sfc" << 1 << "data.sfc" << QByteArray("TARNWICK");
    }

    void matchesTheConverter() {
        QFETCH(int, source);
        QFETCH(bool, preview);
        QFETCH(QString, answer);
        QFETCH(int, filter);
        QFETCH(QString, written);
        QFETCH(QByteArray, title);

        QStringList inputs;
        switch (static_cast<TSource>(source)) {
        case TSource::Picture:
            RunCommand(*Window->Form, "Btn_LoadPicture", Track);
            inputs << QString::fromStdString(Track);
            break;
        case TSource::PictureWithDots: {
            const std::string copy = Folder->Write("my lake.v2.bmp", Folder->Read(Track));
            RunCommand(*Window->Form, "Btn_LoadPicture", copy);
            inputs << QString::fromStdString(copy);
            break;
        }
        case TSource::DataFiles: {
            const std::string vram = Folder->Path("in.vram"), palette = Folder->Path("in.pal");
            const QString made =
                RunConverter({"convert", QString::fromStdString(Track), "--vram",
                              QString::fromStdString(vram), "--palette", QString::fromStdString(palette)});
            QVERIFY2(made.isEmpty(), qPrintable(made));
            RunCommand(*Window->Form, "Btn_LoadVRAM", vram);
            RunCommand(*Window->Form, "Btn_LoadPalette", palette);
            inputs << "--vram" << QString::fromStdString(vram) << "--palette"
                   << QString::fromStdString(palette);
            break;
        }
        }
        QStringList camera;
        if (preview) {
            TForm_Preview* window = Window->OpenActivePreview();
            QVERIFY(window);
            // A camera of its own: turned, moved off whole pixels, lower, another screen-over mode.
            QTest::keyClick(window, Qt::Key_Left);
            QTest::keyClick(window, Qt::Key_Up);
            QTest::keyClick(window, Qt::Key_PageDown);
            window->Combo_ScreenOver->setCurrentIndex(
                window->Combo_ScreenOver->findData(int(TScreenOver::Tile0)));
            QVERIFY(window->Camera() != TMode7Camera{});
            camera = CameraArguments(window->Camera(), window->ScreenOver());
            QVERIFY(Window->ShowActive()); // back to the main window, where Ctrl+R is; the preview stays open
            QVERIFY(window->isVisible());
        }

        TDialogScript dialogs;
        dialogs.Choose(Folder->Path(answer.toStdString()), filter);
        TBoxRecorder boxes;
        QTest::keyClick(Window->Form.get(), Qt::Key_R, Qt::ControlModifier);
        QCOMPARE(dialogs.Seen.size(), std::size_t(1));
        QCOMPARE(dialogs.Seen[0].Title, std::string("Export ROM"));
        QVERIFY2(boxes.Boxes.empty(), boxes.Boxes.empty() ? "" : qPrintable(boxes.Boxes[0].Text));

        const std::string expected = Folder->Path("expected.sfc");
        const QString made = RunConverter(QStringList{"rom"} << inputs << "--out"
                                                             << QString::fromStdString(expected) << camera);
        QVERIFY2(made.isEmpty(), qPrintable(made));
        const std::vector<std::uint8_t> rom = Folder->Read(written.toStdString());
        QVERIFY(rom == Folder->Read(expected));
        const QByteArray header(reinterpret_cast<const char*>(rom.data() + RomHeader::Title),
                                RomHeader::TitleLength);
        QCOMPARE(header, title.leftJustified(RomHeader::TitleLength, ' '));
        QCOMPARE(Window->Form->StatusNote(), QStringLiteral("ROM written: ") + written);
    }

    // The dialog's own choices: the turn time reaches the ROM, "write the project too" writes the
    // project beside it (the converter's, byte for byte); both join the section once changed.
    void choicesReachTheRomAndItsProject() {
        RunCommand(*Window->Form, "Btn_LoadPicture", Track);
        TForm_Preview* window = Window->OpenActivePreview();
        QVERIFY(window);
        window->Check_Engine->setChecked(true);
        QTest::keyClick(window, Qt::Key_Right);
        QTest::keyClick(window, Qt::Key_Up);
        const QStringList camera = CameraArguments(window->Camera(), window->ScreenOver());
        QVERIFY(Window->ShowActive());
        Window->Form->RomChoices = {2.5, true, {}};
        TDialogScript dialogs;
        dialogs.Choose(Folder->Path("flight.sfc"), 1);
        TBoxRecorder boxes;
        QTest::keyClick(Window->Form.get(), Qt::Key_R, Qt::ControlModifier);
        QVERIFY2(boxes.Boxes.empty(), boxes.Boxes.empty() ? "" : qPrintable(boxes.Boxes[0].Text));
        QCOMPARE(Window->Form->StatusNote(),
                 QStringLiteral("ROM written: flight.sfc, its project in flight-project"));

        const QString made =
            RunConverter(QStringList{"rom", QString::fromStdString(Track), "--turn-time", "2.5", "--out",
                                     QString::fromStdString(Folder->Path("cli.sfc")), "--project",
                                     QString::fromStdString(Folder->Path("cli"))}
                         << camera);
        QVERIFY2(made.isEmpty(), qPrintable(made));
        QVERIFY(Folder->Read("flight.sfc") == Folder->Read("cli.sfc"));
        // The same project but for the ROM's name, which its Makefile makes.
        for (const char* file : {"map.inc", "fly.s", "engine.s", "fly.cfg", "tilemap.lz4", "tiles.lz4"})
            QVERIFY2(Folder->Read(std::string("flight-project/") + file) ==
                         Folder->Read(std::string("cli/") + file),
                     file);
        const std::vector<std::uint8_t> makefile = Folder->Read("flight-project/Makefile");
        QVERIFY(std::string(makefile.begin(), makefile.end()).find("ROM     = flight.sfc\n") !=
                std::string::npos);
        const std::string settings = Window->Settings().SaveToText();
        QVERIFY2(settings.find("TurnTime=25\r\nProject=1\r\n") != std::string::npos, settings.c_str());

        // Once more into the same place: the project's folder holds files now, so nothing is written.
        const std::vector<std::uint8_t> before = Folder->Read("flight.sfc");
        Window->Form->RomChoices.TurnSeconds = 8;
        TDialogScript again;
        again.Choose(Folder->Path("flight.sfc"), 1);
        TBoxRecorder refused;
        QTest::keyClick(Window->Form.get(), Qt::Key_R, Qt::ControlModifier);
        QCOMPARE(refused.Boxes.size(), std::size_t(1));
        QVERIFY2(refused.Boxes[0].Text.contains("The folder holds files already"),
                 qPrintable(refused.Boxes[0].Text));
        QVERIFY(Folder->Read("flight.sfc") == before);
    }

    // With the defaults the section holds the dialog alone, as before the choices were there.
    void defaultChoicesAddNothingToTheSettings() {
        RunCommand(*Window->Form, "Btn_LoadPicture", Track);
        TDialogScript dialogs;
        dialogs.Choose(Folder->Path("plain.sfc"), 1);
        QTest::keyClick(Window->Form.get(), Qt::Key_R, Qt::ControlModifier);
        QVERIFY(!Folder->Read("plain.sfc").empty());
        QVERIFY(!std::filesystem::exists(Folder->Path("plain-project")));
        const std::string settings = Window->Settings().SaveToText();
        QVERIFY2(settings.find("TurnTime") == std::string::npos &&
                     settings.find("Project") == std::string::npos &&
                     settings.find("Sky") == std::string::npos,
                 settings.c_str());
    }

    void skyReachesTheRomAsTheConverterPaintsIt_data() {
        QTest::addColumn<QString>("sky");
        QTest::addColumn<QString>("stored"); // snapped to the console's colours
        QTest::newRow("one colour") << "#3A7FD0"
                                    << "#397BCE";
        QTest::newRow("gradient") << "#102030:#f0e0c1"
                                  << "#102131:#EFDEBD";
    }

    // A sky chosen reaches the ROM as `rom --sky` paints it, joins the section on its own key and
    // is the next run's choice; with a bad value there the default is kept.
    void skyReachesTheRomAsTheConverterPaintsIt() {
        QFETCH(QString, sky);
        QFETCH(QString, stored);
        RunCommand(*Window->Form, "Btn_LoadPicture", Track);
        const std::optional<TEngineSky> chosen = EngineSkyFromText(sky.toStdString());
        QVERIFY(chosen);
        Window->Form->RomChoices.Sky = chosen;
        TDialogScript dialogs;
        dialogs.Choose(Folder->Path("sky.sfc"), 1);
        TBoxRecorder boxes;
        QTest::keyClick(Window->Form.get(), Qt::Key_R, Qt::ControlModifier);
        QVERIFY2(boxes.Boxes.empty(), boxes.Boxes.empty() ? "" : qPrintable(boxes.Boxes[0].Text));
        const QString made = RunConverter({"rom", QString::fromStdString(Track), "--sky", sky, "--out",
                                           QString::fromStdString(Folder->Path("cli.sfc"))});
        QVERIFY2(made.isEmpty(), qPrintable(made));
        QVERIFY(Folder->Read("sky.sfc") == Folder->Read("cli.sfc"));
        const QString plain = RunConverter({"rom", QString::fromStdString(Track), "--out",
                                            QString::fromStdString(Folder->Path("plain.sfc"))});
        QVERIFY2(plain.isEmpty(), qPrintable(plain));
        QVERIFY(Folder->Read("sky.sfc") != Folder->Read("plain.sfc"));

        const std::string settings = Window->Settings().SaveToText();
        QVERIFY2(settings.find("\r\nSky=" + stored.toStdString() + "\r\n") != std::string::npos,
                 settings.c_str());
        QVERIFY2(settings.find("TurnTime") == std::string::npos, settings.c_str());

        for (const auto& [text, expected] :
             {std::pair{settings, chosen},
              std::pair{std::string("[Form_Main_Rom]\r\nSky=#12345G\r\n"), std::optional<TEngineSky>()}}) {
            Window.reset();
            Window = std::make_unique<TWindowFixture>(text);
            QVERIFY(Window->ShowActive());
            RunCommand(*Window->Form, "Btn_LoadPicture", Track);
            TDialogScript cancelled;
            QTest::keyClick(Window->Form.get(), Qt::Key_R, Qt::ControlModifier);
            QCOMPARE(cancelled.Seen.size(), std::size_t(1));
            QVERIFY(Window->Form->RomChoices.Sky == expected);
        }
    }

    void offWhileNothingIsLoaded() {
        QVERIFY(!RomCommand()->isEnabled());
        TDialogScript dialogs;
        TBoxRecorder boxes;
        QTest::keyClick(Window->Form.get(), Qt::Key_R, Qt::ControlModifier);
        QVERIFY(dialogs.Seen.empty());
        QVERIFY(boxes.Boxes.empty());
        // Reached some other way, it says why and writes nothing.
        Window->Form->GUI_ExportRom();
        QVERIFY(dialogs.Seen.empty());
        QCOMPARE(boxes.Boxes.size(), std::size_t(1));
        QCOMPARE(boxes.Boxes[0].Kind, TMsgDlgType::Information);
        QVERIFY(Folder->Names().empty());
        QCOMPARE(Window->Settings().SaveToText(), std::string());

        RunCommand(*Window->Form, "Btn_LoadPicture", Track);
        QVERIFY(RomCommand()->isEnabled());
    }

    // Nothing reaches the settings until a file was chosen; then the dialog's folder, name and
    // filter are kept in the section of its own, and the next run's dialog opens with them.
    void dialogIsRememberedInItsOwnSection() {
        RunCommand(*Window->Form, "Btn_LoadPicture", Track);
        auto cancelled = std::make_unique<TDialogScript>();
        QTest::keyClick(Window->Form.get(), Qt::Key_R, Qt::ControlModifier);
        QCOMPARE(cancelled->Seen.size(), std::size_t(1));
        QCOMPARE(cancelled->Seen[0].FileName, std::string("track.sfc"));
        const std::string before = Window->Settings().SaveToText();
        QVERIFY2(before.find("Rom") == std::string::npos, before.c_str());
        cancelled.reset();

        auto confirmed = std::make_unique<TDialogScript>();
        confirmed->Choose(Folder->Path("kept.sfc"), 2);
        QTest::keyClick(Window->Form.get(), Qt::Key_R, Qt::ControlModifier);
        QVERIFY(!Folder->Read("kept.sfc").empty());
        const std::string settings = Window->Settings().SaveToText();
        QVERIFY2(settings.find("[Form_Main_Rom]\r\nDlg_ExportRom.FileName=kept.sfc\r\n") != std::string::npos,
                 settings.c_str());
        QVERIFY2(settings.find("Dlg_ExportRom.FilterIndex=2") != std::string::npos, settings.c_str());
        confirmed.reset();

        Window.reset();
        Window = std::make_unique<TWindowFixture>(settings);
        QVERIFY(Window->ShowActive());
        RunCommand(*Window->Form, "Btn_LoadPicture", Track);
        TDialogScript reopened;
        QTest::keyClick(Window->Form.get(), Qt::Key_R, Qt::ControlModifier);
        QCOMPARE(reopened.Seen.size(), std::size_t(1));
        QCOMPARE(reopened.Seen[0].FileName, std::string("kept.sfc"));
        QCOMPARE(reopened.Seen[0].FilterIndex, 2);
        QCOMPARE(QDir(QString::fromStdString(reopened.Seen[0].InitialDir)).canonicalPath(),
                 QDir(QString::fromStdString(Folder->Root())).canonicalPath());
    }

    void failureIsSaidAndLeavesNoFile_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<double>("cameraX"); // the preview's camera; 0: the preview stays closed
        QTest::addColumn<bool>("dialogShown");
        QTest::addColumn<QString>("said");

        QTest::newRow("no such folder") << "missing/game.sfc" << 0.0 << true << "Cannot create file";
        QTest::newRow("a folder in the way") << "taken.sfc" << 0.0 << true << "taken.sfc";
        // The preview flies farther than the console's registers reach; nothing is asked then.
        QTest::newRow("camera beyond the registers")
            << "far.sfc" << 2048.0 << false << "Cannot make the ROM: the engine's camera must stand";
    }

    void failureIsSaidAndLeavesNoFile() {
        QFETCH(QString, answer);
        QFETCH(double, cameraX);
        QFETCH(bool, dialogShown);
        QFETCH(QString, said);

        RunCommand(*Window->Form, "Btn_LoadPicture", Track);
        std::filesystem::create_directory(Folder->Path("taken.sfc"));
        if (cameraX != 0) {
            TForm_Preview* preview = Window->OpenActivePreview();
            QVERIFY(preview);
            TMode7Camera camera;
            camera.X = cameraX;
            preview->Restore(camera, TScreenOver::Wrap, preview->Scale());
            QVERIFY(Window->ShowActive());
        }
        TDialogScript dialogs;
        dialogs.Choose(Folder->Path(answer.toStdString()));
        TBoxRecorder boxes;
        QTest::keyClick(Window->Form.get(), Qt::Key_R, Qt::ControlModifier);
        QCOMPARE(dialogs.Seen.size(), std::size_t(dialogShown ? 1 : 0));
        QCOMPARE(boxes.Boxes.size(), std::size_t(1));
        QCOMPARE(boxes.Boxes[0].Caption, QStringLiteral("Error"));
        QVERIFY2(boxes.Boxes[0].Text.contains(said), qPrintable(boxes.Boxes[0].Text));
        // Only the folder that was in the way: no ROM, no half-written or temporary file.
        QCOMPARE(Folder->Names(), std::vector<std::string>{"taken.sfc"});
        QVERIFY(std::filesystem::is_directory(Folder->Path("taken.sfc")));
        QCOMPARE(Window->Form->StatusNote(), QString());
    }
};

TARNWICK_TEST_MAIN(TestRomExport)
#include "rom_export_test.moc"
