#include "ChildProcess.h"
#include "Error.h"
#include "FileIO.h"
#include "TempDir.h"
#include "UMode7Data.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const std::vector<std::uint8_t> OldBytes = {'o', 'l', 'd'};

std::vector<std::uint8_t> NewBytes(std::size_t size = 65536) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 11 + 5);
    return bytes;
}

// The message of the error a write throws, or "" when it succeeds.
std::string WriteError(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    try {
        ReplaceFileAtomically(path, bytes);
        return "";
    } catch (const TError& error) {
        return error.what();
    }
}

std::string CreateError(const std::string& path, const char* reason) {
    return "Cannot create file \"" + path + "\". " + reason;
}

mode_t ModeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode;
}

TEST(ReplaceFileAtomically, CreatesANewFileWithTheUsualPermissions) {
    TTempDir dir;
    const std::string path = dir.Path("new.bin");
    mode_t mask = ::umask(022);
    EXPECT_EQ(WriteError(path, NewBytes()), "");
    ::umask(mask);
    EXPECT_EQ(dir.Read(path), NewBytes());
    EXPECT_EQ(ModeOf(path) & 07777, 0644u);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"new.bin"});
}

TEST(ReplaceFileAtomically, KeepsTheReplacedFilesPermissions) {
    TTempDir dir;
    const std::string path = dir.Write("kept.bin", OldBytes);
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    EXPECT_EQ(WriteError(path, NewBytes()), "");
    EXPECT_EQ(dir.Read(path), NewBytes());
    EXPECT_EQ(ModeOf(path) & 07777, 0640u);
}

TEST(ReplaceFileAtomically, ThroughALinkReplacesTheLinkedFileAndKeepsTheLink) {
    TTempDir dir;
    std::filesystem::create_directory(dir.Path("real"));
    const std::string real = dir.Write("real/data.bin", OldBytes);
    const std::string link = dir.Path("link.bin");
    ASSERT_EQ(::symlink("real/data.bin", link.c_str()), 0);

    EXPECT_EQ(WriteError(link, NewBytes()), "");
    EXPECT_TRUE(S_ISLNK(ModeOf(link)));
    EXPECT_EQ(dir.Read(real), NewBytes());
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"link.bin", "real"}));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path("real")), {}), 1);
}

TEST(ReplaceFileAtomically, ThroughADanglingLinkCreatesTheFileItNames) {
    TTempDir dir;
    const std::string link = dir.Path("link.bin");
    ASSERT_EQ(::symlink("made.bin", link.c_str()), 0);
    EXPECT_EQ(WriteError(link, NewBytes()), "");
    EXPECT_TRUE(S_ISLNK(ModeOf(link)));
    EXPECT_EQ(dir.Read("made.bin"), NewBytes());
}

TEST(ReplaceFileAtomically, ALinkLoopIsReportedNotFollowedForever) {
    TTempDir dir;
    const std::string a = dir.Path("a"), b = dir.Path("b");
    ASSERT_EQ(::symlink("b", a.c_str()), 0);
    ASSERT_EQ(::symlink("a", b.c_str()), 0);
    EXPECT_EQ(WriteError(a, NewBytes()), CreateError(a, std::strerror(ELOOP)));
    EXPECT_TRUE(S_ISLNK(ModeOf(a)));
    EXPECT_TRUE(S_ISLNK(ModeOf(b)));
}

TEST(ReplaceFileAtomically, AFolderAsTargetIsACreateErrorAndStaysAFolder) {
    TTempDir dir;
    const std::string folder = dir.Path("folder");
    std::filesystem::create_directory(folder);
    dir.Write("folder/inside", OldBytes);
    EXPECT_EQ(WriteError(folder, NewBytes()), CreateError(folder, "Is a directory"));
    EXPECT_EQ(dir.Read("folder/inside"), OldBytes);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"folder"});
}

