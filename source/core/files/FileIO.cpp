#include "FileIO.h"

#include "Error.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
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
    throw TError(ErrorKind::FileOpen, Format("Cannot open file ", AbsolutePath(path), error));
}

[[noreturn]] void ThrowCreateError(const std::string& path, int error) {
    throw TError(ErrorKind::FileCreate, Format("Cannot create file ", AbsolutePath(path), error));
}

// Closes a descriptor on every way out of a scope.
class TDescriptor {
  public:
    explicit TDescriptor(int fd) : Fd_(fd) {}
    ~TDescriptor() {
        if (Fd_ >= 0) ::close(Fd_);
    }
    TDescriptor(const TDescriptor&) = delete;
    TDescriptor& operator=(const TDescriptor&) = delete;
    int Get() const { return Fd_; }
    // Closes now and reports whether the close succeeded (a failed close can lose written data).
    bool Close() {
        int fd = Fd_;
        Fd_ = -1;
        return ::close(fd) == 0;
    }

  private:
    int Fd_;
};

bool WriteAll(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (written == 0) {
            errno = ENOSPC;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

std::string FolderOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The temporary file's name is the target's with a dot before and a suffix after; a long target
// name is shortened so that the temporary name stays within the system's limit.
constexpr std::size_t MaxTemporaryStem = 200;

// The file an existing path finally names, through any links.
std::string ExistingTarget(const std::string& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return path;
    std::string target = resolved;
    std::free(resolved);
    return target;
}

// Where a path that does not exist yet will be created: a dangling link creates the file it
// names, as an ordinary create through it would.
std::string LinkTarget(const std::string& path) {
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return current;
        char buffer[PATH_MAX];
        ssize_t length = ::readlink(current.c_str(), buffer, sizeof buffer);
        if (length < 0) ThrowCreateError(path, errno);
        if (static_cast<std::size_t>(length) >= sizeof buffer) ThrowCreateError(path, ENAMETOOLONG);
        std::string next(buffer, static_cast<std::size_t>(length));
        current = !next.empty() && next.front() == '/' ? next : FolderOf(current) + "/" + next;
    }
    ThrowCreateError(path, ELOOP);
}

void WriteInPlace(const std::string& path, std::span<const std::uint8_t> data) {
    TDescriptor file(::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
    if (file.Get() < 0) ThrowCreateError(path, errno);
    if (!WriteAll(file.Get(), data.data(), data.size()) || !file.Close())
        throw TError(ErrorKind::Write, "Stream write error");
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
    throw TError(ErrorKind::FileOpen, "Cannot open file \"" + AbsolutePath(path) + "\". Not a regular file");
}

// One read, retried when a signal cuts it short. Returns 0 at the end of the file.
std::size_t ReadSome(int fd, const std::string& path, std::uint8_t* into, std::size_t count) {
    for (;;) {
        const ssize_t n = ::read(fd, into, count);
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) ThrowOpenError(path, errno);
    }
}

// Appends up to limit bytes from fd to bytes, in chunks, so that nothing is zero-filled first and
// a stream never makes us ask for more memory than it gives. Returns false at the file's end.
bool AppendUpTo(int fd, const std::string& path, std::vector<std::uint8_t>& bytes, std::size_t limit) {
    std::uint8_t chunk[ChunkBytes];
    while (bytes.size() < limit) {
        const std::size_t n = ReadSome(fd, path, chunk, std::min(ChunkBytes, limit - bytes.size()));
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

TFileHead ReadFileHead(const std::string& path, std::size_t maxBytes) {
    struct stat info {};
    TDescriptor file(OpenForReading(path, 0, info));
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

TFileSource::TFileSource(const std::string& path) : Path_(path) {
    struct stat info {};
    Fd_ = OpenForReading(path, 0, info);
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
        StreamEnded_ = AppendUpTo(Fd_, Path_, Stream_, MaxStreamBytes) == false;
        // The stream goes on past the bound, and more than that was asked for.
        if (!StreamEnded_) TooLarge_ = true;
        StreamEnded_ = true;
        return;
    }
    StreamEnded_ = !AppendUpTo(Fd_, Path_, Stream_, static_cast<std::size_t>(end));
}

bool FileExists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

void ReplaceFileAtomically(const std::string& path, std::span<const std::uint8_t> data) {
    struct stat existing {};
    const bool exists = ::stat(path.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode)) ThrowCreateError(path, EISDIR);
    // A device, pipe or socket (/dev/null, /dev/stdout) takes the bytes as they come; renaming a
    // file over it would replace the node itself.
    if (exists && !S_ISREG(existing.st_mode)) {
        WriteInPlace(path, data);
        return;
    }

    // Replace the file a link points to, not the link itself.
    const std::string target = exists ? ExistingTarget(path) : LinkTarget(path);
    // Replacing by rename would get around a file's own write protection, which a plain
    // create respects.
    if (exists && ::access(target.c_str(), W_OK) != 0) ThrowCreateError(path, errno);

    std::string name = NameOf(target).substr(0, MaxTemporaryStem);
    std::string temporary = FolderOf(target) + "/." + name + ".XXXXXX";
    int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) ThrowCreateError(path, errno);
    TDescriptor file(fd);

    auto fail = [&](int error, bool writeError) {
        ::unlink(temporary.c_str());
        if (writeError) throw TError(ErrorKind::Write, "Stream write error");
        ThrowCreateError(path, error);
    };

    if (!WriteAll(file.Get(), data.data(), data.size())) fail(errno, true);
    // mkstemp makes the file private, which keeps others out while it is written; now give it what
    // the replaced file had, or the usual default. Some file systems keep no modes and refuse: the
    // private file is then the safe outcome.
    mode_t mode = 0;
    if (exists) {
        mode = existing.st_mode & 07777;
    } else {
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::fchmod(file.Get(), mode);

    if (::fsync(file.Get()) != 0) fail(errno, true);
    if (!file.Close()) fail(errno, true);
    if (::rename(temporary.c_str(), target.c_str()) != 0) fail(errno, false);
}
