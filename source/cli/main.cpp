#include "CliOptions.h"
#include "Commands.h"
#include "Completion.h"
#include "Error.h"
#include "FileIO.h"

#include <cerrno>
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

namespace {

// The commands, in the order the help lists them.
const TCommand* const CommandTable[] = {&ConvertCommand, &RenderCommand, &PreviewCommand, &FitCommand};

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

void PrintHelp() {
    PrintReflowed(stdout, "tarnwick-cli: the tarnwick converter without its window. Turns an indexed-colour BMP\n"
                          "picture into SNES Mode 7 data (VRAM image, tilemap, palette) and draws such data back\n"
                          "into a picture.");
    std::fputs("\n", stdout);
    PrintUsage(stdout);
    for (const TCommand* command : CommandTable) {
        std::fputs("\n", stdout);
        PrintCommandHelp(stdout, *command);
    }
    std::fputs(
        "\nOptions take their value as \"--name VALUE\" or \"--name=VALUE\"; \"--\" ends the\n"
        "options. Every command takes --quiet (-q): nothing on standard output on\n"
        "success. \"-\" as PICTURE reads the picture from standard input (at most 64 MiB);\n"
        "\"-\" as the file of one output option writes that output to standard output,\n"
        "and the report lines (\"tiles: N\") go to standard error instead.\n"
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

// The window shows a write error by its text alone; here the file and the system's reason follow.
std::string ErrorText(const TError& error) {
    std::string text = error.what();
    if (!error.Path().empty()) text += ": " + error.Path();
    if (error.SystemError() != 0) text += ": " + SystemErrorText(error.SystemError());
    return text;
}

int UsageError(const std::string& problem) {
    std::fprintf(stderr, "tarnwick-cli: %s\n", problem.c_str());
    PrintUsage(stderr);
    return ExitUsage;
}

int RunCommand(const TCommand& command, std::span<const std::string> args) {
    TArguments arguments;
    try {
        arguments = ParseArguments(command, args);
    } catch (const TUsageError& error) {
        return UsageError(error.what());
    }
    if (arguments.Help) {
        PrintCommandHelp(stdout, command);
        return ExitDone;
    }
    try {
        return command.Run(arguments);
    } catch (const TUsageError& error) {
        // A value the parser let through but the command cannot use ("--height 0").
        return UsageError(error.what());
    } catch (const TError& error) {
        std::fprintf(stderr, "%s\n", ErrorText(error).c_str());
        return ExitFailed;
    } catch (const std::bad_alloc&) {
        std::fputs("Out of memory\n", stderr);
        return ExitFailed;
    } catch (const std::exception&) {
        // The text of a library's exception means nothing to a user; every failure we foresee is
        // a TError.
        std::fputs("Unexpected failure: the input could not be processed\n", stderr);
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
            std::printf("tarnwick-cli %s\n", TARNWICK_VERSION);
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
        std::fprintf(
            stderr, "%s\n",
            ErrorText(TError(ErrorKind::Write, "Stream write error", "standard output", errno)).c_str());
        code = ExitFailed;
    }
    return code;
}
