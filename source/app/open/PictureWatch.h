#pragma once

#include "FitPicture.h"
#include "RecentFiles.h"

#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>
#include <ctime>
#include <string>
#include <sys/types.h>

// What tells one version of a file from the next: a rename gives a new inode, a write in place a
// new time or size.
struct TFileStamp {
    bool Exists = false;
    dev_t Device = 0;
    ino_t Inode = 0;
    off_t Size = 0;
    timespec Modified{};
    bool operator==(const TFileStamp& other) const;
    static TFileStamp Of(const std::string& path);
};

// The picture the workspace came from, watched with its folder (paint programs save by writing a
// new file and renaming it over the old one). Changed comes once the file system's events have
// paused; what to do then is the window's.
class TPictureWatch : public QObject {
    Q_OBJECT

  public:
    explicit TPictureWatch(QObject* parent);

    void Watch(const std::string& path, TOpenWay way, const TFitOptions& options);
    // The watched picture's absolute path; empty while none is watched.
    const std::string& Picture() const { return Picture_; }
    TOpenWay Way() const { return Way_; }
    const TFitOptions& Options() const { return Options_; }
    // After a change: a rename over the file ended the watch of the old one.
    void FollowRename();

    TFileStamp Seen;      // the version last loaded or tried
    bool Touched = false; // the workspace changed since: no reload by itself
    bool Waiting = false; // a change was noted but not taken
    bool Asking = false;  // the question about unsaved work is open for a change

  signals:
    void Changed();

  private:
    std::string Picture_;
    TOpenWay Way_ = TOpenWay::Picture;
    TFitOptions Options_;
    QFileSystemWatcher Watcher;
    QTimer Settle;
};
