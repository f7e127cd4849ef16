#include "Descriptor.h"
#include "Error.h"
#include "FileIO.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

[[noreturn]] void ThrowCreateError(const std::string& path, int error) {
    throw TError(ErrorKind::FileCreate,
                 "Cannot create file \"" + AbsolutePath(path) + "\". " + SystemErrorText(error), path, 0);
}

[[noreturn]] void ThrowWriteError(const std::string& path, int error) {
    throw TError(ErrorKind::Write, "Stream write error", path, error);
}

constexpr off_t AtPosition = -1;

// Writes all of data at offset, or where the descriptor stands (a device or pipe) for AtPosition.
bool WriteAll(int fd, std::span<const std::uint8_t> data, off_t offset = AtPosition) {
    std::size_t done = 0;
    while (done < data.size()) {
        const std::uint8_t* from = data.data() + done;
        const std::size_t count = data.size() - done;
        const ssize_t written = offset == AtPosition
                                    ? ::write(fd, from, count)
                                    : ::pwrite(fd, from, count, offset + static_cast<off_t>(done));
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (written == 0) {
            errno = ENOSPC;
            return false;
        }
        done += static_cast<std::size_t>(written);
    }
    return true;
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The real path of an existing file or folder, or "" when it cannot be resolved.
std::string RealPath(const std::string& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return {};
    std::string result = resolved;
    std::free(resolved);
    return result;
}

// The file an existing path finally names, through any links.
std::string ExistingTarget(const std::string& path) {
    std::string target = RealPath(path);
    return target.empty() ? path : target;
}

// Where a path that does not exist yet will be created: a dangling link creates the file it
// names, as an ordinary create through it would.
std::string LinkTarget(const std::string& path) {
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return current;
        char buffer[PATH_MAX];
        const ssize_t length = ::readlink(current.c_str(), buffer, sizeof buffer);
        if (length < 0) ThrowCreateError(path, errno);
        if (static_cast<std::size_t>(length) >= sizeof buffer) ThrowCreateError(path, ENAMETOOLONG);
        const std::string next(buffer, static_cast<std::size_t>(length));
        current = !next.empty() && next.front() == '/' ? next : FolderOf(current) + "/" + next;
    }
    ThrowCreateError(path, ELOOP);
}

// What a name leads to: an existing file by device and inode, a file yet to be made by the
// physical path it will be made at (its folder resolved through "..", "." and links, as the
// system resolves it when the file is created).
struct TFileIdentity {
    bool Exists = false;
    bool Plain = false; // a regular file or a folder, which one program cannot both read and write
    dev_t Device = 0;
    ino_t Inode = 0;
    std::string Path;
};

TFileIdentity IdentityOf(const std::string& path) {
    TFileIdentity identity;
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) {
        identity.Exists = true;
        identity.Plain = S_ISREG(info.st_mode) || S_ISDIR(info.st_mode);
        identity.Device = info.st_dev;
        identity.Inode = info.st_ino;
        return identity;
    }
    std::string target = path;
    try {
        target = LinkTarget(path);
    } catch (const TError&) {
        // A link loop is reported by the write; the name as given is its identity here.
    }
    const std::string name = NameOf(target);
    const std::string folder = name.empty() || name == "." || name == ".." ? "" : RealPath(FolderOf(target));
    if (!folder.empty()) {
        identity.Path = folder == "/" ? "/" + name : folder + "/" + name;
    } else {
        // A folder that does not exist: the create fails anyway, and the spelled path is compared.
        std::error_code error;
        identity.Path = std::filesystem::absolute(target, error).lexically_normal().string();
    }
    return identity;
}

} // namespace

bool SameFile(const std::string& a, const std::string& b) {
    const TFileIdentity first = IdentityOf(a);
    const TFileIdentity second = IdentityOf(b);
    if (first.Exists != second.Exists) return false;
    if (first.Exists)
        return first.Plain && second.Plain && first.Device == second.Device && first.Inode == second.Inode;
    return first.Path == second.Path;
}

