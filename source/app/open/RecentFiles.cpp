/*
 * Keeps the list of recently opened files and mirrors it into a fixed set of menu actions.
 * Entries_ holds the order, and Actions shows it slot by slot, so code that changes Entries_ has
 * to call RefreshMenu afterwards, as RestoreSettings and Remember do. StoreSettings writes the
 * list back only when Used is set.
 */
#include "RecentFiles.h"

#include "UINI.h"
#include "UShared.h"

#include <QAction>
#include <QFileInfo>
#include <QWidget>
#include <algorithm>

namespace {

const char* const RecentSection = "Form_Main_Recent";

// These words are the stored form of the way. RestoreSettings compares against this same function,
// so reading and writing cannot drift apart, but changing a word makes older entries fall back to
// Picture.
const char* WayName(TOpenWay way) {
    switch (way) {
    case TOpenWay::Fit:
        return "fit";
    case TOpenWay::VRAM:
        return "vram";
    case TOpenWay::Tilemap:
        return "tilemap";
    case TOpenWay::Palette:
        return "palette";
    case TOpenWay::Picture:
        break;
    }
    return "picture";
}

} // namespace

TRecentFiles::TRecentFiles(QWidget* window) : QObject(window) {
    setObjectName(QStringLiteral("RecentFiles"));
    // The actions are made once and stay hidden until RefreshMenu fills them. Object names count
    // from 1, while Chosen carries the index from 0 that Entries_ uses.
    for (int i = 0; i < RecentFileCount; ++i) {
        auto* action = new QAction(window);
        action->setObjectName(QStringLiteral("Action_Recent%1").arg(i + 1));
        action->setShortcutContext(Qt::WindowShortcut);
        action->setVisible(false);
        window->addAction(action);
        connect(action, &QAction::triggered, this, [this, i] { emit Chosen(i); });
        Actions[static_cast<std::size_t>(i)] = action;
    }
}

std::optional<bool> TRecentFiles::RestoreSettings() {
    if (!INI) return std::nullopt;
    INI->SelectSection(RecentSection);
    for (int i = 1; i <= RecentFileCount; ++i) {
        std::string path, way;
        // Gaps close up: with only File1 and File3 filled, they become entries 0 and 1.
        if (!INI->ReadEntry("File" + std::to_string(i), path) || path.empty()) continue;
        INI->ReadEntry("Way" + std::to_string(i), way);
        TEntry entry{path, TOpenWay::Picture};
        // A stored word that matches none of these leaves the entry as Picture.
        for (TOpenWay kind : {TOpenWay::Fit, TOpenWay::VRAM, TOpenWay::Tilemap, TOpenWay::Palette})
            if (way == WayName(kind)) entry.Way = kind;
        // Entries are appended without clearing the list, so a second call would list the stored
        // files twice.
        Entries_.push_back(entry);
    }
    std::int32_t automatic = 1;
    std::string problem;
    const bool kept = INI->ReadFeatureInt("AutoReload", automatic, problem);
    if (!problem.empty()) ShowErrorBox(QString::fromStdString(problem));
    // A section from an earlier run is kept up to date from now on.
    Used = kept || !Entries_.empty();
    RefreshMenu();
    // No value, unlike false, tells the caller that the section held no switch, so the default is
    // the caller's choice.
    if (!kept) return std::nullopt;
    return automatic != 0;
}

void TRecentFiles::StoreSettings(bool autoReload) const {
    if (!Used || !INI) return;
    INI->SelectSection(RecentSection);
    // All slots are written, the unused ones as empty text, so that no file from a longer earlier
    // list survives. RestoreSettings skips the empty paths.
    for (int i = 0; i < RecentFileCount; ++i) {
        const bool filled = static_cast<std::size_t>(i) < Entries_.size();
        INI->WriteEntry("File" + std::to_string(i + 1),
                        filled ? Entries_[static_cast<std::size_t>(i)].Path : "");
        INI->WriteEntry("Way" + std::to_string(i + 1),
                        filled ? WayName(Entries_[static_cast<std::size_t>(i)].Way) : "");
    }
    INI->WriteEntryInt("AutoReload", autoReload ? 1 : 0);
}

void TRecentFiles::Remember(const std::string& path, TOpenWay way, bool counts) {
    // The copy is made before the list changes, so path may safely refer to a string inside
    // Entries_.
    const std::string absolute = QFileInfo(QString::fromStdString(path)).absoluteFilePath().toStdString();
    // A file already listed moves up instead of appearing twice: remembering B in A, B, C gives B,
    // A, C, with B's new way. Paths are compared as text, so two links to one file remain two
    // entries.
    std::erase_if(Entries_, [&](const TEntry& entry) { return entry.Path == absolute; });
    Entries_.insert(Entries_.begin(), {absolute, way});
    if (Entries_.size() > static_cast<std::size_t>(RecentFileCount)) Entries_.resize(RecentFileCount);
    if (counts) Used = true;
    RefreshMenu();
}

void TRecentFiles::RefreshMenu() {
    for (std::size_t i = 0; i < Actions.size(); ++i) {
        QAction* action = Actions[i];
        const bool filled = i < Entries_.size();
        action->setVisible(filled);
        action->setEnabled(filled);
        if (filled) {
            QString name = QFileInfo(QString::fromStdString(Entries_[i].Path)).fileName();
            // The single "&" marks the digit as the menu mnemonic, and those in the name are
            // doubled to show literally: "a&b.bmp" in the second slot becomes "&2 a&&b.bmp".
            action->setText(QStringLiteral("&%1 %2").arg(i + 1).arg(
                name.replace(QLatin1Char('&'), QStringLiteral("&&"))));
            action->setToolTip(QString::fromStdString(Entries_[i].Path));
        }
    }
}
