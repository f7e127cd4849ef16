/*
 * Keeps unsaved work on disk through one worker thread per TRecoveryCopy and finds copies left
 * without an owner. Write and Remove only leave a request under Mutex; Run picks it up, lets go of
 * the mutex for the disk work and reports through Idle, which Flush waits on. Whether a copy still
 * has an owner is told by flock on a file beside it, so TakeOrphans reads a copy only after taking
 * that lock. Encode and Decode are a pair: a text header, then a body of fixed size that Decode
 * measures from the end.
 */
#include "Recovery.h"

#include "FileIO.h"
#include "Mode7Formats.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fcntl.h>
#include <string_view>
#include <sys/file.h>
#include <unistd.h>

namespace {

constexpr std::string_view Magic = "tarnwick recovery 1\n";
constexpr const char* CopyEnding = ".recovery";
constexpr const char* LockEnding = ".lock";
// A header is a few paths; anything longer is not one of ours.
constexpr std::size_t MaxHeaderBytes = 16384;
constexpr std::size_t BodyBytes = TMode7Data::VRAMFileSize + TMode7Data::PaletteFileSize;

// Tells apart copies made by one process within the same millisecond, whose process id and time
// are equal.
std::atomic<int> NextCopy{0};

// A lock on path that this process takes without waiting; -1 when another holds it.
int TryLock(const std::string& path) {
    // O_CLOEXEC keeps a program started from here from inheriting the descriptor; a flock lasts
    // while any duplicate is open, so it could outlive the window.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The path must end in CopyEnding: "12-99-0.recovery" becomes "12-99-0.lock".
std::string LockOf(const std::string& copy) {
    return copy.substr(0, copy.size() - std::char_traits<char>::length(CopyEnding)) + LockEnding;
}

// One "key=value" line, the value up to the line's end.
bool ReadLine(std::string_view& text, std::string_view key, std::string& value) {
    const std::size_t end = text.find('\n');
    // The keys hold no line break, so once one is found, a matching key ends before it and
    // text[key.size()] lies inside the text.
    if (end == std::string_view::npos || text.substr(0, key.size()) != key || text[key.size()] != '=')
        return false;
    value = std::string(text.substr(key.size() + 1, end - key.size() - 1));
    text.remove_prefix(end + 1);
    return true;
}

} // namespace

TRecoveryCopy::TRecoveryCopy() {
    const std::string folder = Folder();
    const std::string name = std::to_string(::getpid()) + '-' +
                             std::to_string(QDateTime::currentMSecsSinceEpoch()) + '-' +
                             std::to_string(NextCopy++);
    Path_ = folder + '/' + name + CopyEnding;
    LockPath = folder + '/' + name + LockEnding;
    // Started last, since Run uses the paths and the other members from its own thread.
    Worker = std::thread([this] { Run(); });
}

TRecoveryCopy::~TRecoveryCopy() {
    {
        const std::lock_guard<std::mutex> lock(Mutex);
        Stop = true;
    }
    Wake.notify_all();
    // Run may set LockFd through EnsureLock, so LockFd is read only after the join.
    Worker.join();
    for (int fd : OrphanLocks)
        ::close(fd);
    if (LockFd >= 0) {
        // A window that leaves no copy leaves no lock either.
        if (!FileExists(Path_)) ::unlink(LockPath.c_str());
        ::close(LockFd);
    }
}

std::string TRecoveryCopy::Folder() {
    const char* state = std::getenv("XDG_STATE_HOME");
    // An unset, empty or relative XDG_STATE_HOME falls back to the folder under the home
    // directory.
    QString base = state && *state == '/' ? QString::fromLocal8Bit(state)
                                          : QDir::homePath() + QStringLiteral("/.local/state");
    return (base + QStringLiteral("/tarnwick")).toStdString();
}

// flock also conflicts between two separate opens in one process, so the copies of this process's
// other windows and orphans already held here are skipped too.
std::vector<TRecoveryCopy::TOrphan> TRecoveryCopy::TakeOrphans() {
    std::vector<TOrphan> orphans;
    const QDir folder(QString::fromStdString(Folder()));
    for (const QFileInfo& file :
         folder.entryInfoList({QStringLiteral("*") + QLatin1String(CopyEnding)}, QDir::Files)) {
        const std::string path = file.absoluteFilePath().toStdString();
        if (path == Path_) continue;
        const int fd = TryLock(LockOf(path));
        if (fd < 0) continue; // its window is alive
        std::optional<TContents> contents;
        try {
            const std::vector<std::uint8_t> bytes = ReadWholeFile(path);
            contents = Decode(bytes);
        } catch (const std::exception&) {
        }
        if (!contents) {
            // Not a whole copy of ours: left alone, never offered.
            ::close(fd);
            continue;
        }
        OrphanLocks.push_back(fd);
        orphans.push_back({path, std::move(*contents)});
    }
    std::sort(orphans.begin(), orphans.end(),
              [](const TOrphan& a, const TOrphan& b) { return a.Contents.Changed > b.Contents.Changed; });
    return orphans;
}

void TRecoveryCopy::ReleaseOrphans() {
    for (int fd : OrphanLocks)
        ::close(fd);
    OrphanLocks.clear();
}

// The copy goes first: a stop between the two calls leaves a lone lock file, which TakeOrphans
// does not list. The descriptor stays in OrphanLocks until ReleaseOrphans or the destructor closes
// it.
void TRecoveryCopy::Drop(const TOrphan& orphan) {
    ::unlink(orphan.Path.c_str());
    ::unlink(LockOf(orphan.Path).c_str());
}

void TRecoveryCopy::EnsureLock() {
    // Taken at the first write, before the copy appears, because a copy without a held lock looks
    // like an orphan to TakeOrphans. After a failure LockFd stays -1 and the next write tries
    // again.
    if (LockFd >= 0) return;
    QDir().mkpath(QString::fromStdString(Folder()));
    LockFd = TryLock(LockPath);
}

void TRecoveryCopy::Write(const TMode7Data& data, const std::string& picture, const std::string& stem) {
    TSnapshot snapshot{data.Tilemap, data.Tiles, data.Palette, picture, stem, QDateTime::currentDateTime()};
    {
        const std::lock_guard<std::mutex> lock(Mutex);
        // Write and Remove each cancel the other's request, so at most one of Pending and
        // RemovePending is set. A snapshot not yet picked up is replaced.
        Pending = std::move(snapshot);
        RemovePending = false;
    }
    Wake.notify_one();
}

void TRecoveryCopy::Remove() {
    {
        const std::lock_guard<std::mutex> lock(Mutex);
        Pending.reset();
        RemovePending = true;
    }
    Wake.notify_one();
}

void TRecoveryCopy::Flush() {
    std::unique_lock<std::mutex> lock(Mutex);
    // Busy covers the time when Run has taken a request out but has not finished it.
    Idle.wait(lock, [this] { return !Busy && !Pending && !RemovePending; });
}

void TRecoveryCopy::Run() {
    std::unique_lock<std::mutex> lock(Mutex);
    for (;;) {
        Wake.wait(lock, [this] { return Stop || Pending || RemovePending; });
        // Stop is tested before the waiting work, so a caller that needs that work done calls
        // Flush before destroying the object.
        if (Stop) return;
        std::optional<TSnapshot> snapshot = std::move(Pending);
        // A moved-from optional still counts as holding a value; without the reset the loop would
        // wake and write again.
        Pending.reset();
        const bool remove = RemovePending;
        RemovePending = false;
        Busy = true;
        // Write and Remove can leave a newer request during the disk work; the wait above tests
        // for it before sleeping.
        lock.unlock();
        try {
            if (snapshot) {
                EnsureLock();
                TContents contents{snapshot->Picture, snapshot->Stem, snapshot->Changed,
                                   EncodeVRAM(snapshot->Tilemap, snapshot->Tiles),
                                   EncodePalette(snapshot->Palette)};
                ReplaceFileAtomically(Path_, Encode(contents));
            } else if (remove) {
                ::unlink(Path_.c_str());
            }
        } catch (const std::exception&) {
            // A copy that cannot be written is no reason to stop the work; the next change tries again.
        }
        lock.lock();
        Busy = false;
        Idle.notify_all();
    }
}

std::vector<std::uint8_t> TRecoveryCopy::Encode(const TContents& contents) {
    // A path holding a line break cannot stand on a line: it is left out, the work is kept.
    const auto line = [](const std::string& value) {
        return value.find('\n') == std::string::npos ? value : std::string();
    };
    std::string header(Magic);
    header += "picture=" + line(contents.Picture) + '\n';
    header += "stem=" + line(contents.Stem) + '\n';
    header += "changed=" + contents.Changed.toString(Qt::ISODateWithMs).toStdString() + '\n';
    header += '\n';
    std::vector<std::uint8_t> bytes(header.begin(), header.end());
    bytes.insert(bytes.end(), contents.VRAM.begin(), contents.VRAM.end());
    bytes.insert(bytes.end(), contents.Palette.begin(), contents.Palette.end());
    return bytes;
}

std::optional<TRecoveryCopy::TContents> TRecoveryCopy::Decode(std::span<const std::uint8_t> bytes) {
    // Also keeps the unsigned subtraction below from wrapping round.
    if (bytes.size() < BodyBytes) return std::nullopt;
    const std::size_t headerBytes = bytes.size() - BodyBytes;
    if (headerBytes > MaxHeaderBytes) return std::nullopt;
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), headerBytes);
    if (text.substr(0, Magic.size()) != Magic) return std::nullopt;
    text.remove_prefix(Magic.size());
    TContents contents;
    std::string changed;
    // The lines must come in Encode's order, and the one line break left over is its blank line; a
    // header with more or less is refused.
    if (!ReadLine(text, "picture", contents.Picture) || !ReadLine(text, "stem", contents.Stem) ||
        !ReadLine(text, "changed", changed) || text != "\n")
        return std::nullopt;
    contents.Changed = QDateTime::fromString(QString::fromStdString(changed), Qt::ISODateWithMs);
    if (!contents.Changed.isValid()) return std::nullopt;
    const auto body = bytes.subspan(headerBytes);
    // VRAM comes first, as Encode wrote it; the rest is exactly PaletteFileSize bytes, since
    // headerBytes was counted back from the end.
    contents.VRAM.assign(body.begin(), body.begin() + TMode7Data::VRAMFileSize);
    contents.Palette.assign(body.begin() + TMode7Data::VRAMFileSize, body.end());
    return contents;
}
