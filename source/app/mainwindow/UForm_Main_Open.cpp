// Opening what the program is given, what was open before, and what changed on disk.
//
// A start parameter and the recent list open a file the way a drop would: a BMP or a palette PNG
// through the picture import, any other picture through fitting with the remembered options, a
// data file by its size and extension; what none of these takes gets the picture button's box.
//
// The File menu lists the last eight files opened successfully, most recent first (Ctrl+1 to
// Ctrl+8). The picture last loaded is watched, with its folder (paint programs save by writing a
// new file and renaming it over the old one): when it changes it is loaded again the way it was
// loaded, views, zoom and overlays kept, if nothing has changed the workspace since; otherwise the
// status bar says so and F5 reloads it. Over unsaved edits the user is asked at once whether to
// save, discard or keep them (then the note comes as before). A reload that fails leaves the
// workspace alone and the next change tries again. Every load that would replace unsaved work
// (the recent list, F5, as the buttons, drops and fits do) asks the question of quitting first. The list and
// the View menu's switch live in the section "Form_Main_Recent", which is read at start and written at close
// only once a file was opened or the switch was used.

#include "Application.h"
#include "CommandTable.h"
#include "DropHandler.h"
#include "FitPicture.h"
#include "PictureLoad.h"
#include "PictureWatch.h"
#include "RecentFiles.h"
#include "UForm_Main.h"
#include "UShared.h"

#include <QAction>
#include <QFileInfo>
#include <QLabel>
#include <QScopedValueRollback>
#include <QStatusBar>

namespace {

QString NameOf(const std::string& path) {
    return QFileInfo(QString::fromStdString(path)).fileName();
}

} // namespace

void TForm_Main::SetUpOpen() {
    Action_Reload = AddCommand("Action_Reload", QStringLiteral("reload the picture"));
    Action_AutoReload = AddCommand("Action_AutoReload", QStringLiteral("reload the picture when it changes"));
    Action_AutoReload->setCheckable(true);
    Action_AutoReload->setChecked(true);
    Recent = new TRecentFiles(this);
    Watch = new TPictureWatch(this);
    connect(Recent, &TRecentFiles::Chosen, this, [this](int i) { Guarded([&] { OpenRecent(i); }); });
    connect(Action_Reload, &QAction::triggered, this, [this] { Guarded([&] { ReloadPicture(true); }); });
    connect(Action_AutoReload, &QAction::toggled, this, [this](bool on) {
        Recent->MarkUsed();
        if (on && Watch->Waiting && !Watch->Touched) Guarded([&] { ReloadPicture(false); });
    });
    connect(Watch, &TPictureWatch::Changed, this, [this] { Guarded([&] { PictureChanged(); }); });

    if (const std::optional<bool> automatic = Recent->RestoreSettings())
        Action_AutoReload->setChecked(*automatic);
}

void TForm_Main::StoreRecent() {
    Recent->StoreSettings(Action_AutoReload->isChecked());
}

QStringList TForm_Main::RecentFiles() const {
    QStringList paths;
    for (const TRecentFiles::TEntry& entry : Recent->Entries())
        paths << QString::fromStdString(entry.Path);
    return paths;
}

void TForm_Main::RememberOpened(const std::string& path, TOpenWay way) {
    Recent->Remember(path, way, !LoadingByButton);
}

void TForm_Main::OpenRecent(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= Recent->Entries().size()) return;
    const TRecentFiles::TEntry entry = Recent->Entries()[static_cast<std::size_t>(index)];
    if (!MayLeaveWork(QStringLiteral("loading %1").arg(NameOf(entry.Path)))) return;
    switch (entry.Way) {
    case TOpenWay::Fit:
        RestoreFitSettings();
        FitFile(entry.Path);
        break;
    case TOpenWay::VRAM:
        OpenVRAMSet(entry.Path);
        break;
    case TOpenWay::Tilemap:
        LoadTilemapFile(entry.Path);
        break;
    case TOpenWay::Palette:
        LoadPaletteFile(entry.Path);
        break;
    case TOpenWay::Picture:
        LoadPictureFile(entry.Path);
        break;
    }
}

