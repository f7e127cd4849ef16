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
#include "UForm_Main.h"
#include "UINI.h"
#include "UShared.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QLabel>
#include <QScopedValueRollback>
#include <QStatusBar>
#include <QTimer>
#include <sys/stat.h>

namespace {

const char* const RecentSection = "Form_Main_Recent";
// Paint programs write in several steps; the change is taken once the events have paused.
constexpr int SettleMs = 60;

const char* WayName(TForm_Main::TOpenWay way) {
    switch (way) {
    case TForm_Main::TOpenWay::Fit:
        return "fit";
    case TForm_Main::TOpenWay::VRAM:
        return "vram";
    case TForm_Main::TOpenWay::Tilemap:
        return "tilemap";
    case TForm_Main::TOpenWay::Palette:
        return "palette";
    case TForm_Main::TOpenWay::Picture:
        break;
    }
    return "picture";
}

// What tells one version of a file from the next: a rename gives a new inode, a write in place a
// new time or size.
struct TFileStamp {
    bool Exists = false;
    dev_t Device = 0;
    ino_t Inode = 0;
    off_t Size = 0;
    timespec Modified{};
    bool operator==(const TFileStamp& other) const {
        return Exists == other.Exists && Device == other.Device && Inode == other.Inode &&
               Size == other.Size && Modified.tv_sec == other.Modified.tv_sec &&
               Modified.tv_nsec == other.Modified.tv_nsec;
    }
};

TFileStamp StampOf(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return {};
    return {true, info.st_dev, info.st_ino, info.st_size, info.st_mtim};
}

QString NameOf(const std::string& path) {
    return QFileInfo(QString::fromStdString(path)).fileName();
}

} // namespace

struct TForm_Main::TOpenSession : QObject {
    explicit TOpenSession(QObject* parent) : QObject(parent), Watcher(this), Settle(this) {}

    struct TRecent {
        std::string Path;
        TOpenWay Way = TOpenWay::Picture;
    };
    std::vector<TRecent> Recent;
    std::array<QAction*, RecentFileCount> RecentActions{};
    bool Used = false; // the section is written at close

    // The picture the workspace came from, while it is watched.
    std::string Picture;
    TOpenWay Way = TOpenWay::Picture;
    TFitOptions Options;
    TFileStamp Seen;      // the version last loaded or tried
    bool Touched = false; // the workspace changed since: no reload by itself
    bool Waiting = false; // a change was noted but not taken
    bool Asking = false;  // the question about unsaved work is open for a change
    QFileSystemWatcher Watcher;
    QTimer Settle;
    QLabel* Note = nullptr; // made on first use
};

void TForm_Main::SetUpOpen() {
    Open = new TOpenSession(this);
    Action_Reload = AddCommand("Action_Reload", QStringLiteral("reload the picture"));
    Action_AutoReload = AddCommand("Action_AutoReload", QStringLiteral("reload the picture when it changes"));
    Action_AutoReload->setCheckable(true);
    Action_AutoReload->setChecked(true);
    for (int i = 0; i < RecentFileCount; ++i) {
        QAction* action =
            AddCommand(QStringLiteral("Action_Recent%1").arg(i + 1).toLatin1().constData(), QString());
        action->setVisible(false);
        connect(action, &QAction::triggered, this, [this, i] { Guarded([&] { OpenRecent(i); }); });
        Open->RecentActions[static_cast<std::size_t>(i)] = action;
    }
    connect(Action_Reload, &QAction::triggered, this, [this] { Guarded([&] { ReloadPicture(true); }); });
    connect(Action_AutoReload, &QAction::toggled, this, [this](bool on) {
        Open->Used = true;
        if (on && Open->Waiting && !Open->Touched) Guarded([&] { ReloadPicture(false); });
    });

    Open->Settle.setSingleShot(true);
    Open->Settle.setInterval(SettleMs);
    connect(&Open->Watcher, &QFileSystemWatcher::fileChanged, &Open->Settle, qOverload<>(&QTimer::start));
    connect(&Open->Watcher, &QFileSystemWatcher::directoryChanged, &Open->Settle,
            qOverload<>(&QTimer::start));
    connect(&Open->Settle, &QTimer::timeout, this, [this] { Guarded([&] { PictureChanged(); }); });

    if (!INI) return;
    INI->SelectSection(RecentSection);
    for (int i = 1; i <= RecentFileCount; ++i) {
        std::string path, way;
        if (!INI->ReadEntry("File" + std::to_string(i), path) || path.empty()) continue;
        INI->ReadEntry("Way" + std::to_string(i), way);
        TOpenSession::TRecent entry{path, TOpenWay::Picture};
        for (TOpenWay kind : {TOpenWay::Fit, TOpenWay::VRAM, TOpenWay::Tilemap, TOpenWay::Palette})
            if (way == WayName(kind)) entry.Way = kind;
        Open->Recent.push_back(entry);
    }
    std::int32_t automatic = 1;
    const bool kept = INI->ReadEntryInt("AutoReload", automatic);
    if (kept) Action_AutoReload->setChecked(automatic != 0);
    // A section from an earlier run is kept up to date from now on.
    Open->Used = kept || !Open->Recent.empty();
    RefreshRecentMenu();
}

