#include "ChildProcess.h"
#include "SettingsLocation.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(UserSettingsFile, FollowsTheConfigurationFolderOrFallsBackToHome) {
    struct TCase {
        const char* ConfigHome; // nullptr: unset
        const char* Home;
        const char* Expected;
    };
    const TCase cases[] = {
        {"/cfg", "/home/u", "/cfg/tarnwick/tarnwick.ini"},
        {"/cfg/", "/home/u", "/cfg/tarnwick/tarnwick.ini"},
        {nullptr, "/home/u", "/home/u/.config/tarnwick/tarnwick.ini"},
        {"", "/home/u/", "/home/u/.config/tarnwick/tarnwick.ini"},
        // A relative value is to be ignored, not taken from the working folder.
        {"cfg", "/home/u", "/home/u/.config/tarnwick/tarnwick.ini"},
        {nullptr, "/", "/.config/tarnwick/tarnwick.ini"},
        {"/", "/home/u", "/tarnwick/tarnwick.ini"},
        {nullptr, "", ""},
        {"cfg", "home", ""},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(UserSettingsFile(c.ConfigHome, c.Home), c.Expected)
            << (c.ConfigHome ? c.ConfigHome : "(unset)") << " / " << c.Home;
}

// The program's folder and the user's, as a user who may or may not write to the program's folder.
struct TPlaces {
    TTempDir Program;
    TTempDir User;
    std::string Beside() const { return Program.Path("tarnwick.ini"); }
    std::string PerUser() const { return User.Path("config/tarnwick/tarnwick.ini"); }
};

// Chooses as an ordinary user: as root, permissions would not apply, so the choice runs as "nobody"
// in a child process, with both folders opened up for it to look into and the user's folder its own.
std::string ChooseAsUser(const TPlaces& places, bool programFolderWritable, const std::string& perUser,
                         bool installed = false) {
    ::chmod(places.Program.Root().c_str(), programFolderWritable ? 0777 : 0555);
    ::chmod(places.User.Root().c_str(), 0777);
    return RunInChild([&] {
        if (!DropRootPrivileges()) return std::string("(cannot drop root)");
        return ChooseSettingsFile(places.Beside(), perUser, installed);
    });
}

bool IsFolder(const std::string& path, mode_t& mode) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    mode = info.st_mode & 07777;
    return true;
}

TEST(ChooseSettingsFile, BesideTheProgramWhenWritableOrAlreadyThere) {
    enum class TThere { Nothing, File, Folder };
    struct TCase {
        const char* Name;
        bool Writable;
        TThere There;
        bool Beside;
    };
    const TCase cases[] = {
        {"writable folder", true, TThere::Nothing, true},
        {"writable folder with a file", true, TThere::File, true},
        {"read-only folder with a file", false, TThere::File, true},
        // Whatever stands there is the settings file, so that loading it reports what is wrong.
        {"read-only folder with a folder in the file's place", false, TThere::Folder, true},
        {"read-only folder", false, TThere::Nothing, false},
    };
    for (const TCase& c : cases) {
        TPlaces places;
        if (c.There == TThere::File) places.Program.Write("tarnwick.ini", {'[', 'a', ']'});
        if (c.There == TThere::Folder) {
            ASSERT_EQ(::mkdir(places.Beside().c_str(), 0755), 0);
        }
        const std::string chosen = ChooseAsUser(places, c.Writable, places.PerUser());
        ::chmod(places.Program.Root().c_str(), 0755);
        EXPECT_EQ(chosen, c.Beside ? places.Beside() : places.PerUser()) << c.Name;
        mode_t mode = 0;
        EXPECT_EQ(IsFolder(places.User.Path("config/tarnwick"), mode), !c.Beside) << c.Name;
        if (!c.Beside) {
            EXPECT_EQ(mode, 0700u) << c.Name;
        }
    }
}

TEST(ChooseSettingsFile, WithoutAUserFileStaysBesideTheProgram) {
    for (const bool installed : {false, true}) {
        TPlaces places;
        EXPECT_EQ(ChooseAsUser(places, false, "", installed), places.Beside()) << installed;
        ::chmod(places.Program.Root().c_str(), 0755);
    }
}

// An installed program never writes beside itself, not even as root or into a folder the user owns
// (cmake --install to ~/.local), and a file left there by an earlier version is not read either.
TEST(ChooseSettingsFile, InstalledAlwaysPerUser) {
    struct TCase {
        const char* Name;
        bool AsRoot;
        bool Writable;
        bool FileBeside;
    };
    const TCase cases[] = {
        {"root in /usr/bin", true, true, false},
        {"root with a file beside", true, true, true},
        {"user's own prefix", false, true, false},
        {"read-only folder with a file beside", false, false, true},
    };
    for (const TCase& c : cases) {
        TPlaces places;
        if (c.FileBeside) places.Program.Write("tarnwick.ini", {'[', 'a', ']'});
        const std::string chosen = c.AsRoot ? ChooseSettingsFile(places.Beside(), places.PerUser(), true)
                                            : ChooseAsUser(places, c.Writable, places.PerUser(), true);
        ::chmod(places.Program.Root().c_str(), 0755);
        EXPECT_EQ(chosen, places.PerUser()) << c.Name;
        mode_t mode = 0;
        EXPECT_TRUE(IsFolder(places.User.Path("config/tarnwick"), mode)) << c.Name;
    }
}

TEST(RunsFromInstalledFolder, ComparesResolvedFolders) {
    TTempDir root;
    ASSERT_EQ(::mkdir(root.Path("usr").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(root.Path("usr/bin").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(root.Path("build").c_str(), 0755), 0);
    // A merged /usr: bin is a link to usr/bin.
    ASSERT_EQ(::symlink("usr/bin", root.Path("bin").c_str()), 0);
    struct TCase {
        std::string Program;
        std::string BinDir;
        bool Installed;
    };
    const TCase cases[] = {
        {root.Path("usr/bin/tarnwick"), root.Path("usr/bin"), true},
        {root.Path("usr/bin/tarnwick"), root.Path("usr/bin/"), true},
        {root.Path("bin/tarnwick"), root.Path("usr/bin"), true},
        {root.Path("usr/bin/tarnwick"), root.Path("bin"), true},
        {root.Path("usr/bin/../bin/tarnwick"), root.Path("usr/bin"), true},
        {root.Path("build/tarnwick"), root.Path("usr/bin"), false},
        {root.Path("usr/tarnwick"), root.Path("usr/bin"), false},
        // A prefix that was never installed to matches nothing, not even a missing program folder.
        {root.Path("missing/tarnwick"), root.Path("missing"), false},
        {root.Path("usr/bin/tarnwick"), "", false},
        {"", root.Path("usr/bin"), false},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(RunsFromInstalledFolder(c.Program, c.BinDir), c.Installed)
            << c.Program << " in " << c.BinDir;
}

} // namespace
