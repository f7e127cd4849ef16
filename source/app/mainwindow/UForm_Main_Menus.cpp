// The menu bar, the title and unsaved work.
//
// The menus are made from the command table (CommandTable.cpp), which also gives every command its
// keys; the buttons stay and run the same commands. The title names what is open and starts with
// "*" while the workspace holds work that only a save keeps (a fit result, an edit); saving both
// the VRAM image and the palette since the last such change clears it. Quitting with such work,
// by Escape, the close box or File > quit, asks first; without it the program quits exactly as
// before. A termination signal never asks: nobody may be there to answer.

#include "Application.h"
#include "CommandTable.h"
#include "UForm_Main.h"
#include "UForm_Preview.h"
#include "UShared.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <string_view>

namespace {

// The design's client area below the menu bar: map view, right column and status bar.
constexpr QSize DesignClient(792, 573);

QList<QKeySequence> KeysOf(const char* keys) {
    if (*keys == '\0') return {};
    return QKeySequence::listFromString(QString::fromLatin1(keys), QKeySequence::PortableText);
}

} // namespace

QAction* TForm_Main::AddCommand(const char* name, const QString& text) {
    auto* action = new QAction(text, this);
    action->setObjectName(QString::fromLatin1(name));
    action->setShortcutContext(Qt::WindowShortcut);
    addAction(action);
    return action;
}

QAction* TForm_Main::Command(const char* name) const {
    return findChild<QAction*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
}

void TForm_Main::SetUpMenus() {
    const auto command = [this](const char* name, const char* text, void (TForm_Main::*handler)()) {
        QAction* action = AddCommand(name, QString::fromUtf8(text));
        connect(action, &QAction::triggered, this, [this, handler] { Guarded([&] { (this->*handler)(); }); });
        return action;
    };
    command("Action_LoadPicture", "load picture…", &TForm_Main::GUI_LoadPicture);
    command("Action_LoadVRAM", "load VRAM…", &TForm_Main::GUI_LoadVRAM);
    command("Action_LoadTilemap", "load tilemap…", &TForm_Main::GUI_LoadTilemap);
    command("Action_LoadPalette", "load palette…", &TForm_Main::GUI_LoadPalette);
    command("Action_SaveVRAM", "save VRAM…", &TForm_Main::GUI_SaveVRAM);
    command("Action_SaveTilemap", "save tilemap…", &TForm_Main::GUI_SaveTilemap);
    command("Action_SavePalette", "save palette…", &TForm_Main::GUI_SavePalette);
    command("Action_Quit", "quit", &TForm_Main::GUI_Quit);
    command("Action_ExportFrame", "export the preview frame and HDMA tables…", &TForm_Main::GUI_ExportFrame);
    command("Action_ExportRom", "Export ROM…", &TForm_Main::GUI_ExportRom)->setEnabled(false);
    command("Action_ExportMapPng", "Export map as PNG…", &TForm_Main::GUI_ExportMapPng);
    command("Action_ExportTiled", "Export for Tiled…", &TForm_Main::GUI_ExportTiled);
    command("Action_About", "about tarnwick", &TForm_Main::GUI_About);

    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MenuBar"));
    QMenu* menu = nullptr;
    for (const TCommandRow& row : CommandTable()) {
        const QString title = QString::fromLatin1(row.Menu);
        if (!menu || menu->title() != title) {
            menu = nullptr;
            for (QAction* existing : bar->actions())
                if (existing->menu() && existing->menu()->title() == title) menu = existing->menu();
            if (!menu) {
                menu = bar->addMenu(title);
                menu->setObjectName(QStringLiteral("Menu_") + QString(title).remove(QLatin1Char('&')));
            }
        }
        if (*row.Action == '\0') {
            menu->addSeparator();
            continue;
        }
        QAction* action = Command(row.Action);
        if (!action) continue; // a row whose feature is not built in
        action->setShortcuts(KeysOf(row.Keys));
        menu->addAction(action);
    }
    FitToScreen();
}