namespace {

// Temporary names are ".NAME.tarnwick-part.XXXXXX": nobody names a file of their own so, which
// lets a leftover be told from the user's files. A long target name is shortened so that the
// temporary name stays within the system's limit.
constexpr std::size_t MaxTemporaryStem = 200;
constexpr std::string_view TemporaryMark = ".tarnwick-part.";
constexpr std::string_view TemporaryCharacters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t TemporarySuffix = 6;

std::string TemporaryPrefix(const std::string& target) {
    return "." + NameOf(target).substr(0, MaxTemporaryStem) + std::string(TemporaryMark);
}

bool IsTemporaryName(std::string_view name, std::string_view prefix) {
    if (name.size() != prefix.size() + TemporarySuffix || name.substr(0, prefix.size()) != prefix)
        return false;
    return name.substr(prefix.size()).find_first_not_of(TemporaryCharacters) == std::string_view::npos;
}

bool SameNode(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A write that was killed before its rename left its temporary file behind. A live writer holds a
// lock on its temporary file for as long as the file exists, so a file of our name, owned by us,
// that nobody holds is a leftover and goes with the next write of that target. Nothing else is
// ever removed.
void RemoveLeftoverTemporaries(const std::string& target) {
    const std::string prefix = TemporaryPrefix(target);
    DIR* listing = ::opendir(FolderOf(target).c_str());
    if (listing == nullptr) return;
    const int folder = ::dirfd(listing);
    while (const dirent* entry = ::readdir(listing)) {
        if (!IsTemporaryName(entry->d_name, prefix)) continue;
        const TDescriptor file(
            ::openat(folder, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat info {};
        if (file.Get() < 0 || ::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode) ||
            info.st_uid != ::geteuid())
            continue;
        // A second name of the target itself (see Hold) goes too; a file with other names stays.
        struct stat targetInfo {};
        const bool secondName =
            info.st_nlink == 2 && ::stat(target.c_str(), &targetInfo) == 0 && SameNode(info, targetInfo);
        if (info.st_nlink != 1 && !secondName) continue;
        if (::flock(file.Get(), LOCK_EX | LOCK_NB) != 0) continue; // its writer is still at work
        // The name could have gone to another file since it was opened.
        struct stat named {};
        if (::fstatat(folder, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && SameNode(info, named))
            ::unlinkat(folder, entry->d_name, 0);
    }
    ::closedir(listing);
}

bool IsPermissionError(int error) {
    return error == EACCES || error == EPERM;
}

bool IsSpaceError(int error) {
    return error == ENOSPC || error == EDQUOT || error == EFBIG;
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

// Links an unnamed file into the folder under name.
bool LinkUnnamed(int fd, const std::string& name) {
    const std::string descriptor = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, descriptor.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    // Without /proc mounted the descriptor itself can be linked, by those the system lets.
    return errno == ENOENT && ::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0;
}

// The temporary file of a replacement: locked while it lives, so that no other run takes it for
// a leftover; closed, and removed unless it was renamed into place, on every way out.
struct TTemporaryFile {
    TDescriptor File;
    std::string Name; // empty while the file has no name

    TTemporaryFile() = default;
    TTemporaryFile(const TTemporaryFile&) = delete;
    TTemporaryFile& operator=(const TTemporaryFile&) = delete;
    ~TTemporaryFile() {
        if (!Name.empty()) ::unlink(Name.c_str());
    }

    // Makes the file beside target. An unnamed file vanishes with a crash and gets a name only once
    // it is complete; where the file system has none, a named one stands in. Returns 0, or the
    // error of the named file's creation (with permission noted when either attempt lacked it).
    int Make(const std::string& target, bool& permissionDenied) {
        const std::string folder = FolderOf(target);
        File = TDescriptor(::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
        if (File.Get() >= 0) {
            ::flock(File.Get(), LOCK_SH);
            return 0;
        }
        permissionDenied = IsPermissionError(errno);
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string name = folder + "/" + TemporaryPrefix(target) + "XXXXXX";
            File = TDescriptor(::mkostemp(name.data(), O_CLOEXEC));
            if (File.Get() < 0) {
                permissionDenied = permissionDenied || IsPermissionError(errno);
                return errno;
            }
            // Between its creation and the lock another run may have taken it for a leftover.
            struct stat held {};
            struct stat named {};
            if (::flock(File.Get(), LOCK_SH | LOCK_NB) == 0 && ::fstat(File.Get(), &held) == 0 &&
                ::lstat(name.c_str(), &named) == 0 && SameNode(held, named)) {
                Name = std::move(name);
                return 0;
            }
            File = TDescriptor();
        }
        return EEXIST;
    }
};

// How an output reaches its file.
enum class TWay {
    Beside,  // a temporary file beside the target, renamed over it
    InPlace, // a regular file in a folder where no temporary file may be made
    Stream,  // a device or pipe, which takes the bytes as they come
};

} // namespace

// One output of a set on its way. Made, it holds the new bytes beside the target (or knows how it
// will write them); the target itself is touched only by Put, and dropping it leaves nothing.
class TPendingReplacement {
  public:
    TPendingReplacement(const std::string& path, std::span<const std::uint8_t> data)
        : Path_(path), Data_(data) {
        struct stat existing {};
        const bool exists = ::stat(path.c_str(), &existing) == 0;
        if (exists && S_ISDIR(existing.st_mode)) ThrowCreateError(path, EISDIR);
        // Renaming a file over /dev/null or a pipe would replace the node itself.
        if (exists && !S_ISREG(existing.st_mode)) {
            Way_ = TWay::Stream;
            return;
        }
        // Replace the file a link points to, not the link itself.
        Target_ = exists ? ExistingTarget(path) : LinkTarget(path);
        // Replacing by rename would get around a file's own write protection, which a plain
        // create respects.
        if (exists && ::access(Target_.c_str(), W_OK) != 0) ThrowCreateError(path, errno);

        RemoveLeftoverTemporaries(Target_);
        bool permissionDenied = false;
        if (const int error = Temporary_.Make(Target_, permissionDenied); error != 0) {
            // A writable file in a folder we may not write to is replaced in place, with its space
            // reserved first, rather than not at all.
            if (!exists || !permissionDenied) ThrowCreateError(path, error);
            OpenInPlace();
            return;
        }
        if (!WriteAll(Temporary_.File.Get(), data)) ThrowWriteError(path, errno);
        // The temporary file is private while it is written; now it gets what the replaced file
        // had, or the usual default. Some file systems keep no modes and refuse: the private file
        // is then the safe outcome.
        mode_t mode = 0;
        if (exists) {
            mode = existing.st_mode & 07777;
        } else {
            const mode_t mask = ::umask(0);
            ::umask(mask);
            mode = 0666 & ~mask;
        }
        ::fchmod(Temporary_.File.Get(), mode);
        if (::fsync(Temporary_.File.Get()) != 0) ThrowWriteError(path, errno);
    }

    ~TPendingReplacement() { Release(); }
    TPendingReplacement(const TPendingReplacement&) = delete;
    TPendingReplacement& operator=(const TPendingReplacement&) = delete;

    TWay Way() const { return Way_; }
    const std::string& Target() const { return Target_; }

    // Gives an unnamed temporary file its name beside the target: the last step before the
    // rename that can still fail, for want of room in the folder.
    void Name() {
        if (Way_ != TWay::Beside || !Temporary_.Name.empty()) return;
        for (unsigned attempt = 0; attempt < 100; ++attempt) {
            std::string name = FreeTemporaryName(Target_, attempt);
            if (LinkUnnamed(Temporary_.File.Get(), name)) {
                Temporary_.Name = std::move(name);
                return;
            }
            if (errno != EEXIST) ThrowCreateError(Path_, errno);
        }
        ThrowCreateError(Path_, EEXIST);
    }

    void WriteStream() const {
        const TDescriptor file(::open(Path_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC));
        if (file.Get() < 0) ThrowCreateError(Path_, errno);
        if (!WriteAll(file.Get(), Data_)) ThrowWriteError(Path_, errno);
    }

    // Writes a file in place: the old bytes that the new ones cover are kept, the space for the
    // new ones reserved, and nothing is cut until the whole set stands. A failure puts the old
    // bytes back.
    void WriteInPlace() {
        const int fd = InPlace_.Get();
        struct stat info {};
        if (::fstat(fd, &info) != 0) ThrowWriteError(Path_, errno);
        OldSize_ = static_cast<std::uint64_t>(std::max<off_t>(info.st_size, 0));
        if (Readable_) {
            Old_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(OldSize_, Data_.size())));
            std::size_t got = 0;
            while (got < Old_.size()) {
                const ssize_t n = ::pread(fd, Old_.data() + got, Old_.size() - got, static_cast<off_t>(got));
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) ThrowWriteError(Path_, n < 0 ? errno : EIO);
                got += static_cast<std::size_t>(n);
            }
        }
        if (!Data_.empty()) {
            int error =
                ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(Data_.size())) == 0 ? 0 : errno;
            if (error == EOPNOTSUPP) error = ::posix_fallocate(fd, 0, static_cast<off_t>(Data_.size()));
            if (IsSpaceError(error)) {
                // An emulated reservation may have grown it; the space error is the one to report.
                [[maybe_unused]] const int shrunk = ::ftruncate(fd, static_cast<off_t>(OldSize_));
                ThrowWriteError(Path_, error);
            }
        }
        Written_ = true;
        if (!WriteAll(fd, Data_, 0) || ::fsync(fd) != 0) {
            const int error = errno;
            Restore();
            ThrowWriteError(Path_, error);
        }
    }

