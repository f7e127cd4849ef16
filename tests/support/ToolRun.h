#pragma once

#include "TempDir.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <vector>

// What one run of an outside tool (an assembler, a linker, the C compiler) did.
struct TToolRun {
    int ExitCode = -1;  // -1 when it did not start or did not end normally
    std::string Output; // standard output and standard error together
};

// Whether a program of that name is on the PATH.
inline bool ToolOnPath(std::string_view name) {
    const char* path = std::getenv("PATH");
    if (!path) return false;
    std::stringstream folders(path);
    for (std::string folder; std::getline(folders, folder, ':');) {
        const std::filesystem::path candidate = std::filesystem::path(folder) / name;
        if (::access(candidate.c_str(), X_OK) == 0) return true;
    }
    return false;
}

// Runs args[0] (found on the PATH when it names no folder) with the remaining arguments, standard
// input from inPath, standard output to outPath and standard error to errPath (the same file when
// they are equal), and waits for it. Returns the exit code, -1 when it did not start or did not end
// normally.
inline int SpawnAndWait(std::vector<std::string> args, const std::string& outPath, const std::string& errPath,
                        const std::string& inPath = "/dev/null") {
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, inPath.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (errPath == outPath)
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    else
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs an outside tool and collects what it printed.
inline TToolRun RunTool(const std::vector<std::string>& args) {
    TTempDir capture;
    const std::string outPath = capture.Path("output");
    TToolRun run;
    run.ExitCode = SpawnAndWait(args, outPath, outPath);
    if (!std::filesystem::exists(outPath)) {
        run.Output = "cannot start " + args.at(0);
        return run;
    }
    const auto output = capture.Read(outPath);
    run.Output.assign(output.begin(), output.end());
    return run;
}
