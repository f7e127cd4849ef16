// The file dialogs remember their folder, file name and filter from one run to the next. Each
// test runs the program's sequence several times over one settings file: load the settings,
// create the window, run the message loop until the window is closed (or Escape is pressed),
// destroy the window, write the settings back.

#include "AppTestMain.h"
#include "BmpBuilder.h"
#include "CommandHarness.h"
#include "ModalDriver.h"
#include "TempDir.h"
#include "UForm_Main.h"
#include "UINI.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <sstream>

namespace {

enum class TEnding { CloseBox, Escape };

std::string TextOf(const std::vector<std::uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The settings file after the first run of the example: every dialog at its start values but the
// picture dialog, which remembers map.bmp in pictures. home stands for the fallback folder.
std::string FirstRunFile(const std::string& home, const std::string& pictures) {
    std::string text = "[Form_Main]\r\n";
    const auto dialog = [&](const char* name, const char* file, const std::string& folder) {
        text += std::string(name) + ".FileName=" + file + "\r\n";
        text += std::string(name) + ".FilterIndex=1\r\n";
        text += std::string(name) + ".InitialDir=" + folder + "\r\n";
    };
    dialog("Dlg_LoadPalette", "palette.bin", home);
    dialog("Dlg_LoadPicture", "map.bmp", pictures);
    dialog("Dlg_LoadTilemap", "tilemap.bin", home);
    dialog("Dlg_LoadVRAM", "vram.bin", home);
    dialog("Dlg_SavePalette", "palette.bin", home);
    dialog("Dlg_SaveTilemap", "tilemap.bin", home);
    dialog("Dlg_SaveVRAM", "vram.bin", home);
    return text;
}

std::vector<std::uint8_t> SmallPicture() {
    TBmpFile bmp;
    bmp.Width = 8;
    bmp.Height = 8;
    bmp.Colors = {BmpColor(0, 0, 0), BmpColor(255, 255, 255)};
    bmp.ColorCount = 2;
    for (int i = 0; i < 64; ++i)
        bmp.Pixels.push_back(static_cast<std::uint8_t>(i % 3 == 0));
    return BuildBmp(bmp);
}

} // namespace

class TestRememberedDialogs : public QObject {
    Q_OBJECT

    std::unique_ptr<TTempDir> Home;
    std::string SettingsPath;

    // One run of the program over the settings file; during() acts on the window while the
    // message loop runs, then the run ends as asked.
    void Run(const std::function<void(TForm_Main&)>& during, TEnding ending = TEnding::CloseBox) {
        TINI settings;
        settings.LoadFromFile(SettingsPath);
        INI = &settings;
        {
            TForm_Main form;
            form.show();
            QTimer::singleShot(0, [&] {
                during(form);
                if (ending == TEnding::CloseBox)
                    form.close();
                else
                    QTest::keyClick(&form, Qt::Key_Escape);
            });
            QTimer::singleShot(10000, [] { QCoreApplication::exit(-1); });
            QCOMPARE(QApplication::exec(), 0);
        }
        INI = nullptr;
        settings.SaveToFile(SettingsPath);
    }

    void Click(TForm_Main& form, const char* button) {
        auto* target = form.findChild<QPushButton*>(QString::fromLatin1(button));
        QVERIFY(target);
        QTest::mouseClick(target, Qt::LeftButton);
    }

    // The first run of the example: load pictures/map.bmp with the first filter, close.
    void FirstRun() {
        const std::string picture = Home->Path("pictures/map.bmp");
        Run([&](TForm_Main& form) {
            TDialogScript dialogs;
            dialogs.Choose(picture, 1);
            Click(form, "Btn_LoadPicture");
        });
    }

    std::string SettingsText() const { return TextOf(Home->Read(SettingsPath)); }

  private slots:
    void init() {
        Home = std::make_unique<TTempDir>();
        qputenv("HOME", QByteArray::fromStdString(Home->Root()));
        std::filesystem::create_directory(Home->Path("pictures"));
        std::filesystem::create_directory(Home->Path("out"));
        Home->Write("pictures/map.bmp", SmallPicture());
        SettingsPath = Home->Path("tarnwick.ini");
        LastFileName.clear();
    }

    void cleanup() { Home.reset(); }

    void firstRunWritesEveryDialog() {
        FirstRun();
        QCOMPARE(SettingsText(), FirstRunFile(Home->Root(), Home->Path("pictures")));
    }