TEST(ReplaceFileAtomically, AMissingFolderIsACreateError) {
    TTempDir dir;
    const std::string path = dir.Path("no/such/file.bin");
    EXPECT_EQ(WriteError(path, NewBytes()), CreateError(path, "No such file or directory"));
}

TEST(ReplaceFileAtomically, ALongNameStillFindsRoomForItsTemporaryFile) {
    TTempDir dir;
    const std::string name(250, 'n');
    EXPECT_EQ(WriteError(dir.Path(name), NewBytes()), "");
    EXPECT_EQ(dir.Names(), std::vector<std::string>{name});
}

TEST(ReplaceFileAtomically, APipeTargetGetsTheBytesAndStaysAPipe) {
    // Devices and pipes (/dev/null, /dev/stdout) are written into, never renamed over.
    TTempDir dir;
    const std::string fifo = dir.Path("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Our end is open before the write, so the write neither blocks nor waits for a reader;
    // the bytes fit in the pipe's buffer.
    int readEnd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(readEnd, 0);
    EXPECT_EQ(WriteError(fifo, NewBytes(4096)), "");
    std::vector<std::uint8_t> received(8192);
    ssize_t n = ::read(readEnd, received.data(), received.size());
    ::close(readEnd);
    received.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    EXPECT_EQ(received, NewBytes(4096));
    EXPECT_TRUE(S_ISFIFO(ModeOf(fifo)));
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"pipe"});
}

TEST(ReplaceFileAtomically, AShortWriteIsAStreamWriteErrorAndKeepsTheOldFile) {
    // A file size limit makes the system accept only part of the bytes, as a full disk does.
    TTempDir dir;
    const std::string path = dir.Write("target.bin", OldBytes);
    std::string result = RunInChild([&] {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{1000, 1000};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("cannot limit the file size");
        return WriteError(path, NewBytes());
    });
    EXPECT_EQ(result, "Stream write error");
    EXPECT_EQ(dir.Read(path), OldBytes);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"target.bin"});
}

TEST(ReplaceFileAtomically, AFullDiskIsAStreamWriteErrorAndKeepsTheOldFile) {
    TTempDir dir;
    const std::string disk = dir.Path("disk");
    std::filesystem::create_directory(disk);
    if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=16k") != 0)
        GTEST_SKIP() << "cannot mount a small file system here: " << std::strerror(errno);
    struct TUnmount {
        std::string Path;
        ~TUnmount() { ::umount2(Path.c_str(), MNT_DETACH); }
    } unmount{disk};
    const std::string path = dir.Write("disk/target.bin", OldBytes);
    const std::string result = WriteError(path, NewBytes());
    EXPECT_EQ(result, "Stream write error");
    EXPECT_EQ(dir.Read(path), OldBytes);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(disk), {}), 1);
}

// Writes as an ordinary user, in a child that has given up root where the tests run as root.
std::string WriteErrorAsUser(const std::string& path) {
    return RunInChild([&] {
        return DropRootPrivileges() ? WriteError(path, NewBytes()) : std::string("cannot drop root");
    });
}

ino_t InodeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_ino;
}

// A folder the user may not write to: no temporary file can be made beside the target.
struct TLockedFolderCase {
    const char* Name;
    bool TargetExists;
    mode_t TargetMode;
    bool Written; // otherwise a create error "Permission denied"
};

class ReplaceInLockedFolder : public ::testing::TestWithParam<TLockedFolderCase> {};

