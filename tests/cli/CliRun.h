#pragma once

#include "TempDir.h"
#include "ToolRun.h"

#include <filesystem>
#include <string>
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
    TCliRun run;
    run.ExitCode = SpawnAndWait(all, outPath, errPath, stdinPath);
    if (!std::filesystem::exists(errPath)) {
        run.Err = "cannot start " + all[0];
        return run;
    }
    if (stdoutPath.empty()) {
        const auto out = capture.Read(outPath);
        run.Out.assign(out.begin(), out.end());
    }
    const auto err = capture.Read(errPath);
    run.Err.assign(err.begin(), err.end());
    return run;
}