namespace {

// Whether a start parameter is meant as a file: a path with a folder in it, or a name with an
// ending. Words (a toolkit option's value) and "/name" (a switch) are not.
bool NamesAFile(const std::string& parameter) {
    if (parameter.empty() || parameter.front() == '-') return false;
    if (parameter.find('/', 1) != std::string::npos) return true;
    return parameter.front() != '/' && QFileInfo(QString::fromStdString(parameter)).fileName().contains(u'.');
}

} // namespace

void TForm_Main::OpenParameters(const std::vector<std::string>& parameters) {
    QStringList files;
    QStringList missing;
    for (const std::string& parameter : parameters) {
        if (!NamesAFile(parameter)) continue;
        const QString name = QString::fromStdString(parameter);
        if (QFileInfo(name).isFile())
            files << name;
        else
            missing << name;
    }
    if (!missing.isEmpty()) {
        QStringList lines;
        for (const QString& name : missing)
            lines << QStringLiteral("Cannot open \"%1\": there is no such file.").arg(name);
        ShowErrorBox(lines.join(u'\n'));
    }
    // One file opens as a start parameter always did; several as a drop of them does.
    const QScopedValueRollback<bool> byName(OpeningByName, true);
    if (files.size() == 1)
        OpenFile(files.front().toStdString());
    else if (!files.isEmpty())
        DropFiles(files);
}

bool TForm_Main::OpenFile(const std::string& path) {
    const QString name = QString::fromStdString(path);
    const QFileInfo info(name);
    switch (ClassifyDrop(name, info.size())) {
    case TDropKind::VRAM:
        return OpenVRAMSet(path);
    case TDropKind::Tilemap:
        return LoadTilemapFile(path);
    case TDropKind::Palette:
        return LoadPaletteFile(path);
    case TDropKind::OtherPicture:
        if (!IsPalettePng(path)) {
            RestoreFitSettings();
            FitFile(path);
            return true;
        }
        return LoadPictureFile(path);
    case TDropKind::Picture:
    case TDropKind::Refused:
        break;
    }
    // A BMP of another colour depth is a picture for fitting, not a file the import refuses.
    const TLoadResult result = ImportPictureFile(Data, path);
    if (result == TLoadResult::BadColorDepth && ClassifyDrop(name, info.size()) == TDropKind::Picture) {
        RestoreFitSettings();
        FitFile(path);
        return true;
    }
    return TakeImported(result, path);
}

bool TForm_Main::TakeImported(TLoadResult result, const std::string& path) {
    if (result != TLoadResult::Done) {
        ShowErrorBox(QString::fromUtf8(RefusalText(result)));
        return false;
    }
    TookFile(path, TSourceKind::Picture);
    Document_.Replaced(TDocument::TPart::Whole);
    return true;
}

void TForm_Main::TookFile(const std::string& path, TSourceKind kind, const TFitOptions* fitted) {
    SetSourceName(NameOf(path), kind);
    SetFitQuality(QString());
    ClearFitQuality();
    TOpenWay way = TOpenWay::Picture;
    switch (kind) {
    case TSourceKind::Picture:
        way = fitted ? TOpenWay::Fit : TOpenWay::Picture;
        break;
    case TSourceKind::VRAM:
        way = TOpenWay::VRAM;
        break;
    case TSourceKind::Tilemap:
        way = TOpenWay::Tilemap;
        break;
    case TSourceKind::Palette:
        way = TOpenWay::Palette;
        break;
    }
    RememberOpened(path, way);
    if (kind == TSourceKind::VRAM) {
        const QFileInfo info(QString::fromStdString(path));
        Document_.OpenedSet((info.absolutePath() + QLatin1Char('/') + info.completeBaseName()).toStdString());
    }
    if (kind != TSourceKind::Picture) {
        // The workspace is no longer the picture alone.
        Watch->Touched = true;
        return;
    }
    Document_.OpenedPicture(path);
    // Only a save keeps a fit's result; an import is the file itself.
    SetUnsaved(fitted != nullptr);
    WatchPicture(path, way, fitted ? *fitted : TFitOptions{});
}