TEST_P(ReplaceInLockedFolder, WritesAWritableFileInPlaceAndRefusesEverythingElse) {
    const TLockedFolderCase& c = GetParam();
    TTempDir dir;
    const std::string folder = dir.Path("locked");
    std::filesystem::create_directory(folder);
    const std::string path = folder + "/target.bin";
    ino_t inode = 0;
    if (c.TargetExists) {
        dir.Write("locked/target.bin", OldBytes);
        ASSERT_EQ(::chmod(path.c_str(), c.TargetMode), 0);
        inode = InodeOf(path);
    }
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    ASSERT_EQ(::chmod(dir.Root().c_str(), 0755), 0);

    const std::string result = WriteErrorAsUser(path);
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    EXPECT_EQ(result, c.Written ? "" : CreateError(path, "Permission denied"));
    if (c.TargetExists) {
        EXPECT_EQ(dir.Read(path), c.Written ? NewBytes() : OldBytes);
        EXPECT_EQ(InodeOf(path), inode); // the same file, never a new one
        EXPECT_EQ(ModeOf(path) & 07777, c.TargetMode);
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), c.TargetExists ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(ReplaceFileAtomically, ReplaceInLockedFolder,
                         ::testing::Values(TLockedFolderCase{"WritableFile", true, 0666, true},
                                           TLockedFolderCase{"WriteProtectedFile", true, 0444, false},
                                           TLockedFolderCase{"NoFileYet", false, 0, false}),
                         [](const ::testing::TestParamInfo<TLockedFolderCase>& info) {
                             return std::string(info.param.Name);
                         });

TEST(ReplaceFileAtomically, AShortWriteInPlaceIsAStreamWriteErrorWithPathAndCause) {
    TTempDir dir;
    const std::string folder = dir.Path("locked");
    std::filesystem::create_directory(folder);
    const std::string path = dir.Write("locked/target.bin", OldBytes);
    ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    ASSERT_EQ(::chmod(dir.Root().c_str(), 0755), 0);
    const std::string result = RunInChild([&] {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{1000, 1000};
        if (!DropRootPrivileges() || ::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return std::string("cannot set up");
        try {
            ReplaceFileAtomically(path, NewBytes());
            return std::string("written");
        } catch (const TError& error) {
            return std::string(error.what()) + "|" + error.Path() + "|" + std::strerror(error.SystemError());
        }
    });
    ::chmod(folder.c_str(), 0755);
    EXPECT_EQ(result, "Stream write error|" + path + "|" + std::strerror(EFBIG));
    // The old bytes that the new ones had covered are put back.
    EXPECT_EQ(dir.Read(path), OldBytes);
}

TEST(ReplaceFileAtomically, ASaveKilledMidwayLeavesTheOldFileAndNoTemporaryFile) {
    TTempDir dir;
    const std::string path = dir.Write("target.bin", OldBytes);
    // Past the file size limit the system ends the process, as a crash would, halfway through.
    const std::string result = RunInChild([&] {
        rlimit limit{1000, 1000};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("cannot limit the file size");
        return WriteError(path, NewBytes());
    });
    EXPECT_EQ(result, "(child failed)");
    EXPECT_EQ(dir.Read(path), OldBytes);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"target.bin"});
}

TEST(ReplaceFileAtomically, RemovesLeftoverTemporaryFilesOfTheSameTargetOnly) {
    TTempDir dir;
    const std::string path = dir.Write("target.bin", OldBytes);
    struct TLeftover {
        const char* Name;
        bool Removed;
    } const leftovers[] = {
        {".target.bin.tarnwick-part.Ab12Cd", true},
        {".target.bin.tarnwick-part.Ab12C", false},
        {".target.bin.tarnwick-part.Ab12C-", false},
        {".other.bin.tarnwick-part.Ab12Cd", false},
        {"target.bin.tarnwick-part.Ab12Cd", false},
        // Names a user may well give a file of their own.
        {".target.bin.backup", false},
        {".target.bin.Ab12Cd", false},
        {".target.bin.tmp", false},
    };
    for (const TLeftover& leftover : leftovers)
        dir.Write(leftover.Name, OldBytes);
    // A second name that a killed run gave the old target goes; one of another file stays.
    const std::string second = dir.Path(".target.bin.tarnwick-part.Hh11Hh");
    ASSERT_EQ(::link(path.c_str(), second.c_str()), 0);
    const std::string other = dir.Write("other.bin", OldBytes);
    const std::string otherSecond = dir.Path(".target.bin.tarnwick-part.Oo22Oo");
    ASSERT_EQ(::link(other.c_str(), otherSecond.c_str()), 0);
    EXPECT_EQ(WriteError(path, NewBytes()), "");
    EXPECT_FALSE(std::filesystem::exists(second));
    EXPECT_TRUE(std::filesystem::exists(otherSecond));
    EXPECT_EQ(dir.Read(other), OldBytes);
    EXPECT_EQ(dir.Read(path), NewBytes());
    for (const TLeftover& leftover : leftovers)
        EXPECT_EQ(std::filesystem::exists(dir.Path(leftover.Name)), !leftover.Removed) << leftover.Name;
}

