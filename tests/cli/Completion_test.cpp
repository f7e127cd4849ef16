// The completion scripts offer what the converter takes: each command's options as its --help lists
// them (long and short forms) and the options every command takes, the choices of an option and file
// names where a file is named. Each shell that is installed runs its script.

#include "CliRun.h"
#include "TempDir.h"
#include "ToolRun.h"

#include <gtest/gtest.h>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using TWords = std::set<std::string>;

// Returns a set, so order and repeats do not count when offers are compared. Dropping empty lines
// matters for bash, whose printf prints one blank line when there is nothing to offer.
TWords Lines(const std::string& text) {
    TWords lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.insert(line);
    return lines;
}

// The commands as the help's usage lists them.
std::vector<std::string> Commands() {
    // A usage line counts only with two leading spaces and a lower-case word after the program's
    // name, so lines that go on with an option such as --completion are passed over.
    const TCliRun run = RunCli({"--help"});
    std::vector<std::string> commands;
    const std::regex usage(R"(^  tarnwick-cli ([a-z]+) .*)");
    std::istringstream in(run.Out);
    for (std::string line; std::getline(in, line);)
        if (std::smatch match; std::regex_match(line, match, usage)) commands.push_back(match[1]);
    return commands;
}

// The options a command's help lists with their short forms, and those every command takes.
TWords HelpOptions(const std::string& command) {
    // The options every command takes are put in by hand, so the result holds them whether or not
    // the command's own help lists them.
    TWords options{"--help", "-h", "--quiet", "-q", "--force"};
    const TCliRun run = RunCli({command, "--help"});
    // "  -o, --out FILE  ..." or "      --vram FILE  ...".
    const std::regex row(R"(^  (?:(-[A-Za-z]), |    )(--[a-z][a-z0-9-]*)\b.*)");
    std::istringstream in(run.Out);
    for (std::string line; std::getline(in, line);) {
        std::smatch match;
        // Lines of running text fail the pattern and are passed over. From a row with -o and --out
        // both names are taken; a row without a short form leaves the first group unmatched and
        // gives the long name only.
        if (!std::regex_match(line, match, row)) continue;
        if (match[1].matched) options.insert(match[1]);
        options.insert(match[2]);
    }
    return options;
}

// The script the converter writes for shell, in a file of dir.
std::string ScriptFile(const TTempDir& dir, const std::string& shell) {
    // The returned path is valid only as long as dir, which removes its files in the end.
    const TCliRun run = RunCli({"--completion", shell});
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    return dir.Write(shell + ".completion", {run.Out.begin(), run.Out.end()});
}

// What bash's function offers for a command line whose last word is being completed, run in dir.
TWords BashOffers(const std::string& script, const std::string& words, const std::string& dir) {
    // With -c, the arguments after the command text become $0 and $1, here the script and the
    // folder. The words are pasted in unquoted, so bash itself parses them and '' makes an empty
    // last word. For "fit --dither ''" COMP_WORDS has four entries and COMP_CWORD is 3. The script
    // is sourced after the cd, so its path must not depend on the current folder.
    const TToolRun run = RunTool({"bash", "-c",
                                  "cd \"$1\" && source \"$0\" && COMP_WORDS=(tarnwick-cli " + words +
                                      ") && COMP_CWORD=$((${#COMP_WORDS[@]} - 1)) && _tarnwick_cli && printf "
                                      "'%s\\n' \"${COMPREPLY[@]}\"",
                                  script, dir});
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    return Lines(run.Output);
}

// Guards the tests below, which loop over Commands(): if the help could not be parsed, those loops
// would run zero times and pass.
TEST(Completion, HelpListsCommandsAndTheirOptions) {
    const std::vector<std::string> commands = Commands();
    ASSERT_GE(commands.size(), 4u);
    EXPECT_TRUE(HelpOptions("render").contains("-o"));
    EXPECT_TRUE(HelpOptions("convert").contains("--vram"));
}

