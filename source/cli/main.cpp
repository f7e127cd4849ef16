#include "CliMessages.h"
#include "CliOptions.h"
#include "Commands.h"
#include "Completion.h"
#include "Error.h"
#include "FileIO.h"
#include "PngReader.h"
#include "VersionText.h"

#include <cerrno>
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The commands, in the order the help lists them.
const TCommand* const CommandTable[] = {&ConvertCommand, &RenderCommand, &PreviewCommand, &FitCommand,
                                        &RomCommand};

constexpr int ExitDone = 0;
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;

void PrintUsage(std::FILE* out) {
    std::fputs("Usage:\n", out);
    for (const TCommand* command : CommandTable)
        PrintSynopsis(out, *command, "  ");
    std::fputs("  tarnwick-cli [COMMAND] --help\n", out);
    std::fputs("  tarnwick-cli --version\n", out);
}

static_assert(MaxPngDecodeBytes == std::uint64_t{512} << 20, "the help names the PNG decoding limit");

void PrintHelp() {
    PrintReflowed(stdout,
                  "tarnwick-cli: the tarnwick converter without its window. Turns a picture (an indexed\n"
                  "BMP or palette PNG as it is; any PNG, JPEG or BMP fitted into 256 tiles and colours)\n"
                  "into SNES Mode 7 data (VRAM image, tilemap, palette), draws such data back into a\n"
                  "picture or a Mode 7 camera frame, and makes a ROM that shows it on the console.");
    std::fputs("\n", stdout);
    PrintUsage(stdout);
    for (const TCommand* command : CommandTable) {
        std::fputs("\n", stdout);
        PrintCommandHelp(stdout, *command);
    }
    std::fputs("\nOptions take their value as \"--name VALUE\" or \"--name=VALUE\"; \"--\" ends the\n"
               "options. Every command takes --quiet (-q): nothing on standard output on\n"
               "success. \"-\" as PICTURE, or as one file that render or preview reads, reads it\n"
               "from standard input (at most 64 MiB); \"-\" as the file of one output option\n"
               "writes that output to standard output, and the report lines (\"tiles: N\") go\n"
               "to standard error instead. An output that is an input or another output (the\n"
               "same file by any name) is bad usage; /dev/null and other devices may repeat.\n"
               "A PNG is refused when decoding its top-left 1024 x 1024 pixels would cost more\n"
               "than 512 MiB of scanline and decoded bytes, a pixel counting 2 bytes more (an\n"
               "interlaced PNG must be decoded about half whole).\n"
               "Refusals and errors are written to standard error.\n"
               "--version (or -V, \"version\") prints the converter's version.\n"
               "--completion bash|zsh|fish prints the completion script for that shell.\n\n"
               "Exit codes:\n"
               "  0  done\n"
               "  1  a file was refused, or could not be read or written\n"
               "  2  bad usage\n"
               "  3  convert --strict: cells lost their tile; nothing was written\n",
               stdout);
}

// A usage error: the problem, then the synopsis of the command concerned (the commands' names when
// none is) and where to read more.
int UsageError(const std::string& problem, const TCommand* command = nullptr) {
    PrintDiagnostic(Diagnostic({}, problem));
    if (command == nullptr) {
        std::string commands;
        for (const TCommand* each : CommandTable)
            commands += (commands.empty() ? "" : ", ") + std::string(each->Name);
        std::fprintf(stderr, "Usage: tarnwick-cli COMMAND [OPTION]...\nCommands: %s\n", commands.c_str());
        std::fputs("Try 'tarnwick-cli --help'.\n", stderr);
    } else {
        PrintSynopsis(stderr, *command, "Usage: ");
        std::fprintf(stderr, "Try 'tarnwick-cli %.*s --help'.\n", static_cast<int>(command->Name.size()),
                     command->Name.data());
    }
    return ExitUsage;
}

int RunCommand(const TCommand& command, std::span<const std::string> args) {
    TArguments arguments;
    try {
        arguments = ParseArguments(command, args);
    } catch (const TUsageError& error) {
        return UsageError(error.what(), &command);
    }
    if (arguments.Help) {
        PrintCommandHelp(stdout, command);
        return ExitDone;
    }
    try {
        CheckTerminalOutput(arguments, ::isatty(STDOUT_FILENO) == 1);
        return command.Run(arguments);
    } catch (const TUsageError& error) {
        // A value the parser let through but the command cannot use ("--height 0").
        return UsageError(error.what(), &command);
    } catch (const TError& error) {
        PrintDiagnostic(Diagnostic(error));
        return ExitFailed;
    } catch (const std::bad_alloc&) {
        PrintDiagnostic(Diagnostic({}, "Out of memory"));
        return ExitFailed;
    } catch (const std::exception&) {
        // The text of a library's exception means nothing to a user; every failure we foresee is
        // a TError.
        PrintDiagnostic(Diagnostic({}, "Unexpected failure: the input could not be processed"));
        return ExitFailed;
    }
}

// --completion SHELL (or --completion=SHELL): the script that the build installs for each shell.
int PrintCompletion(const std::vector<std::string>& args) {
    const bool attached = args[0] != "--completion";
    if (args.size() < (attached ? 1u : 2u)) return UsageError("option --completion needs SHELL");
    if (args.size() > (attached ? 1u : 2u))
        return UsageError("unexpected argument \"" + args[attached ? 1 : 2] + "\"");
    const std::string shell = attached ? args[0].substr(args[0].find('=') + 1) : args[1];
    const std::string script = CompletionScript(shell, CommandTable);
    if (script.empty()) return UsageError("--completion takes bash, zsh or fish, not \"" + shell + "\"");
    std::fputs(script.c_str(), stdout);
    return ExitDone;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    int code = ExitUsage;
    if (args.empty()) {
        code = UsageError("no command given");
    } else if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        PrintHelp();
        code = ExitDone;
    } else if (args[0] == "--completion" || args[0].starts_with("--completion=")) {
        code = PrintCompletion(args);
    } else if (args[0] == "--version" || args[0] == "-V" || args[0] == "version") {
        if (args.size() > 1) {
            code = UsageError("unexpected argument \"" + args[1] + "\"");
        } else {
            std::fputs(VersionText("tarnwick-cli", TARNWICK_VERSION).c_str(), stdout);
            code = ExitDone;
        }
    } else {
        const TCommand* chosen = nullptr;
        for (const TCommand* command : CommandTable)
            if (command->Name == args[0]) chosen = command;
        code = chosen ? RunCommand(*chosen, std::span(args).subspan(1))
                      : UsageError("unknown command \"" + args[0] + "\"");
    }
    // Output that never arrived (a full disk behind a redirection) is a failure.
    if (std::fflush(stdout) != 0 && code == ExitDone) {
        PrintDiagnostic(Diagnostic(TError(ErrorKind::Write, "Stream write error", "standard output", errno)));
        code = ExitFailed;
    }
    return code;
}
