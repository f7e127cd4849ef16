#pragma once

#include <QObject>
#include <array>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QWidget;

// How many recently opened files the File menu lists (Ctrl+1 to Ctrl+8).
inline constexpr int RecentFileCount = 8;

// How a file came into the workspace, so that the recent list and a reload take it the same way.
enum class TOpenWay { Picture, Fit, VRAM, Tilemap, Palette };

// The files opened last, most recent first, as absolute paths with the way each was opened, and
// the File menu's commands for them. They live in the settings section "Form_Main_Recent", with
// the switch of reloading a changed picture, written at close only once a feature of the list's
// own was used (or the section came from an earlier run), so that a run of the load buttons alone
// writes the settings file as it always did.
class TRecentFiles : public QObject {
    Q_OBJECT

  public:
    // The commands "Action_Recent1" to "Action_Recent8" become the window's own.
    explicit TRecentFiles(QWidget* window);

    struct TEntry {
        std::string Path;
        TOpenWay Way = TOpenWay::Picture;
    };
    const std::vector<TEntry>& Entries() const { return Entries_; }

    // Puts the file first. counts: the way it was opened is a feature of the list's own.
    void Remember(const std::string& path, TOpenWay way, bool counts);
    void MarkUsed() { Used = true; }

    // Reads the section; the switch of reloading when the section holds it.
    std::optional<bool> RestoreSettings();
    void StoreSettings(bool autoReload) const;

  signals:
    // The menu entry of that index was chosen.
    void Chosen(int index);

  private:
    void RefreshMenu();

    std::vector<TEntry> Entries_;
    std::array<QAction*, RecentFileCount> Actions{};
    bool Used = false;
};