    void nextRunOpensWhereTheLastOneLeft() {
        FirstRun();
        const std::string saved = SettingsText();
        std::vector<TFileDialogState> seen;
        Run(
            [&](TForm_Main& form) {
                TDialogScript dialogs;
                for (const char* button :
                     {"Btn_LoadPicture", "Btn_LoadVRAM", "Btn_LoadTilemap", "Btn_LoadPalette", "Btn_SaveVRAM",
                      "Btn_SaveTilemap", "Btn_SavePalette"})
                    Click(form, button);
                seen = dialogs.Seen;
            },
            TEnding::Escape);

        QCOMPARE(seen.size(), std::size_t(7));
        QCOMPARE(seen[0].InitialDir, Home->Path("pictures"));
        QCOMPARE(seen[0].FileName, std::string("map.bmp"));
        const char* names[] = {"vram.bin", "tilemap.bin", "palette.bin",
                               "vram.bin", "tilemap.bin", "palette.bin"};
        for (std::size_t i = 1; i < 7; ++i) {
            QCOMPARE(seen[i].InitialDir, Home->Root());
            QCOMPARE(seen[i].FileName, std::string(names[i - 1]));
            QCOMPARE(seen[i].FilterIndex, 1);
        }
        // Escape: the settings file keeps what was loaded.
        QCOMPARE(SettingsText(), saved);
    }

    void savingElsewhereChangesOnlyThatDialogsLines() {
        FirstRun();
        const std::vector<std::string> before = LinesOf(SettingsText());
        Run([&](TForm_Main& form) {
            TDialogScript dialogs;
            dialogs.Choose(Home->Path("out/level1.bin"), 2);
            Click(form, "Btn_SaveVRAM");
        });
        const std::vector<std::string> after = LinesOf(SettingsText());

        QCOMPARE(after.size(), before.size());
        std::vector<std::string> changed;
        for (std::size_t i = 0; i < after.size(); ++i)
            if (after[i] != before[i]) changed.push_back(after[i]);
        const std::vector<std::string> expected{"Dlg_SaveVRAM.FileName=level1.bin\r",
                                                "Dlg_SaveVRAM.FilterIndex=2\r",
                                                "Dlg_SaveVRAM.InitialDir=" + Home->Path("out") + "\r"};
        QCOMPARE(changed, expected);
        QVERIFY(Home->Read("out/level1.bin").size() == 65536);
    }

    // An empty file name is written as a line ending in "=", which the next store deletes (an
    // empty value removes an entry) and the one after appends again at the end.
    void emptyFileNameComesAndGoes() {
        const std::string line = "Dlg_LoadPicture.FileName=\r";
        const auto idle = [](TForm_Main&) {};

        Run(idle);
        std::vector<std::string> lines = LinesOf(SettingsText());
        QCOMPARE(lines.size(), std::size_t(22));
        QCOMPARE(lines[4], line);

        Run(idle);
        lines = LinesOf(SettingsText());
        QCOMPARE(lines.size(), std::size_t(21));
        QVERIFY(std::find(lines.begin(), lines.end(), line) == lines.end());

        Run(idle);
        lines = LinesOf(SettingsText());
        QCOMPARE(lines.size(), std::size_t(22));
        QCOMPARE(lines.back(), line);
    }

    void escapeKeepsTheFileAsLoaded() {
        FirstRun();
        const std::string saved = SettingsText();
        Run(
            [&](TForm_Main& form) {
                TDialogScript dialogs;
                dialogs.Choose(Home->Path("out/elsewhere.bin"), 2);
                Click(form, "Btn_SaveTilemap");
                QCOMPARE(form.Dlg_SaveTilemap.FileName, std::string("elsewhere.bin"));
            },
            TEnding::Escape);
        QCOMPARE(SettingsText(), saved);
    }

    void foreignFolderNamesRoundTrip_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("file");
        QTest::newRow("Cyrillic") << QStringLiteral(u"Рабочий стол") << QStringLiteral(u"карта.bmp");
        QTest::newRow("CJK") << QStringLiteral(u"图片 画像") << QStringLiteral(u"地図.bmp");
    }