QList<TShortcutGroup> TForm_Main::CommandGroups() const {
    QList<TShortcutGroup> groups;
    for (const TCommandRow& row : CommandTable()) {
        const QString title = QString::fromLatin1(row.Menu).remove(QLatin1Char('&'));
        if (groups.isEmpty() || groups.back().Title != title) groups.append({title, {}});
        const QAction* action = *row.Action ? Command(row.Action) : nullptr;
        if (!action || (row.Help && *row.Help == '\0')) continue;
        QStringList keys;
        for (const QKeySequence& sequence : action->shortcuts())
            keys << sequence.toString(QKeySequence::NativeText);
        if (row.HandledKeys) keys << QString::fromLatin1(row.HandledKeys);
        const QString text = row.Help ? QString::fromUtf8(row.Help) : action->text();
        groups.back().Rows.append({keys.join(QStringLiteral(" or ")), text});
    }
    return groups;
}

void TForm_Main::FitToScreen() {
    QSize size(DesignClient.width(), DesignClient.height() + menuBar()->sizeHint().height());
    // A screen smaller than the design (a large scale factor) gets a window that fits it; the
    // groups then share what room there is.
    if (const QScreen* screen = this->screen()) {
        const QRect available = screen->availableGeometry();
        size = size.boundedTo(available.size());
        setMinimumSize(size);
        resize(size);
        move(available.center() - rect().center());
    } else {
        setMinimumSize(size);
        resize(size);
    }
}

void TForm_Main::SetSourceName(const QString& name, TSourceKind kind) {
    Document_.SetSourceName(name, kind);
}

void TForm_Main::RefreshTitle() {
    QStringList names;
    for (const QString& name : Document_.SourceNames())
        if (!name.isEmpty()) names << name;
    QString title = ApplicationTitle();
    if (!names.isEmpty()) title = names.join(QStringLiteral(", ")) + QStringLiteral(" - ") + title;
    if (Document_.IsUnsaved()) title.prepend(QLatin1Char('*'));
    setWindowTitle(title);
    if (QAction* rom = Command("Action_ExportRom")) rom->setEnabled(HoldsWork());
}

void TForm_Main::MarkUnsaved() {
    MarkTouched();
    Document_.MarkUnsaved();
}

void TForm_Main::SetUnsaved(bool unsaved) {
    Document_.SetUnsaved(unsaved);
}

void TForm_Main::NoteSaved(TSavedPart part) {
    Document_.NoteSaved(part);
}

bool TForm_Main::MayQuit() {
    return MayLeaveWork(QStringLiteral("quitting"));
}

bool TForm_Main::MayLeaveWork(const QString& doing, const QString& lead) {
    if (!HasUnsavedWork()) return true;
    TMessageBox question;
    question.Kind = TMsgDlgType::Confirmation;
    question.Caption = ApplicationTitle();
    question.Text = lead + Document_.UnsavedText() +
                    QStringLiteral("\n\nSave the VRAM image and the palette before %1?").arg(doing);
    question.Buttons = MsgDlgButton::Yes | MsgDlgButton::No | MsgDlgButton::Cancel;
    question.YesText = QStringLiteral("Save");
    question.NoText = QStringLiteral("Discard");
    switch (ShowMessageBox(question)) {
    case ModalResult::Yes:
        // Either dialog may be cancelled or fail: then nothing goes on, and the work stays. Once the
        // set was saved in this run, it is saved again as Ctrl+S does.
        if (Document_.SavedAsSet()) {
            Guarded([this] { GUI_Save(); });
            return !HasUnsavedWork();
        }
        Guarded([this] { GUI_SaveVRAM(); });
        Guarded([this] { GUI_SavePalette(); });
        return !HasUnsavedWork();
    case ModalResult::No:
        return true;
    default:
        return false;
    }
}

void TForm_Main::CloseWithoutQuestion() {
    Asking_ = false;
    Guarded([this] { Document_.KeepRecovery(); });
    close();
}

void TForm_Main::GUI_Quit() {
    close();
}

void TForm_Main::GUI_ExportFrame() {
    OpenPreview();
    PreviewWindow->ExportFrame();
}

void TForm_Main::GUI_About() {
    ShowMessageDlg(ApplicationTitle() +
                       QStringLiteral("\n\nTurns pictures into Super Nintendo Mode 7 data: a 128 x 128 "
                                      "tilemap, up to 256 tiles of 8 x 8 pixels and a 256-colour "
                                      "palette.\n\nF1 lists every key and mouse action."),
                   TMsgDlgType::Information, MsgDlgButton::OK, 0);
}
