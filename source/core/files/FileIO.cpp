#include "FileIO.h"

#include "Error.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <new>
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

[[noreturn]] void ThrowCreateError(const std::string& path, int error) {
    throw TError(ErrorKind::FileCreate, Format("Cannot create file ", AbsolutePath(path), error), path, 0);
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

namespace {

std::string ResolvedPath(const std::string& path) {
    std::error_code error;
    std::filesystem::path resolved = std::filesystem::weakly_canonical(path, error);
    if (error) resolved = std::filesystem::absolute(path, error).lexically_normal();
    return resolved.string();
}

} // namespace

bool SameFile(const std::string& a, const std::string& b) {
    struct stat first {};
    struct stat second {};
    const bool firstExists = ::stat(a.c_str(), &first) == 0;
    const bool secondExists = ::stat(b.c_str(), &second) == 0;
    if (firstExists != secondExists) return false;
    if (firstExists) {
        const auto plain = [](const struct stat& info) {
            return S_ISREG(info.st_mode) || S_ISDIR(info.st_mode);
        };
        return plain(first) && first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    }
    return ResolvedPath(a) == ResolvedPath(b);
}

namespace {

[[noreturn]] void ThrowWriteError(const std::string& path, int error) {
    throw TError(ErrorKind::Write, "Stream write error", path, error);
}

// Writes into the file itself: for devices and pipes, and for a writable file in a folder where
// no temporary file can be made.
void WriteInPlace(const std::string& path, std::span<const std::uint8_t> data, bool flush) {
    TDescriptor file(::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
    if (file.Get() < 0) ThrowCreateError(path, errno);
    if (!WriteAll(file.Get(), data.data(), data.size())) ThrowWriteError(path, errno);
    if (flush && ::fsync(file.Get()) != 0) ThrowWriteError(path, errno);
    if (!file.Close()) ThrowWriteError(path, errno);
}

// The new name only lasts a power cut once the folder itself is flushed. Some file systems
// cannot flush a folder; the file is in place all the same, so that is no error.
void FlushFolder(const std::string& folder) {
    TDescriptor handle(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (handle.Get() >= 0) ::fsync(handle.Get());
}

// Temporary names are ".NAME.XXXXXX" with six characters of this set, as mkstemp makes them.
constexpr std::string_view TemporaryCharacters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t TemporarySuffix = 6;
// A temporary file this old belongs to no save still running.
constexpr time_t StaleTemporarySeconds = 60;

std::string TemporaryPrefix(const std::string& target) {
    return "." + NameOf(target).substr(0, MaxTemporaryStem) + ".";
}

bool IsTemporaryName(std::string_view name, std::string_view prefix) {
    if (name.size() != prefix.size() + TemporarySuffix || name.substr(0, prefix.size()) != prefix)
        return false;
    return name.substr(prefix.size()).find_first_not_of(TemporaryCharacters) == std::string_view::npos;
}

// A save that was killed before it could rename its temporary file left it behind. Ours are
// recognised by their name, their owner and their age, and go with the next save of that target.
void RemoveStaleTemporaries(const std::string& target) {
    const std::string folder = FolderOf(target);
    const std::string prefix = TemporaryPrefix(target);
    DIR* listing = ::opendir(folder.c_str());
    if (listing == nullptr) return;
    const time_t now = ::time(nullptr);
    while (const dirent* entry = ::readdir(listing)) {
        if (!IsTemporaryName(entry->d_name, prefix)) continue;
        struct stat info {};
        if (::fstatat(::dirfd(listing), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
            now - info.st_mtim.tv_sec >= StaleTemporarySeconds)
            ::unlinkat(::dirfd(listing), entry->d_name, 0);
    }
    ::closedir(listing);
}

// A name of the temporary form that is free now; linking to it fails when another takes it first.
std::string FreeTemporaryName(const std::string& target, unsigned attempt) {
    std::string name = FolderOf(target) + "/" + TemporaryPrefix(target);
    std::uint64_t seed = static_cast<std::uint64_t>(::getpid()) * 0x9E3779B97F4A7C15u ^
                         static_cast<std::uint64_t>(::time(nullptr)) ^ (std::uint64_t{attempt} << 40) ^
                         reinterpret_cast<std::uintptr_t>(&name);
    for (std::size_t i = 0; i < TemporarySuffix; ++i) {
        seed = seed * 6364136223846793005u + 1442695040888963407u;
        name += TemporaryCharacters[(seed >> 33) % TemporaryCharacters.size()];
    }
    return name;
}

bool IsPermissionError(int error) {
    return error == EACCES || error == EPERM;
}

// The temporary file of a replacement: closed, and removed unless it was renamed into place, on
// every way out.
struct TTemporaryFile {
    int Fd = -1;
    std::string Name; // empty while the file has no name

    TTemporaryFile() = default;
    TTemporaryFile(const TTemporaryFile&) = delete;
    TTemporaryFile& operator=(const TTemporaryFile&) = delete;
    ~TTemporaryFile() {
        if (Fd >= 0) ::close(Fd);
        if (!Name.empty()) ::unlink(Name.c_str());
    }
};

// Links an unnamed file into the folder under name.
bool LinkUnnamed(int fd, const std::string& name) {
    const std::string descriptor = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, descriptor.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    // Without /proc mounted the descriptor itself can be linked, by those the system lets.
    return errno == ENOENT && ::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0;
}

} // namespace

// One replacement on its way: written and flushed beside its target, not yet in place. Until it
// is put in place the target is untouched, and dropping it leaves nothing behind.
class TPendingReplacement {
  public:
    TPendingReplacement(const std::string& path, std::span<const std::uint8_t> data) : Path_(path) {
        struct stat existing {};
        const bool exists = ::stat(path.c_str(), &existing) == 0;
        if (exists && S_ISDIR(existing.st_mode)) ThrowCreateError(path, EISDIR);
        // A device, pipe or socket (/dev/null, /dev/stdout) takes the bytes as they come; renaming
        // a file over it would replace the node itself.
        if (exists && !S_ISREG(existing.st_mode)) {
            KeepForInPlace(path, data, false);
            return;
        }

        // Replace the file a link points to, not the link itself.
        Target_ = exists ? ExistingTarget(path) : LinkTarget(path);
        // Replacing by rename would get around a file's own write protection, which a plain
        // create respects.
        if (exists && ::access(Target_.c_str(), W_OK) != 0) ThrowCreateError(path, errno);

        RemoveStaleTemporaries(Target_);
        // An unnamed file vanishes with a crash; it gets a name only once it is complete. Where
        // the file system has no unnamed files, a named private one stands in.
        const std::string folder = FolderOf(Target_);
        Temporary_.Fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        if (Temporary_.Fd < 0) {
            const int unnamedError = errno;
            std::string name = folder + "/" + TemporaryPrefix(Target_) + "XXXXXX";
            Temporary_.Fd = ::mkostemp(name.data(), O_CLOEXEC);
            if (Temporary_.Fd < 0) {
                const int error = errno;
                // A writable file in a folder we may not write to is replaced in place, at the
                // cost of atomicity, rather than not at all.
                if (exists && (IsPermissionError(error) || IsPermissionError(unnamedError))) {
                    KeepForInPlace(Target_, data, true);
                    return;
                }
                ThrowCreateError(path, error);
            }
            Temporary_.Name = std::move(name);
        }

        if (!WriteAll(Temporary_.Fd, data.data(), data.size())) ThrowWriteError(path, errno);
        // The temporary file is private while it is written; now it gets what the replaced file
        // had, or the usual default. Some file systems keep no modes and refuse: the private file
        // is then the safe outcome.
        mode_t mode = 0;
        if (exists) {
            mode = existing.st_mode & 07777;
        } else {
            mode_t mask = ::umask(0);
            ::umask(mask);
            mode = 0666 & ~mask;
        }
        ::fchmod(Temporary_.Fd, mode);
        if (::fsync(Temporary_.Fd) != 0) ThrowWriteError(path, errno);
    }

    // Gives an unnamed temporary file its name beside the target: the last step before the
    // rename that can still fail, for want of room in the folder.
    void Name() {
        if (InPlace_ || !Temporary_.Name.empty()) return;
        for (unsigned attempt = 0; attempt < 100; ++attempt) {
            std::string name = FreeTemporaryName(Target_, attempt);
            if (LinkUnnamed(Temporary_.Fd, name)) {
                Temporary_.Name = std::move(name);
                return;
            }
            if (errno != EEXIST) ThrowCreateError(Path_, errno);
        }
        ThrowCreateError(Path_, EEXIST);
    }

    bool InPlace() const { return InPlace_; }

    void Put() {
        if (InPlace_) {
            WriteInPlace(InPlacePath_, InPlaceData_, Flush_);
            return;
        }
        Name();
        const int fd = Temporary_.Fd;
        Temporary_.Fd = -1;
        if (::close(fd) != 0) ThrowWriteError(Path_, errno);
        if (::rename(Temporary_.Name.c_str(), Target_.c_str()) != 0) ThrowCreateError(Path_, errno);
        Temporary_.Name.clear();
        FlushFolder(FolderOf(Target_));
    }

  private:
    void KeepForInPlace(const std::string& path, std::span<const std::uint8_t> data, bool flush) {
        InPlace_ = true;
        Flush_ = flush;
        InPlacePath_ = path;
        InPlaceData_.assign(data.begin(), data.end());
    }

    std::string Path_;
    std::string Target_;
    TTemporaryFile Temporary_;
    bool InPlace_ = false;
    bool Flush_ = false; // a regular file written in place is flushed; a device or pipe is not
    std::string InPlacePath_;
    std::vector<std::uint8_t> InPlaceData_;
};

void ReplaceFileAtomically(const std::string& path, std::span<const std::uint8_t> data) {
    TPendingReplacement replacement(path, data);
    replacement.Put();
}

void ReplaceFilesTogether(std::span<const TFileReplacement> files) {
    std::vector<std::unique_ptr<TPendingReplacement>> pending;
    pending.reserve(files.size());
    for (const TFileReplacement& file : files)
        pending.push_back(std::make_unique<TPendingReplacement>(file.Path, file.Data));
    for (auto& replacement : pending)
        replacement->Name();
    // What is written in place can still fail halfway, so it goes before any rename.
    for (bool inPlace : {true, false})
        for (auto& replacement : pending)
            if (replacement->InPlace() == inPlace) replacement->Put();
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