    // The real dialog chooses a picture in a folder whose name no single-byte code page holds; the
    // file keeps it, and the next run's dialog opens there with the name filled in.
    void foreignFolderNamesRoundTrip() {
        QFETCH(QString, folder);
        QFETCH(QString, file);
        const std::string folderPath = Home->Path(folder.toStdString());
        std::filesystem::create_directory(folderPath);
        Home->Write(folder.toStdString() + "/" + file.toStdString(), SmallPicture());

        Run([&](TForm_Main& form) {
            TModalDriver driver;
            driver
                .Then<QFileDialog>([&](QFileDialog* dialog) {
                    dialog->setDirectory(QString::fromStdString(folderPath));
                    dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(file);
                    static_cast<QDialog*>(dialog)->accept();
                })
                .Start();
            Click(form, "Btn_LoadPicture");
            QVERIFY(driver.Finished());
        });
        const std::string text = SettingsText();
        QVERIFY(!text.starts_with("\xEF\xBB\xBF"));
        QVERIFY2(text.find("Dlg_LoadPicture.FileName=" + file.toStdString() + "\r\n") != std::string::npos,
                 text.c_str());
        QVERIFY2(text.find("Dlg_LoadPicture.InitialDir=" + folderPath + "\r\n") != std::string::npos,
                 text.c_str());

        QString openedIn;
        QString nameShown;
        Run([&](TForm_Main& form) {
            TModalDriver driver;
            driver
                .Then<QFileDialog>([&](QFileDialog* dialog) {
                    openedIn = dialog->directory().absolutePath();
                    nameShown = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
                    static_cast<QDialog*>(dialog)->reject();
                })
                .Start();
            Click(form, "Btn_LoadPicture");
            QVERIFY(driver.Finished());
        });
        QCOMPARE(openedIn, QString::fromStdString(folderPath));
        QCOMPARE(nameShown, file);
        QCOMPARE(SettingsText(), text);
    }

    void filterIndexThatIsNoNumber() {
        // Every dialog remembers something other than its start values; the third one's filter
        // index is no number.
        std::string text = "[Form_Main]\r\n";
        const std::string pictures = Home->Path("pictures");
        for (const char* name : {"Dlg_LoadPalette", "Dlg_LoadPicture", "Dlg_LoadTilemap", "Dlg_LoadVRAM",
                                 "Dlg_SavePalette", "Dlg_SaveTilemap", "Dlg_SaveVRAM"}) {
            const std::string filter = std::string(name) == "Dlg_LoadTilemap" ? "two" : "2";
            text += std::string(name) + ".FileName=" + name + ".bin\r\n";
            text += std::string(name) + ".FilterIndex=" + filter + "\r\n";
            text += std::string(name) + ".InitialDir=" + pictures + "\r\n";
        }
        Home->Write("tarnwick.ini", {text.begin(), text.end()});

        TBoxRecorder boxes;
        std::vector<TFileDialogState> dialogs;
        Run([&](TForm_Main& form) {
            dialogs = {form.Dlg_LoadPalette, form.Dlg_LoadPicture, form.Dlg_LoadTilemap, form.Dlg_LoadVRAM,
                       form.Dlg_SavePalette, form.Dlg_SaveTilemap, form.Dlg_SaveVRAM};
            // The window runs: a command works after the error.
            TDialogScript script;
            script.Choose(Home->Path("out/vram.bin"), 1);
            Click(form, "Btn_SaveVRAM");
        });

        QCOMPARE(boxes.Boxes.size(), std::size_t(1));
        QVERIFY(boxes.Boxes[0].FromApplication);
        QCOMPARE(boxes.Boxes[0].Caption, QString("tarnwick v1.0"));
        QCOMPARE(boxes.Boxes[0].Text, QString("''two'' is not a valid integer value."));
        QCOMPARE(dialogs.size(), std::size_t(7));
        // Restored before the error: the first two in full, the third but its filter index.
        for (std::size_t i = 0; i < 3; ++i) {
            QCOMPARE(dialogs[i].FileName, dialogs[i].Name + ".bin");
            QCOMPARE(dialogs[i].InitialDir, pictures);
            QCOMPARE(dialogs[i].FilterIndex, i < 2 ? 2 : 1);
        }
        const char* startNames[] = {"vram.bin", "palette.bin", "tilemap.bin", "vram.bin"};
        for (std::size_t i = 3; i < 7; ++i) {
            QCOMPARE(dialogs[i].FileName, std::string(startNames[i - 3]));
            QCOMPARE(dialogs[i].InitialDir, Home->Root());
            QCOMPARE(dialogs[i].FilterIndex, 1);
        }
        QVERIFY(Home->Read("out/vram.bin").size() == 65536);
        // The close stored the dialog's own number over the bad entry.
        const std::string saved = SettingsText();
        QVERIFY(saved.find("Dlg_LoadTilemap.FilterIndex=1\r\n") != std::string::npos);
        QVERIFY(saved.find("two") == std::string::npos);
    }
};

TARNWICK_TEST_MAIN(TestRememberedDialogs)
#include "remembered_dialogs_test.moc"
