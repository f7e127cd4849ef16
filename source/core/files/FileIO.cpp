#include "FileIO.h"

#include "Descriptor.h"
#include "Error.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <new>
#include <poll.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string Format(const char* pattern, const std::string& path, int error) {
    std::string text = pattern;
    text += '"';
    text += path;
    text += "\". ";
    text += SystemErrorText(error);
    return text;
}

[[noreturn]] void ThrowOpenError(const std::string& path, int error) {
    throw TError(ErrorKind::FileOpen, Format("Cannot open file ", AbsolutePath(path), error), path, 0);
}

} // namespace

std::string AbsolutePath(const std::string& path) {
    if (path.empty() || path.front() == '/') return path;
    char buffer[PATH_MAX];
    if (::getcwd(buffer, sizeof buffer) == nullptr) return path;
    std::string result = buffer;
    if (result.back() != '/') result += '/';
    std::string rest = path;
    while (rest.rfind("./", 0) == 0)
        rest.erase(0, 2);
    return result + rest;
}

std::string SystemErrorText(int error) {
    std::string text = std::strerror(error);
    while (!text.empty() &&
           (text.back() == '.' || text.back() == ' ' || text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

namespace {

constexpr std::size_t ChunkBytes = 64 * 1024;

[[noreturn]] void ThrowNotRegular(const std::string& path) {
    throw TError(ErrorKind::FileOpen, "Cannot open file \"" + AbsolutePath(path) + "\". Not a regular file",
                 path, 0);
}

using TCancelCheck = std::function<bool()>;

// How long a wait for a stream's bytes lasts before the reader is asked again whether to go on.
constexpr int StreamWaitMs = 100;

// One read, retried when a signal cuts it short. Returns 0 at the end of the file. With a cancel
// check the descriptor does not block: the read waits for bytes (or the writer's end) in short
// steps and throws TReadCancelled once the check says so.
std::size_t ReadSome(int fd, const std::string& path, std::uint8_t* into, std::size_t count,
                     const TCancelCheck& cancelled) {
    for (;;) {
        if (cancelled) {
            if (cancelled()) throw TReadCancelled();
            pollfd wait{fd, POLLIN, 0};
            const int ready = ::poll(&wait, 1, StreamWaitMs);
            if (ready == 0 || (ready < 0 && errno == EINTR)) continue;
        }
        const ssize_t n = ::read(fd, into, count);
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno == EAGAIN && cancelled) continue;
        if (errno != EINTR) ThrowOpenError(path, errno);
    }
}

// Appends up to limit bytes from fd to bytes, in chunks, so that nothing is zero-filled first and
// a stream never makes us ask for more memory than it gives. Returns false at the file's end.
bool AppendUpTo(int fd, const std::string& path, std::vector<std::uint8_t>& bytes, std::size_t limit,
                const TCancelCheck& cancelled = {}) {
    std::uint8_t chunk[ChunkBytes];
    while (bytes.size() < limit) {
        const std::size_t n =
            ReadSome(fd, path, chunk, std::min(ChunkBytes, limit - bytes.size()), cancelled);
        if (n == 0) return false;
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    return true;
}

// Opens a file for reading and refuses a folder, which opens on Linux but holds no file data.
int OpenForReading(const std::string& path, int flags, struct stat& info) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | flags);
    if (fd < 0) ThrowOpenError(path, errno);
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        ThrowOpenError(path, error);
    }
    if (S_ISDIR(info.st_mode)) {
        ::close(fd);
        ThrowOpenError(path, EISDIR);
    }
    return fd;
}

std::uint64_t FileSize(const struct stat& info) {
    return info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
}

} // namespace

namespace {

TFileHead ReadHead(const std::string& path, std::size_t maxBytes, bool regularOnly) {
    struct stat info {};
    TDescriptor file(OpenForReading(path, regularOnly ? O_NONBLOCK : 0, info));
    if (regularOnly && !S_ISREG(info.st_mode)) ThrowNotRegular(path);
    TFileHead head;
    std::size_t want = maxBytes;
    // A regular file's size bounds what we ask for; a file that shrinks meanwhile ends early.
    if (S_ISREG(info.st_mode)) {
        head.Size = FileSize(info);
        want = static_cast<std::size_t>(std::min<std::uint64_t>(want, head.Size));
        head.Bytes.reserve(want);
    }
    AppendUpTo(file.Get(), path, head.Bytes, want);
    if (!S_ISREG(info.st_mode)) head.Size = head.Bytes.size();
    return head;
}

} // namespace

TFileHead ReadFileHead(const std::string& path, std::size_t maxBytes) {
    return ReadHead(path, maxBytes, false);
}

TFileHead ReadRegularFileHead(const std::string& path, std::size_t maxBytes) {
    return ReadHead(path, maxBytes, true);
}