void TForm_Main::MarkTouched() {
    Watch->Touched = true;
}

void TForm_Main::WatchPicture(const std::string& path, TOpenWay way, const TFitOptions& options) {
    Watch->Watch(path, way, options);
}

void TForm_Main::PictureChanged() {
    if (Watch->Picture().empty()) return;
    Watch->FollowRename();
    TFileStamp now = TFileStamp::Of(Watch->Picture());
    // A change while the question below is open is part of the change it asks about.
    if (!now.Exists || now == Watch->Seen || Watch->Asking) return;
    // Unsaved work is never dropped without a word: with the reload on, the user is asked at once;
    // once they kept their work, later changes only renew the note.
    if (Watch->Touched && HasUnsavedWork() && Action_AutoReload->isChecked() && !Watch->Waiting) {
        const QScopedValueRollback<bool> asking(Watch->Asking, true);
        if (MayLeaveWork(QStringLiteral("loading it again"),
                         QStringLiteral("%1 changed on disk.\n\n").arg(NameOf(Watch->Picture())))) {
            ReloadPicture(false);
            return;
        }
        now = TFileStamp::Of(Watch->Picture());
    }
    if (Watch->Touched || !Action_AutoReload->isChecked()) {
        Watch->Seen = now;
        Watch->Waiting = true;
        ShowNote(
            QStringLiteral("%1 changed on disk - %2 reloads it")
                .arg(NameOf(Watch->Picture()), Action_Reload->shortcut().toString(QKeySequence::NativeText)));
        return;
    }
    ReloadPicture(false);
}

void TForm_Main::ReloadPicture(bool byUser) {
    if (Watch->Picture().empty()) return;
    const std::string path = Watch->Picture();
    if (byUser && !MayLeaveWork(QStringLiteral("loading %1 again").arg(NameOf(path)))) return;
    Watch->Seen = TFileStamp::Of(path);
    Watch->Waiting = false;
    if (Watch->Way() == TOpenWay::Fit) {
        try {
            FitFile(path, Watch->Options(), !byUser);
        } catch (const std::exception& error) {
            if (byUser) throw;
            NoteReloadFailure(path, QString::fromUtf8(error.what()));
        }
        return;
    }
    TLoadResult result = TLoadResult::Done;
    QString failure;
    try {
        result = ImportPictureFile(Data, path);
        if (result != TLoadResult::Done) failure = QString::fromStdString(ImportRefusalText(result, path));
    } catch (const std::exception& error) {
        if (byUser) throw;
        failure = QString::fromUtf8(error.what());
    }
    if (!failure.isEmpty()) {
        // Half written, perhaps: the workspace stays, and the next change tries again.
        if (byUser)
            ShowErrorBox(failure);
        else
            NoteReloadFailure(path, failure);
        return;
    }
    // The workspace is the file itself again: edits it replaced are no longer unsaved work.
    SetUnsaved(false);
    Reloaded(path);
}

void TForm_Main::Reloaded(const std::string& path) {
    Watch->Touched = false;
    // The whole workspace is the picture again; data files loaded over it are gone.
    SetSourceName(NameOf(path), TSourceKind::Picture);
    Document_.Replaced(TDocument::TPart::Whole);
    ShowNote(QStringLiteral("%1 reloaded").arg(NameOf(path)));
}

void TForm_Main::NoteReloadFailure(const std::string& path, const QString& why) {
    ShowNote(QStringLiteral("%1 could not be reloaded: %2").arg(NameOf(path), why));
}

void TForm_Main::ShowNote(const QString& text) {
    if (!StatusNoteText) {
        StatusNoteText = new QLabel(StatusBar);
        StatusNoteText->setObjectName(QStringLiteral("StatusNote"));
        StatusBar->addPermanentWidget(StatusNoteText);
    }
    StatusNoteText->setText(QStringLiteral(" ") + text + QStringLiteral(" "));
    StatusNoteText->show();
}

QString TForm_Main::StatusNote() const {
    return StatusNoteText && StatusNoteText->isVisible() ? StatusNoteText->text().trimmed() : QString();
}