    // Puts back what WriteInPlace replaced (for a later failure in the set).
    void Restore() noexcept {
        if (!Written_) return;
        Written_ = false;
        const int fd = InPlace_.Get();
        if (Readable_) WriteAll(fd, Old_, 0);
        if (::ftruncate(fd, static_cast<off_t>(OldSize_)) == 0) ::fsync(fd);
    }

    // Cuts a file written in place to the length of its new bytes, once the set stands.
    void FinishInPlace() {
        const int fd = InPlace_.Get();
        if (OldSize_ > Data_.size() &&
            (::ftruncate(fd, static_cast<off_t>(Data_.size())) != 0 || ::fsync(fd) != 0))
            ThrowWriteError(Path_, errno);
        if (!InPlace_.Close()) ThrowWriteError(Path_, errno);
    }

    // The file stays open (and locked) until the whole set has its place, so that no other run
    // takes it for a leftover in between and nothing stands between two renames.
    void Rename() {
        if (::rename(Temporary_.Name.c_str(), Target_.c_str()) != 0) ThrowCreateError(Path_, errno);
        Temporary_.Name.clear();
    }

    // Gives the old target a second name until the set stands. Renaming over a file whose last
    // name goes frees it within the rename, which on a journalling file system can take
    // milliseconds; with a second name the renames follow each other in microseconds, and the old
    // files are freed after the last one. Where no second name can be made, the rename frees it.
    void Hold() {
        struct stat info {};
        if (::stat(Target_.c_str(), &info) != 0 || info.st_uid != ::geteuid()) return;
        for (unsigned attempt = 0; attempt < 10; ++attempt) {
            std::string name = FreeTemporaryName(Target_, attempt + 100);
            if (::link(Target_.c_str(), name.c_str()) == 0) {
                Held_ = std::move(name);
                return;
            }
            if (errno != EEXIST) return;
        }
    }