std::vector<std::uint8_t> ReadWholeFile(const std::string& path) {
    struct stat info {};
    TDescriptor file(OpenForReading(path, O_NONBLOCK, info));
    if (!S_ISREG(info.st_mode)) ThrowNotRegular(path);
    std::vector<std::uint8_t> bytes;
    const std::uint64_t size = FileSize(info);
    if (size > bytes.max_size()) ThrowOpenError(path, EFBIG);
    // A file larger than memory (a sparse one costs no disk) is reported, not a library's text.
    try {
        bytes.reserve(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        ThrowOpenError(path, ENOMEM);
    }
    AppendUpTo(file.Get(), path, bytes, static_cast<std::size_t>(size));
    return bytes;
}

TFileSource::TFileSource(const std::string& path, std::function<bool()> cancelled)
    : Path_(path), Cancelled_(std::move(cancelled)) {
    struct stat info {};
    // Without blocking, a pipe is opened at once, writer or not, and its reads can be cancelled.
    Fd_ = OpenForReading(path, Cancelled_ ? O_NONBLOCK : 0, info);
    Regular_ = S_ISREG(info.st_mode);
    Size_ = FileSize(info);
}

TFileSource::~TFileSource() {
    ::close(Fd_);
}

std::size_t TFileSource::ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) {
    if (!Regular_) {
        // Saturating: an end beyond 2^64 is as unreachable as any beyond the bound.
        std::uint64_t end = 0;
        if (__builtin_add_overflow(offset, out.size(), &end)) end = UINT64_MAX;
        FillStream(end);
        if (offset >= Stream_.size()) return 0;
        const std::size_t count = std::min<std::uint64_t>(out.size(), Stream_.size() - offset);
        std::memcpy(out.data(), Stream_.data() + offset, count);
        return count;
    }
    // Only what the file held when it was opened; a file cut short meanwhile ends early.
    if (offset >= Size_) return 0;
    std::size_t want = std::min<std::uint64_t>(out.size(), Size_ - offset);
    std::size_t got = 0;
    while (got < want) {
        const ssize_t n = ::pread(Fd_, out.data() + got, want - got, static_cast<off_t>(offset + got));
        if (n < 0) {
            if (errno == EINTR) continue;
            ThrowOpenError(Path_, errno);
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

bool TFileSource::Holds(std::uint64_t end) {
    if (Regular_) return end <= Size_;
    FillStream(end);
    return end <= Stream_.size();
}

void TFileSource::FillStream(std::uint64_t end) {
    if (StreamEnded_ || end <= Stream_.size()) return;
    if (end > MaxStreamBytes) {
        StreamEnded_ = AppendUpTo(Fd_, Path_, Stream_, MaxStreamBytes, Cancelled_) == false;
        // The stream goes on past the bound, and more than that was asked for.
        if (!StreamEnded_) TooLarge_ = true;
        StreamEnded_ = true;
        return;
    }
    StreamEnded_ = !AppendUpTo(Fd_, Path_, Stream_, static_cast<std::size_t>(end), Cancelled_);
}

bool IsStreamNode(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode);
}

void RequireRegularFile(const std::string& path) {
    if (IsStreamNode(path)) ThrowNotRegular(path);
}

bool FileExists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

namespace {

[[noreturn]] void ThrowFolderError(const std::string& path, const std::string& why) {
    throw TError(ErrorKind::FileCreate, "Cannot create folder \"" + AbsolutePath(path) + "\". " + why);
}

} // namespace

void RequireNewFolder(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        if (errno != ENOENT) ThrowFolderError(path, SystemErrorText(errno));
        return;
    }
    if (!S_ISDIR(info.st_mode)) ThrowFolderError(path, "A file of that name exists");
    DIR* folder = ::opendir(path.c_str());
    if (folder == nullptr) ThrowFolderError(path, SystemErrorText(errno));
    bool empty = true;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") empty = false;
    }
    ::closedir(folder);
    if (!empty) ThrowFolderError(path, "The folder holds files already, and none of them is replaced");
}

void WriteIntoNewFolder(const std::string& path, const std::function<void()>& write) {
    RequireNewFolder(path);
    bool created = false;
    if (::mkdir(path.c_str(), 0777) == 0)
        created = true;
    else if (errno == EEXIST)
        RequireNewFolder(path); // made by someone else meanwhile: still only if it is empty
    else
        ThrowFolderError(path, SystemErrorText(errno));
    try {
        write();
    } catch (...) {
        if (created) static_cast<void>(::rmdir(path.c_str())); // fails, as it should, once it holds anything
        throw;
    }
}

bool HasFileEnding(const std::string& path, std::string_view ending) {
    if (path.size() < ending.size()) return false;
    const std::size_t start = path.size() - ending.size();
    for (std::size_t i = 0; i < ending.size(); ++i) {
        const char c = path[start + i];
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != ending[i]) return false;
    }
    return true;
}
