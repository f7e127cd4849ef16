// The file-dialog runner and the message boxes: what a dialog remembers after it ran, what the
// real dialogs accept, and what the boxes look like.

#include "ModalDriver.h"
#include "UShared.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>
#include <vector>

namespace {

// FilterIndex and OverwritePrompt keep their defaults; tests that depend on particular values set
// them afterwards.
TFileDialogState MakeState(TFileDialogKind kind, const QString& folder) {
    TFileDialogState state;
    state.Name = kind == TFileDialogKind::Save ? "Dlg_SaveVRAM" : "Dlg_LoadVRAM";
    state.Kind = kind;
    state.FileName = "vram.bin";
    state.InitialDir = folder.toStdString();
    // Pairs of shown text and pattern, separated by bars. Filters are counted from 1, so 1 is
    // *.bin and 2 is *.*.
    state.Filter = "*.bin (SNES VRAM, 64 KB)|*.bin|*.*|*.*";
    return state;
}

// Creates the file, or empties an existing one. QVERIFY in a helper returns from the helper alone:
// a failure is recorded, but the calling test carries on.
void Touch(const QString& path) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

// Types into the name field as a user would.
void TypeName(QFileDialog* dialog, const QString& text) {
    // The object name belongs to Qt's own widget dialog. A native dialog has no such child, so
    // these helpers depend on DontUseNativeDialog.
    auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QVERIFY(edit);
    edit->setText(text);
}

// The dialog's own check runs as when the user presses its Open or Save button.
void Confirm(QFileDialog* dialog) {
    // accept() is protected in QFileDialog but public in QDialog. It is virtual, so the call
    // through the base class still runs the file dialog's override.
    static_cast<QDialog*>(dialog)->accept();
}

// Gives null when the box lacks the button, and the callers click without testing for it, so ask
// only for buttons the box must have.
QAbstractButton* ButtonOf(QMessageBox* box, QMessageBox::StandardButton which) {
    return box->button(which);
}

} // namespace

class TestSharedDialogs : public QObject {
    Q_OBJECT

    QTemporaryDir Home;
    // The temporary folder with symbolic links resolved, so that it can be compared as text with
    // the paths the dialogs report.
    QString HomePath;

  private slots:
    // QtTest runs this once, before the first test, so HomePath and HOME are set for all of them.
    void initTestCase() {
        QVERIFY(Home.isValid());
        HomePath = QDir(Home.path()).canonicalPath();
        // The fallback folder is the user's home folder.
        qputenv("HOME", HomePath.toUtf8());
    }

    void cleanup() {
        SetFileDialogRunner({});
        SetMessageBoxRunner({});
        // LastFileName is a global that outlives a test; realDialogCancelled counts on finding it
        // empty.
        LastFileName.clear();
    }

    void confirmedChoiceIsRemembered_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("lastFileName");
        QTest::addColumn<QString>("initialDir");
        QTest::addColumn<QString>("fileName");

