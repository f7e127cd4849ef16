// Outputs that name one file in two spellings, sets of outputs on a full disk and in locked
// folders, and runs that write the same outputs at once.

#include "ChildProcess.h"
#include "Error.h"
#include "FileIO.h"
#include "TempDir.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::vector<std::uint8_t> Filled(std::size_t size, std::uint8_t value) {
    return std::vector<std::uint8_t>(size, value);
}

// Runs a test from inside its folder, so that relative names mean what they say, and goes back.
class TInFolder {
  public:
    explicit TInFolder(const std::string& folder) : Before_(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~TInFolder() { std::filesystem::current_path(Before_); }
    TInFolder(const TInFolder&) = delete;
    TInFolder& operator=(const TInFolder&) = delete;

  private:
    std::filesystem::path Before_;
};

struct TSpellingCase {
    const char* First; // "@" stands for the folder's absolute path
    const char* Second;
    bool Same;
};

void PrintTo(const TSpellingCase& c, std::ostream* out) {
    *out << c.First << " / " << c.Second;
}

class SameFileSpelling : public testing::TestWithParam<TSpellingCase> {};

// The folder holds e.bin (with a hard link h.bin and a link le), the folders a/b with a link lb to
// a/b, and dangling links: ln to n.bin (which does not exist), ln2 to ln, lsub to a/b/n.bin.
TEST_P(SameFileSpelling, SeesThroughTheSpelling) {
    TTempDir dir;
    const std::string root = std::filesystem::canonical(dir.Root()).string();
    TInFolder inside(root);
    dir.Write("e.bin", Filled(4, 1));
    ASSERT_EQ(::link("e.bin", "h.bin"), 0);
    ASSERT_EQ(::symlink("e.bin", "le"), 0);
    std::filesystem::create_directories("a/b");
    ASSERT_EQ(::symlink("a/b", "lb"), 0);
    ASSERT_EQ(::symlink("n.bin", "ln"), 0);
    ASSERT_EQ(::symlink("ln", "ln2"), 0);
    ASSERT_EQ(::symlink(("" + root + "/a/b/n.bin").c_str(), "lsub"), 0);

    const auto spelled = [&](std::string name) {
        if (const std::size_t at = name.find('@'); at != std::string::npos) name.replace(at, 1, root);
        return name;
    };
    const TSpellingCase& c = GetParam();
    EXPECT_EQ(SameFile(spelled(c.First), spelled(c.Second)), c.Same);
    EXPECT_EQ(SameFile(spelled(c.Second), spelled(c.First)), c.Same);
    // Asking changes nothing: no file is made.
    EXPECT_FALSE(std::filesystem::exists("n.bin"));
}

INSTANTIATE_TEST_SUITE_P(
    Spellings, SameFileSpelling,
    testing::Values(
        // Files that do not exist yet.
        TSpellingCase{"n.bin", "./n.bin", true}, TSpellingCase{"n.bin", "@/n.bin", true},
        TSpellingCase{"./n.bin", "@/./n.bin", true}, TSpellingCase{"a/../n.bin", "n.bin", true},
        TSpellingCase{"a/b/../../n.bin", "@/n.bin", true}, TSpellingCase{"n.bin", ".//n.bin", true},
        // ".." after a link to a folder leaves the folder the link names, as the system does.
        TSpellingCase{"lb/../n.bin", "a/n.bin", true}, TSpellingCase{"lb/../n.bin", "n.bin", false},
        TSpellingCase{"lb/n.bin", "a/b/n.bin", true},
        // Dangling links create the file they name.
        TSpellingCase{"ln", "n.bin", true}, TSpellingCase{"ln", "@/n.bin", true},
        TSpellingCase{"ln2", "./n.bin", true}, TSpellingCase{"ln2", "ln", true},
        TSpellingCase{"lsub", "lb/n.bin", true}, TSpellingCase{"lsub", "n.bin", false},
        // Files that exist.
        TSpellingCase{"e.bin", "./e.bin", true}, TSpellingCase{"e.bin", "@/e.bin", true},
        TSpellingCase{"h.bin", "e.bin", true}, TSpellingCase{"le", "@/h.bin", true},
        TSpellingCase{"a/../e.bin", "e.bin", true},
        // Different files.
        TSpellingCase{"n.bin", "m.bin", false}, TSpellingCase{"n.bin", "a/n.bin", false},
        TSpellingCase{"e.bin", "n.bin", false}, TSpellingCase{"ln", "e.bin", false},
        TSpellingCase{"n.bin", "N.bin", false},
        // A device may be named twice.
        TSpellingCase{"/dev/null", "/dev/null", false}));

// A small file system of its own, unmounted at the end; skips the test where none can be mounted.
class TSmallDisk {
  public:
    TSmallDisk(const TTempDir& dir, const char* size) : Path_(dir.Path("disk")) {
        std::filesystem::create_directory(Path_);
        const std::string options = std::string("size=") + size + ",mode=0777";
        Mounted_ = ::mount("tmpfs", Path_.c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~TSmallDisk() {
        if (Mounted_) ::umount2(Path_.c_str(), MNT_DETACH);
    }
    TSmallDisk(const TSmallDisk&) = delete;
    TSmallDisk& operator=(const TSmallDisk&) = delete;
    bool Mounted() const { return Mounted_; }
    std::string Path(const std::string& name) const { return Path_ + "/" + name; }

    // Takes up all space that is left.
    void Fill() const {
        const int fd = ::open(Path("filler").c_str(), O_WRONLY | O_CREAT, 0644);
        const std::vector<std::uint8_t> block(4096, 0xEE);
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        ::close(fd);
    }

  private:
    std::string Path_;
    bool Mounted_ = false;
};

// Files of the ordinary user "nobody" in a folder that the user may not write to, so that no
// temporary file can be made beside them.
void LockFolderFor(const std::string& folder, const std::vector<std::string>& files) {
    for (const std::string& file : files) {
        ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
        ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
    }
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    ASSERT_EQ(::chmod(std::filesystem::path(folder).parent_path().c_str(), 0755), 0);
}

std::string ReplaceAsUser(const std::vector<TFileReplacement>& files) {
    return RunInChild([&] {
        if (!DropRootPrivileges()) return std::string("cannot drop root");
        try {
            ReplaceFilesTogether(files);
            return std::string("written");
        } catch (const TError& error) {
            return std::string(error.what()) + "|" + std::strerror(error.SystemError());
        }
    });
}

TEST(ReplaceInPlace, OnAFullDiskKeepsTheOldBytesOfEveryFile) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a small disk and to act as another user";
    TTempDir dir;
    TSmallDisk disk(dir, "256k");
    if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a small file system here: " << std::strerror(errno);
    // The first file already holds as many bytes as it gets, the second grows and finds no room.
    const std::string same = dir.Write("disk/same.bin", Filled(65536, 1));
    const std::string grows = dir.Write("disk/grows.bin", Filled(300, 2));
    disk.Fill();
    LockFolderFor(dir.Path("disk"), {same, grows});

    EXPECT_EQ(ReplaceAsUser({{same, Filled(65536, 9)}, {grows, Filled(65536, 9)}}),
              std::string("Stream write error|") + std::strerror(ENOSPC));
    EXPECT_EQ(dir.Read(same), Filled(65536, 1));
    EXPECT_EQ(dir.Read(grows), Filled(300, 2));

    // What fits is written, and a shorter file is cut to its new length.
    EXPECT_EQ(ReplaceAsUser({{same, Filled(1000, 7)}}), "written");
    EXPECT_EQ(dir.Read(same), Filled(1000, 7));
    ::chmod(dir.Path("disk").c_str(), 0755);
}

TEST(ReplaceInPlace, ADeviceThatFailsComesBeforeTheFileWrittenInPlace) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    TTempDir dir;
    std::filesystem::create_directory(dir.Path("locked"));
    const std::string file = dir.Write("locked/o.vram", Filled(3, 1));
    LockFolderFor(dir.Path("locked"), {file});
    EXPECT_EQ(ReplaceAsUser({{file, Filled(65536, 9)}, {"/dev/full", Filled(512, 9)}}),
              std::string("Stream write error|") + std::strerror(ENOSPC));
    EXPECT_EQ(dir.Read(file), Filled(3, 1));
    ::chmod(dir.Path("locked").c_str(), 0755);
}

TEST(ReplaceFilesTogether, OnAFullDiskBesideKeepsEveryOldFile) {
    TTempDir dir;
    TSmallDisk disk(dir, "128k");
    if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a small file system here: " << std::strerror(errno);
    const std::string a = dir.Write("disk/a.bin", Filled(100, 1));
    const std::string b = dir.Write("disk/b.bin", Filled(100, 2));
    disk.Fill();
    EXPECT_THROW(ReplaceFilesTogether({{{a, Filled(65536, 9)}, {b, Filled(65536, 9)}}}), TError);
    EXPECT_EQ(dir.Read(a), Filled(100, 1));
    EXPECT_EQ(dir.Read(b), Filled(100, 2));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path("disk")), {}), 3);
}

