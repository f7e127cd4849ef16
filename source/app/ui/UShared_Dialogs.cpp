#include "UShared.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QWindow>
#include <array>
#include <utility>

std::string LastFileName;

namespace {

TFileDialogRunner& FileDialogRunner() {
    static TFileDialogRunner runner;
    return runner;
}

TMessageBoxRunner& MessageBoxRunner() {
    static TMessageBoxRunner runner;
    return runner;
}

QString FromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// "description|pattern|description|pattern" as the toolkit's name filters. The description is
// what the user reads; the patterns go in parentheses behind it, where the toolkit looks for
// them, and HideNameFilterDetails keeps them out of sight. "*.*" means every file, also one
// without a dot in its name, as users of such filters expect.
QStringList NameFilters(const std::string& filter) {
    const QStringList parts = FromUtf8(filter).split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (const QString& pattern : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QString trimmed = pattern.trimmed();
            patterns << (trimmed == QLatin1String("*.*") ? QStringLiteral("*") : trimmed);
        }
        filters << parts[i] + QLatin1String(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return filters;
}

// The folder must exist for a save: the file may be new, the folder may not.
class TFileDialog final : public QFileDialog {
  public:
    using QFileDialog::QFileDialog;

    // The filter in use, counted from 1; without filters there is none, and the remembered
    // number stays. The toolkit may report the filter as shown (without its patterns), so both
    // spellings are looked up.
    std::int32_t FilterInUse(std::int32_t remembered) const {
        const QString selected = selectedNameFilter();
        const QStringList filters = nameFilters();
        for (qsizetype i = 0; i < filters.size(); ++i) {
            const QString& filter = filters[i];
            const QString shown = filter.left(filter.lastIndexOf(QLatin1Char('('))).simplified();
            if (selected == filter || selected == shown) return static_cast<std::int32_t>(i + 1);
        }
        return filters.isEmpty() ? remembered : 1;
    }

    void accept() override {
        if (acceptMode() == QFileDialog::AcceptSave) {
            const QStringList files = selectedFiles();
            if (!files.isEmpty()) {
                const QFileInfo chosen(files.first());
                if (!chosen.isDir() && !QFileInfo(chosen.absolutePath()).isDir()) {
                    ShowMessageDlg(QStringLiteral("The folder \"%1\" does not exist.")
                                       .arg(QDir::toNativeSeparators(chosen.absolutePath())),
                                   TMsgDlgType::Warning, MsgDlgButton::OK, 0);
                    return;
                }
            }
        }
        QFileDialog::accept();
    }
};

std::unique_ptr<TFileDialog> MakeDialog(const TFileDialogState& state, QWidget* parent) {
    auto dialog = std::make_unique<TFileDialog>(parent);
    const bool save = state.Kind == TFileDialogKind::Save;
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setOption(QFileDialog::HideNameFilterDetails);
    dialog->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog->setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog->setOption(QFileDialog::DontConfirmOverwrite, !state.OverwritePrompt);
    dialog->setDirectory(FromUtf8(state.InitialDir));
    if (!state.Title.empty()) dialog->setWindowTitle(FromUtf8(state.Title));

    const QStringList filters = NameFilters(state.Filter);
    if (!filters.isEmpty()) {
        dialog->setNameFilters(filters);
        const bool inRange = state.FilterIndex >= 1 && state.FilterIndex <= filters.size();
        dialog->selectNameFilter(filters[inRange ? state.FilterIndex - 1 : 0]);
    }
    if (!state.FileName.empty()) dialog->selectFile(FromUtf8(state.FileName));
    return dialog;
}

std::optional<TFileDialogAnswer> RunRealFileDialog(const TFileDialogState& state, QWidget* extras) {
    const std::unique_ptr<TFileDialog> dialog = MakeDialog(state, QApplication::activeWindow());
    // The non-native dialog lays its controls out in a grid: the extras take a row of their own
    // below them, and are handed back before the dialog goes.
    auto* grid = qobject_cast<QGridLayout*>(dialog->layout());
    if (extras && grid) grid->addWidget(extras, grid->rowCount(), 0, 1, grid->columnCount());
    const int result = dialog->exec();
    if (extras && grid) {
        grid->removeWidget(extras);
        extras->hide();
        extras->setParent(nullptr);
    }
    if (result != QDialog::Accepted) return std::nullopt;
    const QStringList files = dialog->selectedFiles();
    if (files.isEmpty()) return std::nullopt;
    return TFileDialogAnswer{files.first().toStdString(), dialog->FilterInUse(state.FilterIndex)};
}

struct TKindLook {
    QString Caption;
    QMessageBox::Icon Icon;
};

TKindLook LookOf(TMsgDlgType kind) {
    switch (kind) {
    case TMsgDlgType::Warning:
        return {QStringLiteral("Warning"), QMessageBox::Warning};
    case TMsgDlgType::Error:
        return {QStringLiteral("Error"), QMessageBox::Critical};
    case TMsgDlgType::Information:
        return {QStringLiteral("Information"), QMessageBox::Information};
    case TMsgDlgType::Confirmation:
        return {QStringLiteral("Confirm"), QMessageBox::Question};
    case TMsgDlgType::Custom:
        break;
    }
    return {QGuiApplication::applicationDisplayName(), QMessageBox::NoIcon};
}

struct TButtonPair {
    std::uint16_t Ours;
    QMessageBox::StandardButton Toolkit;
    std::uint16_t Result;
};

constexpr std::array<TButtonPair, 8> ButtonPairs{{
    {MsgDlgButton::Yes, QMessageBox::Yes, ModalResult::Yes},
    {MsgDlgButton::No, QMessageBox::No, ModalResult::No},
    {MsgDlgButton::OK, QMessageBox::Ok, ModalResult::OK},
    {MsgDlgButton::Cancel, QMessageBox::Cancel, ModalResult::Cancel},
    {MsgDlgButton::Abort, QMessageBox::Abort, ModalResult::Abort},
    {MsgDlgButton::Retry, QMessageBox::Retry, ModalResult::Retry},
    {MsgDlgButton::Ignore, QMessageBox::Ignore, ModalResult::Ignore},
    {MsgDlgButton::Close, QMessageBox::Close, ModalResult::Close},
}};

std::uint16_t RunRealMessageBox(const TMessageBox& message) {
    const TKindLook look = LookOf(message.Kind);
    QMessageBox::StandardButtons buttons;
    for (const TButtonPair& pair : ButtonPairs)
        if (message.Buttons & pair.Ours) buttons |= pair.Toolkit;
    if (!buttons) buttons = QMessageBox::Ok; // a box nobody can close would be a trap
    // No parent: the box is centred on the screen rather than on a window.
    QMessageBox box(look.Icon, message.Caption, message.Text, buttons);
    // Kept in front of the program's window, also one that is only coming up.
    QWidget* owner = QApplication::activeWindow();
    for (QWidget* window : QApplication::topLevelWidgets())
        if (!owner && window->isVisible() && window->inherits("QMainWindow")) owner = window;
    if (owner && owner->windowHandle()) {
        box.winId();
        if (box.windowHandle()) box.windowHandle()->setTransientParent(owner->windowHandle());
    }
    if (!message.YesText.isEmpty() && box.button(QMessageBox::Yes))
        box.button(QMessageBox::Yes)->setText(message.YesText);
    if (!message.NoText.isEmpty() && box.button(QMessageBox::No))
        box.button(QMessageBox::No)->setText(message.NoText);
    const int pressed = box.exec();
    for (const TButtonPair& pair : ButtonPairs)
        if (pressed == pair.Toolkit) return pair.Result;
    return ModalResult::None;
}

} // namespace

TFileDialogRunner SetFileDialogRunner(TFileDialogRunner runner) {
    return std::exchange(FileDialogRunner(), std::move(runner));
}

std::unique_ptr<QFileDialog> MakeFileDialog(const TFileDialogState& dialog, QWidget* parent) {
    return MakeDialog(dialog, parent);
}

bool RunFileDialog(TFileDialogState& dialog, QWidget* extras) {
    if (dialog.Kind == TFileDialogKind::Save) dialog.OverwritePrompt = true;
    if (dialog.InitialDir.empty() || !QFileInfo(FromUtf8(dialog.InitialDir)).isDir())
        dialog.SetInitialDir(FallbackFolder());

    // The dialog takes the activation; the window the user was in gets it back with its focus.
    const QPointer<QWidget> active = QApplication::activeWindow();
    const QPointer<QWidget> focused = active ? active->focusWidget() : nullptr;

    const TFileDialogRunner& runner = FileDialogRunner();
    const std::optional<TFileDialogAnswer> answer =
        runner ? runner(dialog) : RunRealFileDialog(dialog, extras);

    if (active) {
        active->activateWindow();
        if (focused) focused->setFocus(Qt::ActiveWindowFocusReason);
    }
    if (!answer) return false;

    const QFileInfo chosen(FromUtf8(answer->Path));
    LastFileName = chosen.absoluteFilePath().toStdString();
    dialog.SetInitialDir(chosen.absolutePath().toStdString());
    dialog.FileName = chosen.fileName().toStdString();
    dialog.FilterIndex = answer->FilterIndex;
    return true;
}

TMessageBoxRunner SetMessageBoxRunner(TMessageBoxRunner runner) {
    return std::exchange(MessageBoxRunner(), std::move(runner));
}

std::uint16_t ShowMessageDlg(const QString& text, TMsgDlgType kind, std::uint16_t buttons, int helpTopic) {
    TMessageBox message;
    message.Kind = kind;
    message.Caption = LookOf(kind).Caption;
    message.Text = text;
    message.Buttons = buttons;
    message.HelpTopic = helpTopic;
    return ShowMessageBox(message);
}

std::uint16_t ShowMessageBox(const TMessageBox& message) {
    const TMessageBoxRunner& runner = MessageBoxRunner();
    return runner ? runner(message) : RunRealMessageBox(message);
}

void ShowErrorBox(const QString& text) {
    ShowMessageDlg(text, TMsgDlgType::Error, MsgDlgButton::OK, 0);
}
