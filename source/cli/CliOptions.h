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
};

// What a command was given on the command line.
struct TArguments {
    std::vector<std::string> Positionals;
    std::map<std::string, std::string, std::less<>> Options; // by name; a switch maps to ""
    bool Help = false;                                       // --help or -h was among them
    bool Quiet = false; // --quiet: nothing on standard output on success (every command takes it)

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
    int (*Run)(const TArguments&); // the exit code; errors are thrown
    std::string_view OptionalPositional = {}; // a plain argument it may be given, e.g. "PICTURE"
};

// Bad usage: the command line does not fit the command. Exit code 2.
class TUsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Reads a command's arguments: options as "--name VALUE" or "--name=VALUE", "--" before plain
// arguments that begin with a dash. Throws TUsageError for anything that does not fit.
TArguments ParseArguments(const TCommand& command, std::span<const std::string> args);

// "convert PICTURE [--vram FILE] ..." as the usage lines show it.
std::string Synopsis(const TCommand& command);

// The command's summary and its options as one aligned table.
void PrintCommandHelp(std::FILE* out, const TCommand& command);
