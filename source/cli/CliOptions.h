#pragma once

#include <cstdio>
#include <map>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// One option of a command: "--vram FILE". An option without Value is a switch.
struct TOption {
    std::string_view Name;  // with its dashes, e.g. "--vram"
    std::string_view Value; // what the help calls its value, e.g. "FILE"; empty for a switch
    std::string_view Help;
    bool Required = false;
    std::span<const std::string_view> Choices = {}; // the values it takes, when they are a fixed few
    // For an output whose format follows its name: the endings it writes (".bmp", ".png"); a name
    // with another ending is refused, one without an ending is taken.
    std::span<const std::string_view> Endings = {};
};

// The options every command takes besides its own (--help, --quiet), and those of the converter
// itself (--help, --version), as the help and the completion scripts list them.
std::span<const TOption> CommonOptions();
std::span<const TOption> TopLevelOptions();

// The one-letter form of an option ("-o" for "--out"), empty when it has none. One table for every
// command, so that a command gets the short forms of the options it has.
std::string_view ShortForm(std::string_view name);

// Whether an option's or argument's value names a file (FILE, PICTURE.bmp, FRAME...), going by how
// the help names it; the others are numbers or choices.
bool NamesFile(std::string_view value);

// What a command was given on the command line.
struct TArguments {
    std::vector<std::string> Positionals;
    std::map<std::string, std::string, std::less<>> Options; // by name; a switch maps to ""
    bool Help = false;                                       // --help or -h was among them
    bool Quiet = false; // --quiet: nothing on standard output on success (every command takes it)
    bool Force = false; // --force: binary output to standard output even when that is a terminal

    // The value given for an option, or nullptr when it was not given.
    const std::string* Find(std::string_view name) const {
        auto it = Options.find(name);
        return it == Options.end() ? nullptr : &it->second;
    }
    bool Has(std::string_view name) const { return Options.contains(name); }
};

// One command of the converter: its name, what it takes and what runs it.
struct TCommand {
    std::string_view Name;
    std::span<const std::string_view> Positionals; // names of the required plain arguments
    std::string_view Summary;                      // one or more lines, shown by --help
    std::span<const TOption> Options;
    int (*Run)(const TArguments&);            // the exit code; errors are thrown
    std::string_view OptionalPositional = {}; // a plain argument it may be given, e.g. "PICTURE"
};

// Bad usage: the command line does not fit the command. Exit code 2.
class TUsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Refuses (TUsageError) binary output to "-" when standard output is a terminal, where it would
// only garble the screen, unless --force was given. Every command's outputs of binary data (the data
// files, pictures, tables) count, by their option's name.
void CheckTerminalOutput(const TArguments& arguments, bool standardOutputIsTerminal);

// Reads a command's arguments: options as "--name VALUE" or "--name=VALUE", "--" before plain
// arguments that begin with a dash. Throws TUsageError for anything that does not fit.
TArguments ParseArguments(const TCommand& command, std::span<const std::string> args);

// "convert PICTURE [--vram FILE] ..." as the usage lines show it.
std::string Synopsis(const TCommand& command);

// The items of the synopsis ("convert", "PICTURE", "[--vram FILE]"...).
std::vector<std::string> SynopsisItems(const TCommand& command);

// Writes items separated by spaces after column characters already on the line, starting a new line
// indented by indent before one would pass 80 columns; then ends the line.
void PrintWrapped(std::FILE* out, std::span<const std::string> items, std::size_t column, std::size_t indent);

// Text whose lines break anywhere, wrapped within 80 columns; a line that ends a sentence (".") ends
// its paragraph, which starts a new line.
void PrintReflowed(std::FILE* out, std::string_view text);

// lead, then "tarnwick-cli " and the synopsis within 80 columns.
void PrintSynopsis(std::FILE* out, const TCommand& command, std::string_view lead);

// The command's synopsis, its summary and its options as one aligned table, within 80 columns.
void PrintCommandHelp(std::FILE* out, const TCommand& command);
