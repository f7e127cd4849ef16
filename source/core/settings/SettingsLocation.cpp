#include "SettingsLocation.h"

#include <climits>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Creates the folder and the ones above it that are missing. A failure is not reported here: the
// save at shutdown says what went wrong, with the file's name.
void CreateFolders(const std::string& folder) {
    if (folder.empty() || folder == "/" || folder == ".") return;
    struct stat info {};
    if (::stat(folder.c_str(), &info) == 0) return;
    CreateFolders(FolderOf(folder));
    ::mkdir(folder.c_str(), 0700);
}

std::string WithoutTrailingSlashes(std::string path) {
    while (!path.empty() && path.back() == '/')
        path.pop_back();
    return path;
}

// The path with every link resolved; empty when it does not exist.
std::string Resolved(const std::string& path) {
    if (path.empty()) return {};
    char buffer[PATH_MAX];
    if (::realpath(path.c_str(), buffer) == nullptr) return {};
    return buffer;
}

} // namespace

std::string UserSettingsFile(const char* configHome, const std::string& home) {
    std::string base;
    if (configHome != nullptr && configHome[0] == '/')
        base = WithoutTrailingSlashes(configHome);
    else if (!home.empty() && home.front() == '/')
        base = WithoutTrailingSlashes(home) + "/.config";
    else
        return {};
    return base + "/tarnwick/tarnwick.ini";
}

std::string UserSettingsFile() {
    std::string home;
    if (const char* variable = std::getenv("HOME"); variable != nullptr && variable[0] != '\0') {
        home = variable;
    } else if (const passwd* user = ::getpwuid(::getuid()); user != nullptr && user->pw_dir != nullptr) {
        home = user->pw_dir;
    }
    return UserSettingsFile(std::getenv("XDG_CONFIG_HOME"), home);
}

bool RunsFromInstalledFolder(const std::string& programPath, const std::string& installedBinDir) {
    const std::string folder = Resolved(FolderOf(programPath));
    return !folder.empty() && folder == Resolved(installedBinDir);
}

std::string ChooseSettingsFile(const std::string& besideProgram, const std::string& perUser, bool installed) {
    if (perUser.empty()) return besideProgram;
    if (!installed) {
        struct stat info {};
        if (::lstat(besideProgram.c_str(), &info) == 0) return besideProgram;
        if (::access(FolderOf(besideProgram).c_str(), W_OK | X_OK) == 0) return besideProgram;
    }
    CreateFolders(FolderOf(perUser));
    return perUser;
}