TEST(ReplaceFilesTogether, RunsWritingTheSameOutputsAtOnceEachLeaveAWholeSet) {
    TTempDir dir;
    std::filesystem::create_directory(dir.Path("other"));
    // Two folders, named in a different order by every other writer, so that locks taken in the
    // order given would wait on each other.
    const std::vector<std::string> names = {dir.Path("a.bin"), dir.Path("other/b.bin"), dir.Path("c.bin"),
                                            dir.Path("other/d.bin")};
    constexpr int Writers = 12;
    for (int round = 0; round < 4; ++round) {
        std::vector<pid_t> children;
        for (int writer = 0; writer < Writers; ++writer) {
            const pid_t pid = ::fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                std::vector<TFileReplacement> files;
                for (const std::string& name : names)
                    files.push_back({name, Filled(20000 + 1000 * static_cast<std::size_t>(writer),
                                                  static_cast<std::uint8_t>(writer))});
                if (writer % 2 == 1) std::reverse(files.begin(), files.end());
                try {
                    ReplaceFilesTogether(files);
                } catch (const TError&) {
                    ::_exit(1);
                }
                ::_exit(0);
            }
            children.push_back(pid);
        }
        for (pid_t child : children) {
            int status = 0;
            ::waitpid(child, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        const std::vector<std::uint8_t> first = dir.Read(names[0]);
        ASSERT_FALSE(first.empty());
        for (const std::string& name : names)
            EXPECT_EQ(dir.Read(name), first) << "round " << round << ": " << name;
        EXPECT_EQ(dir.Names(), (std::vector<std::string>{"a.bin", "c.bin", "other"}));
    }
}

} // namespace