TEST(Completion, BashRegistersAndOffersEveryCommandsOptions) {
    if (!ToolOnPath("bash")) GTEST_SKIP() << "bash is not installed";
    TTempDir dir;
    const std::string script = ScriptFile(dir, "bash");
    const TToolRun registered = RunTool({"bash", "-c", "source \"$0\" && complete -p tarnwick-cli", script});
    // complete -p prints the registration in force, which shows that sourcing the script bound the
    // function to the program's name.
    EXPECT_EQ(registered.Output, "complete -o filenames -F _tarnwick_cli tarnwick-cli\n");

    TWords top{"--help", "-h", "--version", "-V", "--completion"};
    // Completing a lone dash after each command must offer exactly the options of its help, none
    // missing and none extra. The commands are gathered on the way for the check of the first
    // word.
    for (const std::string& command : Commands()) {
        top.insert(command);
        EXPECT_EQ(BashOffers(script, command + " -", dir.Root()), HelpOptions(command)) << command;
    }
    EXPECT_EQ(BashOffers(script, "''", dir.Root()), top);
}

TEST(Completion, BashCompletesValues) {
    if (!ToolOnPath("bash")) GTEST_SKIP() << "bash is not installed";
    TTempDir dir;
    const std::string script = ScriptFile(dir, "bash");
    // The script lies in a different folder, so track.bmp is the only name that can be offered as
    // a file.
    TTempDir files;
    files.Write("track.bmp", {1});
    struct TCase {
        const char* Words;
        TWords Offered;
    };
    // A partly typed value keeps only the choices that begin with it, so --over t leaves out wrap.
    // The empty sets belong to options that take a number, where no file names may be offered
    // either.
    const TCase cases[] = {
        {"fit --dither ''", {"none", "ordered", "diffusion"}},
        {"preview --over t", {"transparent", "tile0"}},
        {"preview --hdma-format c", {"c", "ca65"}},
        {"--completion ''", {"bash", "zsh", "fish"}},
        {"convert --vram ''", {"track.bmp"}},
        {"rom --vram ''", {"track.bmp"}},
        {"rom --tilemap ''", {"track.bmp"}},
        {"rom --palette ''", {"track.bmp"}},
        {"render -o ''", {"track.bmp"}},
        {"convert ''", {"track.bmp"}},
        {"fit --colors ''", {}},
        {"preview --x ''", {}},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(BashOffers(script, c.Words, files.Root()), c.Offered) << c.Words;
}

TEST(Completion, FishOffersEveryCommandsOptions) {
    if (!ToolOnPath("fish")) GTEST_SKIP() << "fish is not installed";
    TTempDir dir;
    const std::string script = ScriptFile(dir, "fish");
    // fish lists a completion as the word, a tab and its description.
    auto offers = [&](const std::string& line) {
        // --no-config keeps the user's own fish settings out of the result. Script path and line
        // are put between single quotes, so neither may contain one.
        const TToolRun run =
            RunTool({"fish", "--no-config", "-c", "source '" + script + "'; complete -C '" + line + "'"});
        EXPECT_EQ(run.ExitCode, 0) << run.Output;
        TWords words;
        // Without a tab, find gives npos and substr keeps the whole entry.
        for (const std::string& entry : Lines(run.Output))
            words.insert(entry.substr(0, entry.find('\t')));
        return words;
    };
    for (const std::string& command : Commands())
        EXPECT_EQ(offers("tarnwick-cli " + command + " -"), HelpOptions(command)) << command;
    // The extra parentheses are needed because the preprocessor would take the commas inside the
    // braces as separators of macro arguments.
    EXPECT_EQ(offers("tarnwick-cli fit --dither "), (TWords{"none", "ordered", "diffusion"}));
}

// Every option whose value is a file (rom's data files among them) offers the folder's files.
TEST(Completion, FishCompletesFileValues) {
    if (!ToolOnPath("fish")) GTEST_SKIP() << "fish is not installed";
    TTempDir dir;
    const std::string script = ScriptFile(dir, "fish");
    TTempDir files;
    files.Write("track.bmp", {1});
    for (const char* line :
         {"tarnwick-cli rom --vram ", "tarnwick-cli rom --palette ", "tarnwick-cli convert --tilemap "}) {
        // fish looks for files in the current folder, hence the cd into the one that holds only
        // track.bmp.
        const TToolRun run =
            RunTool({"fish", "--no-config", "-c",
                     "cd '" + files.Root() + "'; source '" + script + "'; complete -C '" + line + "'"});
        EXPECT_EQ(run.ExitCode, 0) << run.Output;
        TWords words;
        for (const std::string& entry : Lines(run.Output))
            words.insert(entry.substr(0, entry.find('\t')));
        EXPECT_EQ(words, TWords{"track.bmp"}) << line;
    }
}

// The script is checked for syntax with -n, which executes nothing, and then read as text; no
// completion is actually asked for.
TEST(Completion, ZshNamesEveryCommandsOptions) {
    if (!ToolOnPath("zsh")) GTEST_SKIP() << "zsh is not installed";
    TTempDir dir;
    const std::string script = ScriptFile(dir, "zsh");
    const TToolRun syntax = RunTool({"zsh", "-n", script});
    EXPECT_EQ(syntax.ExitCode, 0) << syntax.Output;
    const std::vector<std::uint8_t> bytes = dir.Read(script);
    const std::string text(bytes.begin(), bytes.end());
    // zsh's completion system recognises a completion file by this tag on its first line.
    EXPECT_EQ(text.rfind("#compdef tarnwick-cli\n", 0), 0u);
    for (const std::string& command : Commands()) {
        // Each command's branch of the script runs from its label to the next double semicolon.
        // The line break and indentation in the search keep the name from matching in the middle
        // of other text.
        const std::size_t start = text.find("\n    " + command + ")\n");
        ASSERT_NE(start, std::string::npos) << command;
        const std::string block = text.substr(start, text.find(";;", start) - start);
        // Each option's specification opens with its name: '--vram=[...' or '-o+[...' or '--strict[...'.
        const std::regex spec(R"('(--?[A-Za-z][a-z0-9-]*)[=+]?\[)");
        TWords named;
        // The captured group is the bare name: '--vram=[ gives --vram and '-o+[ gives -o.
        for (std::sregex_iterator it(block.begin(), block.end(), spec), end; it != end; ++it)
            named.insert((*it)[1]);
        EXPECT_EQ(named, HelpOptions(command)) << command;
    }
    // rom's data files complete as files, as convert's outputs do.
    const std::size_t rom = text.find("\n    rom)\n");
    ASSERT_NE(rom, std::string::npos);
    const std::string block = text.substr(rom, text.find(";;", rom) - rom);
    for (const char* option : {"--vram", "--tilemap", "--palette"}) {
        // Spells out the whole specification, from the option's name to the _files action that
        // makes zsh offer file names.
        const std::regex spec("'" + std::string(option) + R"(=\[[^\]]*\]:FILE:_files')");
        EXPECT_TRUE(std::regex_search(block, spec)) << option << "\n" << block;
    }
}

TEST(Completion, UnknownShellIsBadUsage) {
    // Tries an unknown shell in both spellings, with a space and with an equals sign, then a
    // missing name and one name too many.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--completion", "tcsh"},
                                                 {"--completion"},
                                                 {"--completion=ksh"},
                                                 {"--completion", "bash", "zsh"}}) {
        const TCliRun run = RunCli(args);
        EXPECT_EQ(run.ExitCode, 2) << args.back();
        EXPECT_EQ(run.Out, "") << args.back();
    }
    // The two spellings must give the same script for a shell that is known.
    EXPECT_EQ(RunCli({"--completion=bash"}).Out, RunCli({"--completion", "bash"}).Out);
}

} // namespace
