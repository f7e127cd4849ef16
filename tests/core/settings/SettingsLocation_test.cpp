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
std::string ChooseAsUser(const TPlaces& places, bool programFolderWritable, const std::string& perUser) {
    ::chmod(places.Program.Root().c_str(), programFolderWritable ? 0777 : 0555);
    ::chmod(places.User.Root().c_str(), 0777);
    return RunInChild([&] {
        if (!DropRootPrivileges()) return std::string("(cannot drop root)");
        return ChooseSettingsFile(places.Beside(), perUser);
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
        if (c.There == TThere::Folder) ASSERT_EQ(::mkdir(places.Beside().c_str(), 0755), 0);
        const std::string chosen = ChooseAsUser(places, c.Writable, places.PerUser());
        ::chmod(places.Program.Root().c_str(), 0755);
        EXPECT_EQ(chosen, c.Beside ? places.Beside() : places.PerUser()) << c.Name;
        mode_t mode = 0;
        EXPECT_EQ(IsFolder(places.User.Path("config/tarnwick"), mode), !c.Beside) << c.Name;
        if (!c.Beside) EXPECT_EQ(mode, 0700u) << c.Name;
    }
}

TEST(ChooseSettingsFile, WithoutAUserFileStaysBesideTheProgram) {
    TPlaces places;
    EXPECT_EQ(ChooseAsUser(places, false, ""), places.Beside());
    ::chmod(places.Program.Root().c_str(), 0755);
}

} // namespace
