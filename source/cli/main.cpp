#include "CliOptions.h"
#include "Commands.h"
#include "Error.h"
#include "FileIO.h"
#include "PngReader.h"

#include <cerrno>
#include <cstdio>
#include <exception>
#include <new>
#include <string>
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
        std::fprintf(out, "  tarnwick-cli %s\n", Synopsis(*command).c_str());
    std::fputs("  tarnwick-cli [COMMAND] --help\n", out);
    std::fputs("  tarnwick-cli --version\n", out);
}

static_assert(MaxPngDecodeBytes == std::uint64_t{512} << 20, "the help names the PNG decoding limit");

void PrintHelp() {
    std::fputs(
        "tarnwick-cli: the tarnwick converter without its window. Turns an indexed-colour BMP picture\n"
        "into SNES Mode 7 data (VRAM image, tilemap, palette) and draws such data back into a picture.\n\n",
        stdout);
    PrintUsage(stdout);
    for (const TCommand* command : CommandTable) {
        std::fputs("\n", stdout);
        PrintCommandHelp(stdout, *command);
    }
    std::fputs(
        "\nOptions take their value as \"--name VALUE\" or \"--name=VALUE\"; \"--\" ends the options.\n"
        "Every command takes --quiet: nothing on standard output on success.\n"
        "\"-\" as PICTURE, or as one file that render or preview reads, reads it from standard input (at\n"
        "most 64 MiB); \"-\" as the file of one output option writes that output to standard output, and\n"
        "the report lines (\"tiles: N\") go to standard error instead. An output that is an input or\n"
        "another output (the same file by any name) is bad usage; /dev/null and other devices may repeat.\n"
        "A PNG is refused when decoding its top-left 1024 x 1024 pixels would cost more than 512 MiB of\n"
        "scanline and decoded bytes, a pixel counting 2 bytes more (an interlaced PNG must be decoded\n"
        "about half whole).\n"
        "Refusals and errors are written to standard error.\n"
        "--version (or \"version\") prints the converter's version.\n\n"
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

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    int code = ExitUsage;
    if (args.empty()) {
        code = UsageError("no command given");
    } else if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        PrintHelp();
        code = ExitDone;
    } else if (args[0] == "--version" || args[0] == "version") {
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