void TForm_Main::StoreRecent() {
    if (!Open->Used || !INI) return;
    INI->SelectSection(RecentSection);
    for (int i = 0; i < RecentFileCount; ++i) {
        const bool filled = static_cast<std::size_t>(i) < Open->Recent.size();
        INI->WriteEntry("File" + std::to_string(i + 1),
                        filled ? Open->Recent[static_cast<std::size_t>(i)].Path : "");
        INI->WriteEntry("Way" + std::to_string(i + 1),
                        filled ? WayName(Open->Recent[static_cast<std::size_t>(i)].Way) : "");
    }
    INI->WriteEntryInt("AutoReload", Action_AutoReload->isChecked() ? 1 : 0);
}

QStringList TForm_Main::RecentFiles() const {
    QStringList paths;
    for (const TOpenSession::TRecent& entry : Open->Recent)
        paths << QString::fromStdString(entry.Path);
    return paths;
}

void TForm_Main::RefreshRecentMenu() {
    for (std::size_t i = 0; i < Open->RecentActions.size(); ++i) {
        QAction* action = Open->RecentActions[i];
        const bool filled = i < Open->Recent.size();
        action->setVisible(filled);
        action->setEnabled(filled);
        if (filled) {
            QString name = NameOf(Open->Recent[i].Path);
            action->setText(QStringLiteral("&%1 %2").arg(i + 1).arg(
                name.replace(QLatin1Char('&'), QStringLiteral("&&"))));
            action->setToolTip(QString::fromStdString(Open->Recent[i].Path));
        }
    }
}

void TForm_Main::RememberOpened(const std::string& path, TOpenWay way) {
    const std::string absolute = QFileInfo(QString::fromStdString(path)).absoluteFilePath().toStdString();
    std::erase_if(Open->Recent, [&](const TOpenSession::TRecent& entry) { return entry.Path == absolute; });
    Open->Recent.insert(Open->Recent.begin(), {absolute, way});
    if (Open->Recent.size() > static_cast<std::size_t>(RecentFileCount)) Open->Recent.resize(RecentFileCount);
    if (!LoadingByButton) Open->Used = true;
    RefreshRecentMenu();
}