    void Release() noexcept {
        if (!Held_.empty()) ::unlink(Held_.c_str());
        Held_.clear();
    }

    void CloseRenamed() {
        if (!Temporary_.File.Close()) ThrowWriteError(Path_, errno);
    }

  private:
    void OpenInPlace() {
        Way_ = TWay::InPlace;
        // Read access keeps the old bytes for a failure; a file we may only write is written all
        // the same.
        InPlace_ = TDescriptor(::open(Target_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
        Readable_ = InPlace_.Get() >= 0;
        if (!Readable_) InPlace_ = TDescriptor(::open(Target_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC));
        if (InPlace_.Get() < 0) ThrowCreateError(Path_, errno);
    }

    std::string Path_;
    std::span<const std::uint8_t> Data_;
    std::string Target_;
    TWay Way_ = TWay::Beside;
    TTemporaryFile Temporary_;
    std::string Held_; // the old target's second name while the set is put in place
    TDescriptor InPlace_;
    bool Readable_ = false;
    bool Written_ = false;
    std::uint64_t OldSize_ = 0;
    std::vector<std::uint8_t> Old_;
};

namespace {

// Exclusive locks on the folders of a set's outputs, taken in one order (by device and inode) so
// that runs writing the same outputs take turns and never wait on each other in a circle. The lock
// goes with the process, so a killed run leaves nothing that blocks the next one.
class TFolderLocks {
  public:
    explicit TFolderLocks(const std::vector<std::string>& folders) {
        for (const std::string& folder : folders) {
            TDescriptor handle(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            struct stat info {};
            // A folder we may not list is not locked; its outputs are written all the same.
            if (handle.Get() < 0 || ::fstat(handle.Get(), &info) != 0) continue;
            Folders_.push_back({info.st_dev, info.st_ino, std::move(handle), false});
        }
        std::sort(Folders_.begin(), Folders_.end(), [](const TFolder& a, const TFolder& b) {
            return a.Device != b.Device ? a.Device < b.Device : a.Inode < b.Inode;
        });
        Folders_.erase(std::unique(Folders_.begin(), Folders_.end(),
                                   [](const TFolder& a, const TFolder& b) {
                                       return a.Device == b.Device && a.Inode == b.Inode;
                                   }),
                       Folders_.end());
        for (TFolder& folder : Folders_)
            while (::flock(folder.Handle.Get(), LOCK_EX) != 0 && errno == EINTR) {
            }
    }

    // Notes that a name in folder changed, so that Flush makes it last.
    void Changed(const std::string& folder) {
        struct stat info {};
        if (::stat(folder.c_str(), &info) != 0) return;
        for (TFolder& entry : Folders_)
            if (entry.Device == info.st_dev && entry.Inode == info.st_ino) entry.Changed = true;
    }

    // A new name lasts a power cut only once its folder is flushed: once for each folder, after all
    // renames. Some file systems cannot flush a folder; the files are in place all the same.
    void Flush() {
        for (TFolder& folder : Folders_)
            if (folder.Changed) ::fsync(folder.Handle.Get());
    }

  private:
    struct TFolder {
        dev_t Device;
        ino_t Inode;
        TDescriptor Handle;
        bool Changed;
    };
    std::vector<TFolder> Folders_;
};

void RestoreAll(std::vector<std::unique_ptr<TPendingReplacement>>& pending) noexcept {
    for (auto& replacement : pending)
        if (replacement->Way() == TWay::InPlace) replacement->Restore();
}

void ReleaseAll(std::vector<std::unique_ptr<TPendingReplacement>>& pending) noexcept {
    for (auto& replacement : pending)
        if (replacement->Way() == TWay::Beside) replacement->Release();
}

struct TOutputView {
    const std::string& Path;
    std::span<const std::uint8_t> Data;
};

void ReplaceSet(std::span<const TOutputView> outputs, const TStreamOutput* stream) {
    // Everything that can fail for want of space, names or rights happens first, beside the targets.
    std::vector<std::unique_ptr<TPendingReplacement>> pending;
    pending.reserve(outputs.size());
    for (const TOutputView& output : outputs)
        pending.push_back(std::make_unique<TPendingReplacement>(output.Path, output.Data));
    for (auto& replacement : pending)
        replacement->Name();

    // Devices and pipes cannot be taken back, so they go before any file is touched.
    for (auto& replacement : pending)
        if (replacement->Way() == TWay::Stream) replacement->WriteStream();
    if (stream != nullptr && !WriteAll(stream->Fd, stream->Data)) ThrowWriteError(stream->Name, errno);

    std::vector<std::string> folders;
    for (auto& replacement : pending)
        if (replacement->Way() != TWay::Stream) folders.push_back(FolderOf(replacement->Target()));
    TFolderLocks locks(folders);

    // Files written in place can still fail midway; they put their old bytes back if anything
    // fails before the set stands.
    try {
        for (auto& replacement : pending)
            if (replacement->Way() == TWay::InPlace) replacement->WriteInPlace();
        // The renames follow each other with nothing between them, so that a kill finds the set
        // mixed for as short a time as the system allows.
        for (auto& replacement : pending)
            if (replacement->Way() == TWay::Beside) replacement->Hold();
        for (auto& replacement : pending)
            if (replacement->Way() == TWay::Beside) replacement->Rename();
    } catch (...) {
        RestoreAll(pending);
        throw;
    }
    for (auto& replacement : pending)
        if (replacement->Way() == TWay::Beside) {
            replacement->CloseRenamed();
            locks.Changed(FolderOf(replacement->Target()));
        }
    locks.Flush();
    ReleaseAll(pending);
    for (auto& replacement : pending)
        if (replacement->Way() == TWay::InPlace) replacement->FinishInPlace();
}

} // namespace

void ReplaceFileAtomically(const std::string& path, std::span<const std::uint8_t> data) {
    const TOutputView output{path, data};
    ReplaceSet({&output, 1}, nullptr);
}

void ReplaceFilesTogether(std::span<const TFileReplacement> files, const TStreamOutput* stream) {
    std::vector<TOutputView> outputs;
    outputs.reserve(files.size());
    for (const TFileReplacement& file : files)
        outputs.push_back({file.Path, file.Data});
    ReplaceSet(outputs, stream);
}