TEST(ReplaceFileAtomically, KeepsATemporaryFileThatALiveWriterHolds) {
    TTempDir dir;
    const std::string path = dir.Write("target.bin", OldBytes);
    const std::string held = dir.Write(".target.bin.tarnwick-part.Zz99Zz", OldBytes);
    const int fd = ::open(held.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_SH), 0);
    EXPECT_EQ(WriteError(path, NewBytes()), "");
    EXPECT_TRUE(std::filesystem::exists(held));
    ::close(fd);
    EXPECT_EQ(WriteError(path, NewBytes(10)), "");
    EXPECT_FALSE(std::filesystem::exists(held));
}

TEST(ReplaceFilesTogether, PutsEveryFileInPlace) {
    TTempDir dir;
    const std::string kept = dir.Write("a.bin", OldBytes);
    const TFileReplacement files[] = {{kept, NewBytes(100)}, {dir.Path("b.bin"), NewBytes(200)}};
    ReplaceFilesTogether(files);
    EXPECT_EQ(dir.Read("a.bin"), NewBytes(100));
    EXPECT_EQ(dir.Read("b.bin"), NewBytes(200));
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"a.bin", "b.bin"}));
}

TEST(ReplaceFilesTogether, AFailedWriteInPlaceComesBeforeAnyRename) {
    TTempDir dir;
    const std::string first = dir.Write("first.bin", OldBytes);
    const TFileReplacement files[] = {{first, NewBytes(100)}, {"/dev/full", NewBytes(100)}};
    EXPECT_THROW(ReplaceFilesTogether(files), TError);
    EXPECT_EQ(dir.Read(first), OldBytes);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"first.bin"});
}

TEST(ReplaceFilesTogether, OneFailureLeavesEveryTargetAsItWas) {
    TTempDir dir;
    const std::string first = dir.Write("first.bin", OldBytes);
    std::filesystem::create_directory(dir.Path("folder"));
    const std::string last = dir.Write("last.bin", OldBytes);
    const TFileReplacement files[] = {{first, NewBytes(100)},
                                      {dir.Path("new.bin"), NewBytes(100)},
                                      {dir.Path("folder"), NewBytes(100)},
                                      {last, NewBytes(100)}};
    EXPECT_THROW(ReplaceFilesTogether(files), TError);
    EXPECT_EQ(dir.Read(first), OldBytes);
    EXPECT_EQ(dir.Read(last), OldBytes);
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"first.bin", "folder", "last.bin"}));
}

TEST(ReplaceFileAtomically, AWriteProtectedFileIsACreateErrorEvenInAnOpenFolder) {
    TTempDir dir;
    const std::string path = dir.Write("target.bin", OldBytes);
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    ASSERT_EQ(::chmod(dir.Root().c_str(), 0777), 0);

    EXPECT_EQ(WriteErrorAsUser(path), CreateError(path, "Permission denied"));
    EXPECT_EQ(dir.Read(path), OldBytes);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"target.bin"});
}

TEST(DataFileWrite, AFailedWriteReachesTheCallerAsAnError) {
    TTempDir dir;
    TMode7Data data;
    const std::string path = dir.Path("missing/out.bin");
    EXPECT_THROW(data.WriteVRAMFile(path), TError);
    EXPECT_THROW(data.WriteTilemapFile(path), TError);
    EXPECT_THROW(data.WritePaletteFile(path), TError);
}

} // namespace
