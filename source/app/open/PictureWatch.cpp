/*
 * Turns bursts of file system events around one picture into single Changed signals. Watch binds
 * the picture and its folder to Watcher, whose events restart the Settle timer, and the timer's
 * timeout emits Changed. The folder's events also cover other files in it, so Changed alone does
 * not prove that the picture differs; comparing a fresh stamp with Seen does.
 */
#include "PictureWatch.h"

#include <QFileInfo>
#include <sys/stat.h>

namespace {

// Paint programs write in several steps; the change is taken once the events have paused.
constexpr int SettleMs = 60;

} // namespace

bool TFileStamp::operator==(const TFileStamp& other) const {
    return Exists == other.Exists && Device == other.Device && Inode == other.Inode && Size == other.Size &&
           Modified.tv_sec == other.Modified.tv_sec && Modified.tv_nsec == other.Modified.tv_nsec;
}

TFileStamp TFileStamp::Of(const std::string& path) {
    struct stat info {};
    // A file that cannot be examined gets the default stamp, with Exists false, so two such stamps
    // compare equal.
    if (::stat(path.c_str(), &info) != 0) return {};
    return {true, info.st_dev, info.st_ino, info.st_size, info.st_mtim};
}

TPictureWatch::TPictureWatch(QObject* parent) : QObject(parent), Watcher(this), Settle(this) {
    setObjectName(QStringLiteral("PictureWatch"));
    Settle.setSingleShot(true);
    Settle.setInterval(SettleMs);
    // Starting a running timer begins its interval again: events at 0, 40 and 90 ms give one
    // Changed at about 150 ms.
    connect(&Watcher, &QFileSystemWatcher::fileChanged, &Settle, qOverload<>(&QTimer::start));
    connect(&Watcher, &QFileSystemWatcher::directoryChanged, &Settle, qOverload<>(&QTimer::start));
    connect(&Settle, &QTimer::timeout, this, &TPictureWatch::Changed);
}

void TPictureWatch::Watch(const std::string& path, TOpenWay way, const TFitOptions& options) {
    if (!Watcher.files().isEmpty()) Watcher.removePaths(Watcher.files());
    if (!Watcher.directories().isEmpty()) Watcher.removePaths(Watcher.directories());
    const QFileInfo info(QString::fromStdString(path));
    Picture_ = info.absoluteFilePath().toStdString();
    Way_ = way;
    Options_ = options;
    Seen = TFileStamp::Of(Picture_);
    Touched = false;
    Waiting = false;
    Watcher.addPath(info.absoluteFilePath());
    Watcher.addPath(info.absolutePath());
}

void TPictureWatch::FollowRename() {
    const QString path = QString::fromStdString(Picture_);
    // Qt drops a file from its list once it is renamed away or deleted. If the picture does not
    // exist yet, nothing is added, and a later call can still pick it up.
    if (QFileInfo::exists(path) && !Watcher.files().contains(path)) Watcher.addPath(path);
}