        const QString h = QDir(Home.path()).canonicalPath();
        QTest::newRow("file in a folder") << h + "/pics/map.bmp" << h + "/pics/map.bmp" << h + "/pics"
                                          << "map.bmp";
        // The folder of "/x.bin" is "/", not an empty string, which would count as a missing
        // folder at the next opening.
        QTest::newRow("file in the root") << "/x.bin"
                                          << "/x.bin"
                                          << "/"
                                          << "x.bin";
        // The folders pics and out are not created by these tests, so the path has to be resolved
        // as text, without asking the file system.
        QTest::newRow("dot-dot is resolved") << h + "/pics/../out/a.bin" << h + "/out/a.bin" << h + "/out"
                                             << "a.bin";
        // A relative answer is completed with the working folder, not with the folder the dialog
        // opened in.
        QTest::newRow("relative to the working folder")
            << "rel/b.bin" << QDir::current().absoluteFilePath("rel/b.bin")
            << QDir::current().absoluteFilePath("rel") << "b.bin";
        QTest::newRow("name with blanks and non-ASCII letters")
            << h + "/Größe 2/my map.bmp" << h + "/Größe 2/my map.bmp" << h + "/Größe 2"
            << "my map.bmp";
    }

    void confirmedChoiceIsRemembered() {
        QFETCH(QString, answer);
        QFETCH(QString, lastFileName);
        QFETCH(QString, initialDir);
        QFETCH(QString, fileName);

        TFileDialogState state = MakeState(TFileDialogKind::Open, HomePath);
        // Stands for a user who picks the file with the second filter active. The 2 must come back
        // in FilterIndex.
        SetFileDialogRunner([&](const TFileDialogState&) {
            return std::optional<TFileDialogAnswer>({answer.toStdString(), 2});
        });
        QVERIFY(RunFileDialog(state));
        QCOMPARE(QString::fromStdString(LastFileName), lastFileName);
        QCOMPARE(QString::fromStdString(state.InitialDir), initialDir);
        QCOMPARE(QString::fromStdString(state.FileName), fileName);
        QCOMPARE(state.FilterIndex, 2);
    }

    void cancelKeepsEverythingButAMissingFolder_data() {
        QTest::addColumn<QString>("initialDir");
        QTest::addColumn<QString>("opensIn");

        const QString h = QDir(Home.path()).canonicalPath();
        // The expected folder equals the stored one where that exists; the rows from "missing
        // folder" on fall back to the home folder.
        QTest::newRow("existing folder") << "/tmp"
                                         << "/tmp";
        QTest::newRow("root") << "/"
                              << "/";
        QTest::newRow("missing folder") << h + "/gone" << h;
        QTest::newRow("empty folder") << "" << h;
        QTest::newRow("a file, not a folder") << h + "/plain.txt" << h;
        // On a Unix system this is just a relative name that does not exist, so it is treated like
        // any other missing folder.
        QTest::newRow("drive letter of another system") << "C:\\" << h;
    }

    void cancelKeepsEverythingButAMissingFolder() {
        QFETCH(QString, initialDir);
        QFETCH(QString, opensIn);
        // Needed by the row that stores a file's path as its folder: the path exists, yet it must
        // still be refused.
        Touch(HomePath + "/plain.txt");

        TFileDialogState state = MakeState(TFileDialogKind::Open, initialDir);
        // Values a fresh state and a cleared LastFileName would not have, so the checks below
        // notice a cancel that overwrites or resets them.
        state.FilterIndex = 7;
        LastFileName = "/earlier/choice.bin";
        QString seenFolder;
        SetFileDialogRunner([&](const TFileDialogState& opening) {
            // Records what the dialog is given. A missing folder must be replaced before the
            // dialog opens, not after it closes.
            seenFolder = QString::fromStdString(opening.InitialDir);
            return std::optional<TFileDialogAnswer>();
        });

        QVERIFY(!RunFileDialog(state));
        QCOMPARE(seenFolder, opensIn);
        // The replacement folder stays in the state even though the user cancelled; the name, the
        // filter and LastFileName are left alone.
        QCOMPARE(QString::fromStdString(state.InitialDir), opensIn);
        QCOMPARE(state.FileName, std::string("vram.bin"));
        QCOMPARE(state.FilterIndex, 7);
        QCOMPARE(LastFileName, std::string("/earlier/choice.bin"));
    }

    void saveDialogsAlwaysAskBeforeOverwriting() {
        for (TFileDialogKind kind : {TFileDialogKind::Open, TFileDialogKind::Save}) {
            TFileDialogState state = MakeState(kind, HomePath);
            // Switched off for both kinds: RunFileDialog must turn it on for Save and leave it off
            // for Open.
            state.OverwritePrompt = false;
            bool seen = false;
            SetFileDialogRunner([&](const TFileDialogState& opening) {
                seen = opening.OverwritePrompt;
                return std::optional<TFileDialogAnswer>();
            });
            RunFileDialog(state);
            QCOMPARE(seen, kind == TFileDialogKind::Save);
        }
    }

    void activeWindowGetsItsFocusBack() {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* first = new QLineEdit(&window);
        auto* second = new QLineEdit(&window);
        layout->addWidget(first);
        layout->addWidget(second);
        window.show();
        window.activateWindow();
        // A window has to be active before its child can be the application's focus widget, so the
        // test waits before checking the focus.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // The second field is used because the first could get the focus by default, which would
        // hide a lost focus.
        second->setFocus();
        QCOMPARE(QApplication::focusWidget(), second);

        // The stand-in dialog takes the activation and the focus, as a real one does.
        TFileDialogState state = MakeState(TFileDialogKind::Open, HomePath);
        SetFileDialogRunner([&](const TFileDialogState&) {
            QLineEdit other;
            other.show();
            other.activateWindow();
            other.setFocus();
            // QVERIFY cannot be used here, since it returns without a value and this lambda must
            // return an answer.
            if (!QTest::qWaitForWindowActive(&other)) qWarning("stand-in dialog did not become active");
            return std::optional<TFileDialogAnswer>();
        });
        RunFileDialog(state);

        // The window system reports activation later than the call that asks for it, so this is
        // retried. The focus is compared once the window is active again.
        QTRY_COMPARE(QApplication::activeWindow(), &window);
        QCOMPARE(QApplication::focusWidget(), second);
    }

    // The filter as the user reads it in the dialog, and the filter each number selects.
    void filtersReadAsWritten_data() {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<int>("filterIndex");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QString>("selected");

        // The texts the combo box must show: the first half of each pair, without the patterns.
        const QStringList vram{"*.bin (SNES VRAM, 64 KB)", "*.*"};
        QTest::newRow("vram, first") << "*.bin (SNES VRAM, 64 KB)|*.bin|*.*|*.*" << 1 << vram << vram[0];
        QTest::newRow("vram, second") << "*.bin (SNES VRAM, 64 KB)|*.bin|*.*|*.*" << 2 << vram << vram[1];
        // Numbers outside 1 to 2 do not leave the combo box without a choice: 0, -1 and 9 all
        // select the first entry.
        QTest::newRow("zero selects the first")
            << "*.bin (SNES VRAM, 64 KB)|*.bin|*.*|*.*" << 0 << vram << vram[0];
        QTest::newRow("negative selects the first")
            << "*.bin (SNES VRAM, 64 KB)|*.bin|*.*|*.*" << -1 << vram << vram[0];
        QTest::newRow("beyond the list selects the first")
            << "*.bin (SNES VRAM, 64 KB)|*.bin|*.*|*.*" << 9 << vram << vram[0];
        QTest::newRow("picture") << "*.bmp|*.bmp|*.*|*.*" << 1 << QStringList{"*.bmp", "*.*"} << "*.bmp";
        // Qt normally reads the part in parentheses of a name filter as its patterns. Here that
        // part is plain description, "128 * 128 bytes", and has to be shown unchanged.
        QTest::newRow("tilemap") << "*.bin (SNES tilemap, 128 * 128 bytes)|*.bin|*.*|*.*" << 2
                                 << QStringList{"*.bin (SNES tilemap, 128 * 128 bytes)", "*.*"} << "*.*";
        QTest::newRow("palette") << "*.bin (SNES palette, 512 bytes)|*.bin|*.*|*.*" << 1
                                 << QStringList{"*.bin (SNES palette, 512 bytes)", "*.*"}
                                 << "*.bin (SNES palette, 512 bytes)";
    }

    void filtersReadAsWritten() {
        QFETCH(QString, filter);
        QFETCH(int, filterIndex);
        QFETCH(QStringList, shown);
        QFETCH(QString, selected);

        TFileDialogState state = MakeState(TFileDialogKind::Open, HomePath);
        state.Filter = filter.toStdString();
        state.FilterIndex = filterIndex;
        // Built but never run, so the test can look at its widgets without a modal loop.
        const std::unique_ptr<QFileDialog> dialog = MakeFileDialog(state, nullptr);
        auto* combo = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        QVERIFY(combo);
        QStringList items;
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
        QCOMPARE(items, shown);
        QCOMPARE(combo->currentText(), selected);
    }

    // "*.*" lists every file, as a user of such a filter expects, also one without a dot.
    void allFilesFilterListsNamesWithoutADot() {
        Touch(HomePath + "/README");
        Touch(HomePath + "/a.bin");
        for (int filterIndex : {1, 2}) {
            TFileDialogState state = MakeState(TFileDialogKind::Open, HomePath);
            state.FilterIndex = filterIndex;
            const std::unique_ptr<QFileDialog> dialog = MakeFileDialog(state, nullptr);
            auto* model = dialog->findChild<QFileSystemModel*>();
            QVERIFY(model);
            // Reads the model anew on each call, because QFileSystemModel fills a folder in the
            // background and the rows appear some time after the dialog is made.
            const auto listed = [&] {
                QStringList names;
                const QModelIndex folder = model->index(HomePath);
                for (int row = 0; row < model->rowCount(folder); ++row)
                    names << model->fileName(model->index(row, 0, folder));
                return names;
            };
            // a.bin matches both filters, so its arrival shows that the folder has been read.
            // Without this wait, README could be missing simply because nothing was listed yet.
            QTRY_VERIFY(listed().contains("a.bin"));
            // With filter 1 (*.bin) README must be absent; with filter 2 (*.*) it must be there
            // although its name has no dot.
            QCOMPARE(listed().contains("README"), filterIndex == 2);
        }
    }

    void dialogsOpenAsTheStateSays() {
        const QString folder = HomePath + "/start";
        QVERIFY(QDir().mkpath(folder));
        for (TFileDialogKind kind : {TFileDialogKind::Open, TFileDialogKind::Save}) {
            TFileDialogState state = MakeState(kind, folder);
            // Set here because MakeFileDialog is called directly, without RunFileDialog, which
            // would otherwise switch it on for Save.
            state.OverwritePrompt = kind == TFileDialogKind::Save;
            const std::unique_ptr<QFileDialog> dialog = MakeFileDialog(state, nullptr);
            QVERIFY(dialog->testOption(QFileDialog::DontUseNativeDialog));
            QCOMPARE(dialog->acceptMode(),
                     kind == TFileDialogKind::Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
            // AnyFile lets the user name a file that does not exist yet; ExistingFile refuses one.
            QCOMPARE(dialog->fileMode(),
                     kind == TFileDialogKind::Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
            // Qt's option has the opposite sense of OverwritePrompt: true for Open, where the
            // prompt is off.
            QCOMPARE(dialog->testOption(QFileDialog::DontConfirmOverwrite), kind == TFileDialogKind::Open);
            QCOMPARE(dialog->directory().absolutePath(), folder);
            QCOMPARE(dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text(),
                     QString("vram.bin"));
            // Without a default suffix a typed name is kept as written, so "out" does not become
            // "out.bin".
            QVERIFY(dialog->defaultSuffix().isEmpty());
        }
    }

    void realSaveDialogNeedsAnExistingFolder() {
        TFileDialogState state = MakeState(TFileDialogKind::Save, HomePath);
        std::vector<TMessageBox> boxes;
        // The warning about the missing folder goes to this runner and is answered at once, so the
        // driver needs no step for a message box.
        SetMessageBoxRunner([&](const TMessageBox& box) {
            boxes.push_back(box);
            return ModalResult::OK;
        });
        bool stillOpen = false;
        TModalDriver driver;
        driver
            .Then<QFileDialog>([&](QFileDialog* dialog) {
                // Relative to the dialog's folder, so this means HomePath + "/missing/out.bin",
                // whose folder does not exist.
                TypeName(dialog, "missing/out.bin");
                Confirm(dialog);
                // Read straight after the refused confirmation, since the second one closes the
                // dialog.
                stillOpen = dialog->isVisible();
                TypeName(dialog, "out.bin");
                // nameFilters() counts from 0 while FilterIndex counts from 1: entry 1 here is
                // expected as 2 below.
                dialog->selectNameFilter(dialog->nameFilters().at(1));
                Confirm(dialog);
            })
            .Start();

        // Blocks until the dialog closes, so the driver must have its steps and be started before
        // this call.
        QVERIFY(RunFileDialog(state));
        // Shows that every step was carried out; otherwise the dialog might have closed for some
        // other reason.
        QVERIFY(driver.Finished());
        QVERIFY(stillOpen);
        QCOMPARE(boxes.size(), std::size_t(1));
        QCOMPARE(boxes[0].Kind, TMsgDlgType::Warning);
        QVERIFY2(boxes[0].Text.contains(HomePath + "/missing"), qPrintable(boxes[0].Text));
        QCOMPARE(QString::fromStdString(LastFileName), HomePath + "/out.bin");
        QCOMPARE(QString::fromStdString(state.InitialDir), HomePath);
        QCOMPARE(state.FileName, std::string("out.bin"));
        QCOMPARE(state.FilterIndex, 2);
    }

    void realSaveDialogAsksBeforeOverwriting() {
        Touch(HomePath + "/taken.bin");
        TFileDialogState state = MakeState(TFileDialogKind::Save, HomePath);
        state.OverwritePrompt = false; // the runner switches it on whatever was stored
        bool stillOpenAfterNo = false;
        TModalDriver driver;
        // Becomes null when the dialog is destroyed, so a new dialog that happens to get the same
        // address is not mistaken for the first one.
        QPointer<QFileDialog> fileDialog;
        driver
            .Then<QFileDialog>([&](QFileDialog* dialog) {
                fileDialog = dialog;
                TypeName(dialog, "taken.bin");
                // The file exists, so this raises the question that the next step answers with No.
                Confirm(dialog);
            })
            .Then<QMessageBox>([&](QMessageBox* box) { ButtonOf(box, QMessageBox::No)->click(); })
            .Then<QFileDialog>([&](QFileDialog* dialog) {
                stillOpenAfterNo = dialog == fileDialog && dialog->isVisible();
                // The name is still in the field, so confirming again must ask a second time; the
                // last step answers Yes.
                Confirm(dialog);
            })
            .Then<QMessageBox>([&](QMessageBox* box) { ButtonOf(box, QMessageBox::Yes)->click(); })
            .Start();

        QVERIFY(RunFileDialog(state));
        QVERIFY(driver.Finished());
        QVERIFY(stillOpenAfterNo);
        // The earlier No leaves no trace: the name is accepted as soon as the user agrees.
        QCOMPARE(QString::fromStdString(LastFileName), HomePath + "/taken.bin");
    }

    void realOpenDialogNeedsAnExistingFile() {
        Touch(HomePath + "/there.bin");
        TFileDialogState state = MakeState(TFileDialogKind::Open, HomePath);
        bool warned = false;
        TModalDriver driver;
        driver
            .Then<QFileDialog>([&](QFileDialog* dialog) {
                TypeName(dialog, "not-there.bin");
                Confirm(dialog);
            })
            .Then<QMessageBox>([&](QMessageBox* box) {
                warned = true;
                // Closing the warning must return to the file dialog, where the next step types a
                // name that exists.
                box->close();
            })
            .Then<QFileDialog>([&](QFileDialog* dialog) {
                TypeName(dialog, "there.bin");
                Confirm(dialog);
            })
            .Start();

        QVERIFY(RunFileDialog(state));
        QVERIFY(driver.Finished());
        QVERIFY(warned);
        QCOMPARE(QString::fromStdString(LastFileName), HomePath + "/there.bin");
        // The filter was not touched, so the first one is reported, counted from 1.
        QCOMPARE(state.FilterIndex, 1);
    }

    void realDialogCancelled() {
        TFileDialogState state = MakeState(TFileDialogKind::Open, HomePath);
        TModalDriver driver;
        driver.Then<QFileDialog>([](QFileDialog* dialog) { dialog->reject(); }).Start();
        QVERIFY(!RunFileDialog(state));
        QVERIFY(driver.Finished());
        QVERIFY(LastFileName.empty());
    }

    void errorBoxIsTheErrorKindWithOneOK() {
        std::vector<TMessageBox> boxes;
        SetMessageBoxRunner([&](const TMessageBox& box) {
            boxes.push_back(box);
            return ModalResult::OK;
        });
        // The error box passes through the same runner as the other message boxes, so its whole
        // description can be checked without opening a window.
        ShowErrorBox("file too small");
        QCOMPARE(boxes.size(), std::size_t(1));
        QCOMPARE(boxes[0].Kind, TMsgDlgType::Error);
        QCOMPARE(boxes[0].Caption, QString("Error"));
        QCOMPARE(boxes[0].Text, QString("file too small"));
        QCOMPARE(boxes[0].Buttons, MsgDlgButton::OK);
        QCOMPARE(boxes[0].HelpTopic, 0);
    }

    void captionFollowsTheKind_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("icon");
        QTest::newRow("warning") << int(TMsgDlgType::Warning) << "Warning" << int(QMessageBox::Warning);
        QTest::newRow("error") << int(TMsgDlgType::Error) << "Error" << int(QMessageBox::Critical);
        QTest::newRow("information") << int(TMsgDlgType::Information) << "Information"
                                     << int(QMessageBox::Information);
        // The caption is "Confirm", not the name of the kind as for warning, error and
        // information.
        QTest::newRow("confirmation")
            << int(TMsgDlgType::Confirmation) << "Confirm" << int(QMessageBox::Question);
        // A custom box has no caption or icon of its own: the caption is the application's display
        // name, which the test sets before the box opens.
        QTest::newRow("custom") << int(TMsgDlgType::Custom) << "tarnwick test" << int(QMessageBox::NoIcon);
    }

    // The real box, answered by clicking its button.
    void captionFollowsTheKind() {
        QFETCH(int, kind);
        QFETCH(QString, caption);
        QFETCH(int, icon);
        QGuiApplication::setApplicationDisplayName("tarnwick test");

        QString title, text;
        // Not a value of QMessageBox::Icon, where NoIcon is 0, so a step that never ran cannot
        // pass for the custom box.
        int shownIcon = -1;
        // The box may be gone when the list is checked, so its pointers must not be followed; the
        // test uses just their number.
        QList<QAbstractButton*> buttons;
        QRect geometry;
        TModalDriver driver;
        driver
            .Then<QMessageBox>([&](QMessageBox* box) {
                // Qt may add the display name to the window title; the box's own title is ours.
                title = box->windowTitle();
                text = box->text();
                shownIcon = box->icon();
                buttons = box->buttons();
                // Taken while the box is on screen and includes the window frame, so the centre
                // below is that of the whole window.
                geometry = box->frameGeometry();
                box->button(QMessageBox::Ok)->click();
            })
            .Start();

        QCOMPARE(ShowMessageDlg("the text", TMsgDlgType(kind), MsgDlgButton::OK, 0), ModalResult::OK);
        QVERIFY(driver.Finished());
        QCOMPARE(title, caption);
        QCOMPARE(text, QString("the text"));
        QCOMPARE(shownIcon, icon);
        QCOMPARE(buttons.size(), 1);
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // Allows for rounding when sizes are odd: one pixel off both across and down adds up to 2.
        QVERIFY2((geometry.center() - screen.center()).manhattanLength() <= 2,
                 qPrintable(QString("box at %1,%2").arg(geometry.center().x()).arg(geometry.center().y())));
    }

    void pressedButtonIsReported_data() {
        QTest::addColumn<int>("buttons");
        QTest::addColumn<int>("press");
        QTest::addColumn<int>("result");
        QTest::newRow("yes of yes/no")
            << int(MsgDlgButton::Yes | MsgDlgButton::No) << int(QMessageBox::Yes) << int(ModalResult::Yes);
        QTest::newRow("no of yes/no")
            << int(MsgDlgButton::Yes | MsgDlgButton::No) << int(QMessageBox::No) << int(ModalResult::No);
        QTest::newRow("retry") << int(MsgDlgButton::Abort | MsgDlgButton::Retry | MsgDlgButton::Ignore)
                               << int(QMessageBox::Retry) << int(ModalResult::Retry);
        QTest::newRow("cancel") << int(MsgDlgButton::OK | MsgDlgButton::Cancel) << int(QMessageBox::Cancel)
                                << int(ModalResult::Cancel);
        // An empty button set would leave the user nothing to press, so the box adds OK and
        // reports it.
        QTest::newRow("no buttons still has OK") << 0 << int(QMessageBox::Ok) << int(ModalResult::OK);
    }

    void pressedButtonIsReported() {
        QFETCH(int, buttons);
        QFETCH(int, press);
        QFETCH(int, result);
        TModalDriver driver;
        bool found = false;
        driver
            .Then<QMessageBox>([&](QMessageBox* box) {
                QAbstractButton* button = box->button(QMessageBox::StandardButton(press));
                found = button != nullptr;
                // If the button is missing, the box is closed instead, so that ShowMessageDlg
                // returns and the test fails on "found" rather than waiting for ever.
                if (button)
                    button->click();
                else
                    box->close();
            })
            .Start();
        // Blocks until the driver has pressed a button. The result is the ModalResult of that
        // button, not Qt's own number for it.
        const std::uint16_t pressed =
            ShowMessageDlg("question", TMsgDlgType::Confirmation, static_cast<std::uint16_t>(buttons), 0);
        QVERIFY(found);
        QCOMPARE(int(pressed), result);
    }
};

QTEST_MAIN(TestSharedDialogs)
#include "shared_dialogs_test.moc"