void TForm_Main::OpenRecent(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= Open->Recent.size()) return;
    const TOpenSession::TRecent entry = Open->Recent[static_cast<std::size_t>(index)];
    if (!MayLeaveWork(QStringLiteral("loading %1").arg(NameOf(entry.Path)))) return;
    switch (entry.Way) {
    case TOpenWay::Fit:
        RestoreFitSettings();
        FitFile(entry.Path);
        break;
    case TOpenWay::VRAM:
        LoadVRAMFile(entry.Path);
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

bool TForm_Main::OpenFile(const std::string& path) {
    const QString name = QString::fromStdString(path);
    const QFileInfo info(name);
    switch (ClassifyDrop(name, info.size())) {
    case TDropKind::VRAM:
        return LoadVRAMFile(path);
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
    if (kind != TSourceKind::Picture) {
        // The workspace is no longer the picture alone.
        Open->Touched = true;
        return;
    }
    // Only a save keeps a fit's result; an import is the file itself.
    SetUnsaved(fitted != nullptr);
    WatchPicture(path, way, fitted ? *fitted : TFitOptions{});
}

void TForm_Main::MarkTouched() {
    Open->Touched = true;
}

void TForm_Main::WatchPicture(const std::string& path, TOpenWay way, const TFitOptions& options) {
    if (!Open->Watcher.files().isEmpty()) Open->Watcher.removePaths(Open->Watcher.files());
    if (!Open->Watcher.directories().isEmpty()) Open->Watcher.removePaths(Open->Watcher.directories());
    const QFileInfo info(QString::fromStdString(path));
    Open->Picture = info.absoluteFilePath().toStdString();
    Open->Way = way;
    Open->Options = options;
    Open->Seen = StampOf(Open->Picture);
    Open->Touched = false;
    Open->Waiting = false;
    Open->Watcher.addPath(info.absoluteFilePath());
    Open->Watcher.addPath(info.absolutePath());
}

void TForm_Main::PictureChanged() {
    if (Open->Picture.empty()) return;
    const QString path = QString::fromStdString(Open->Picture);
    // A rename over the file ends the watch of the old one.
    if (QFileInfo::exists(path) && !Open->Watcher.files().contains(path)) Open->Watcher.addPath(path);
    TFileStamp now = StampOf(Open->Picture);
    // A change while the question below is open is part of the change it asks about.
    if (!now.Exists || now == Open->Seen || Open->Asking) return;
    // Unsaved work is never dropped without a word: with the reload on, the user is asked at once;
    // once they kept their work, later changes only renew the note.
    if (Open->Touched && HasUnsavedWork() && Action_AutoReload->isChecked() && !Open->Waiting) {
        const QScopedValueRollback<bool> asking(Open->Asking, true);
        if (MayLeaveWork(QStringLiteral("loading it again"),
                         QStringLiteral("%1 changed on disk.\n\n").arg(NameOf(Open->Picture)))) {
            ReloadPicture(false);
            return;
        }
        now = StampOf(Open->Picture);
    }
    if (Open->Touched || !Action_AutoReload->isChecked()) {
        Open->Seen = now;
        Open->Waiting = true;
        ShowNote(
            QStringLiteral("%1 changed on disk - %2 reloads it")
                .arg(NameOf(Open->Picture), Action_Reload->shortcut().toString(QKeySequence::NativeText)));
        return;
    }
    ReloadPicture(false);
}

void TForm_Main::ReloadPicture(bool byUser) {
    if (Open->Picture.empty()) return;
    const std::string path = Open->Picture;
    if (byUser && !MayLeaveWork(QStringLiteral("loading %1 again").arg(NameOf(path)))) return;
    Open->Seen = StampOf(path);
    Open->Waiting = false;
    if (Open->Way == TOpenWay::Fit) {
        try {
            FitFile(path, Open->Options, !byUser);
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
        if (result != TLoadResult::Done) failure = QString::fromUtf8(RefusalText(result));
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
    Open->Touched = false;
    // The whole workspace is the picture again; data files loaded over it are gone.
    SetSourceName(NameOf(path), TSourceKind::Picture);
    Document_.Replaced(TDocument::TPart::Whole);
    ShowNote(QStringLiteral("%1 reloaded").arg(NameOf(path)));
}

void TForm_Main::NoteReloadFailure(const std::string& path, const QString& why) {
    ShowNote(QStringLiteral("%1 could not be reloaded: %2").arg(NameOf(path), why));
}

void TForm_Main::ShowNote(const QString& text) {
    if (!Open->Note) {
        Open->Note = new QLabel(StatusBar);
        Open->Note->setObjectName(QStringLiteral("StatusNote"));
        StatusBar->addPermanentWidget(Open->Note);
    }
    Open->Note->setText(QStringLiteral(" ") + text + QStringLiteral(" "));
    Open->Note->show();
}

QString TForm_Main::StatusNote() const {
    return Open->Note && Open->Note->isVisible() ? Open->Note->text().trimmed() : QString();
}
