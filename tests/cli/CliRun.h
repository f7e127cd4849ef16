#pragma once

#include "TempDir.h"

#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// What one run of the converter did.
struct TCliRun {
    int ExitCode = -1; // -1 when it did not end normally
    std::string Out;
    std::string Err;
};

// Runs tarnwick-cli with args as a separate process, standard input read from stdinPath (empty by
// default), and collects what it printed. The process's own files go wherever args say. stdoutPath,
// when given, receives standard output instead (e.g. "/dev/full"), and Out stays empty.
inline TCliRun RunCli(const std::vector<std::string>& args, const std::string& stdoutPath = "",
                      const std::string& stdinPath = "/dev/null") {
    TTempDir capture;
    const std::string outPath = stdoutPath.empty() ? capture.Path("stdout") : stdoutPath;
    const std::string errPath = capture.Path("stderr");

    std::vector<std::string> all = {TARNWICK_CLI_PATH};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : all)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, stdinPath.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    TCliRun run;
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        run.Err = "cannot start " + all[0];
        return run;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status)) run.ExitCode = WEXITSTATUS(status);
    if (stdoutPath.empty()) {
        const auto out = capture.Read(outPath);
        run.Out.assign(out.begin(), out.end());
    }
    const auto err = capture.Read(errPath);
    run.Err.assign(err.begin(), err.end());
    return run;
}
