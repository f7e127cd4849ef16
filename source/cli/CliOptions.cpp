#include "CliOptions.h"

#include <algorithm>
#include <utility>

namespace {

constexpr TOption Common[] = {
    {"--help", "", "print this help and exit"},
    {"--quiet", "", "nothing on standard output on success"},
    {"--force", "", "write binary output to standard output even when it is a terminal"},
};

// The options of any command whose output is binary data.
constexpr std::string_view BinaryOutputs[] = {"--vram",      "--tilemap", "--palette", "--tilemap-lz4",
                                              "--tiles-lz4", "--out",     "--hdma"};

constexpr std::string_view Shells[] = {"bash", "zsh", "fish"};

constexpr TOption TopLevel[] = {
    {"--help", "", "print the help of every command and exit"},
    {"--version", "", "print the version and exit"},
    {"--completion", "SHELL", "print the completion script for bash, zsh or fish", false, Shells},
};

struct TShortForm {
    std::string_view Letter; // with its dash
    std::string_view Name;
};
constexpr TShortForm ShortForms[] = {
    {"-o", "--out"},
    {"-q", "--quiet"},
    {"-h", "--help"},
    {"-V", "--version"},
};

const TOption* FindOption(const TCommand& command, std::string_view name) {
    for (const TOption& option : command.Options)
        if (option.Name == name) return &option;
    return nullptr;
}

std::string OptionUsage(const TOption& option) {
    std::string text(option.Name);
    if (!option.Value.empty()) text += " " + std::string(option.Value);
    return text;
}

constexpr std::size_t HelpWidth = 80;

std::vector<std::string> SplitWords(std::string_view text) {
    std::vector<std::string> words;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find(' ', start), text.size());
        if (end > start) words.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return words;
}

std::string Quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

// The long name of a short form given alone ("-o") or with its value attached ("-oFILE"), and that
// value; the argument itself when it is no short form.
std::pair<std::string, std::string> Expanded(const std::string& arg) {
    if (arg.size() < 2 || arg[1] == '-') return {arg, {}};
    for (const TShortForm& form : ShortForms)
        if (arg.compare(0, 2, form.Letter) == 0) return {std::string(form.Name), arg.substr(2)};
    return {arg, {}};
}

// The ending of a file name in lower case (".gif" for "x.GIF"), empty when its name has none.
std::string Ending(std::string_view path) {
    const std::size_t nameStart = path.rfind('/') == std::string_view::npos ? 0 : path.rfind('/') + 1;
    const std::size_t dot = path.rfind('.');
    if (dot == std::string_view::npos || dot <= nameStart) return {};
    std::string ending(path.substr(dot));
    for (char& c : ending)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return ending;
}

bool WritesEnding(const TOption& option, std::string_view value) {
    if (option.Endings.empty() || value == "-") return true;
    const std::string ending = Ending(value);
    return ending.empty() ||
           std::find(option.Endings.begin(), option.Endings.end(), ending) != option.Endings.end();
}

// ".bmp or .png"
std::string EndingsText(const TOption& option) {
    std::string text;
    for (std::size_t i = 0; i < option.Endings.size(); ++i)
        text += (i == 0                           ? ""
                 : i + 1 == option.Endings.size() ? " or "
                                                  : ", ") +
                std::string(option.Endings[i]);
    return text;
}

} // namespace

std::span<const TOption> CommonOptions() {
    return Common;
}

std::span<const TOption> TopLevelOptions() {
    return TopLevel;
}

std::string_view ShortForm(std::string_view name) {
    for (const TShortForm& form : ShortForms)
        if (form.Name == name) return form.Letter;
    return {};
}

bool NamesFile(std::string_view value) {
    for (std::string_view file : {"FILE", "PICTURE", "FRAME", "GAME", "DIR"})
        if (value.starts_with(file)) return true;
    return false;
}

TArguments ParseArguments(const TCommand& command, std::span<const std::string> args) {
    TArguments result;
    const std::string commandName(command.Name);
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') {
            result.Positionals.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        const auto [name, attached] = Expanded(arg);
        if (name == "--help" && attached.empty()) {
            result.Help = true;
            continue;
        }
        if (name == "--quiet" && attached.empty()) {
            result.Quiet = true;
            continue;
        }
        if (name == "--force") {
            result.Force = true;
            continue;
        }
        const std::size_t equals = attached.empty() ? name.find('=') : std::string::npos;
        const std::string longName = name.substr(0, equals);
        const TOption* option = FindOption(command, longName);
        // A short form is named as it was typed.
        const bool shortForm = arg.compare(0, 2, "--") != 0;
        if (option == nullptr || (!attached.empty() && option->Value.empty()))
            throw TUsageError("unknown option " + Quoted(shortForm ? arg : longName) + " for " + commandName);
        if (result.Has(longName)) throw TUsageError("option " + longName + " given twice");

        std::string value = attached;
        if (option->Value.empty()) {
            if (equals != std::string::npos) throw TUsageError("option " + longName + " takes no value");
        } else if (attached.empty()) {
            if (equals != std::string::npos)
                value = name.substr(equals + 1);
            else if (i + 1 < args.size() && args[i + 1].rfind("--", 0) != 0)
                value = args[++i]; // a following option means the value was left out
            // An empty file name can only fail later, with a less helpful message.
            if (value.empty())
                throw TUsageError("option " + longName + " needs " + std::string(option->Value));
        }
        result.Options.emplace(longName, std::move(value));
    }
    if (result.Help) return result;

    if (result.Positionals.size() < command.Positionals.size())
        throw TUsageError(commandName + " needs " +
                          std::string(command.Positionals[result.Positionals.size()]));
    const std::size_t most = command.Positionals.size() + (command.OptionalPositional.empty() ? 0 : 1);
    if (result.Positionals.size() > most)
        throw TUsageError("unexpected argument " + Quoted(result.Positionals[most]));
    for (const TOption& option : command.Options)
        if (option.Required && !result.Has(option.Name))
            throw TUsageError(commandName + " needs " + OptionUsage(option));
    for (const TOption& option : command.Options)
        if (const std::string* value = result.Find(option.Name); value && !WritesEnding(option, *value))
            throw TUsageError(std::string(option.Name) + " writes " + EndingsText(option) + ", not " +
                              Quoted(*value));
    return result;
}

void CheckTerminalOutput(const TArguments& arguments, bool standardOutputIsTerminal) {
    if (!standardOutputIsTerminal || arguments.Force) return;
    for (std::string_view name : BinaryOutputs)
        if (const std::string* value = arguments.Find(name); value && *value == "-")
            throw TUsageError("binary output (" + std::string(name) +
                              " -) is not written to a terminal; redirect it, or add --force");
}

std::vector<std::string> SynopsisItems(const TCommand& command) {
    std::vector<std::string> items{std::string(command.Name)};
    for (std::string_view positional : command.Positionals)
        items.emplace_back(positional);
    if (!command.OptionalPositional.empty())
        items.push_back("[" + std::string(command.OptionalPositional) + "]");
    for (const TOption& option : command.Options)
        items.push_back(option.Required ? OptionUsage(option) : "[" + OptionUsage(option) + "]");
    return items;
}

std::string Synopsis(const TCommand& command) {
    std::string text;
    for (const std::string& item : SynopsisItems(command))
        text += (text.empty() ? "" : " ") + item;
    return text;
}

void PrintWrapped(std::FILE* out, std::span<const std::string> items, std::size_t column,
                  std::size_t indent) {
    bool lineStart = true;
    for (const std::string& item : items) {
        if (!lineStart && column + 1 + item.size() > HelpWidth) {
            std::fprintf(out, "\n%*s", static_cast<int>(indent), "");
            column = indent;
            lineStart = true;
        }
        if (!lineStart) {
            std::fputc(' ', out);
            ++column;
        }
        std::fputs(item.c_str(), out);
        column += item.size();
        lineStart = false;
    }
    std::fputc('\n', out);
}

void PrintSynopsis(std::FILE* out, const TCommand& command, std::string_view lead) {
    const std::string start = std::string(lead) + "tarnwick-cli";
    std::fputs(start.c_str(), out);
    std::fputc(' ', out);
    // Continuation lines line up with the command's first argument.
    PrintWrapped(out, SynopsisItems(command), start.size() + 1, start.size() + command.Name.size() + 2);
}

void PrintReflowed(std::FILE* out, std::string_view text) {
    std::string paragraph;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line = text.substr(start, end - start);
        paragraph += (paragraph.empty() ? "" : " ") + std::string(line);
        start = end + 1;
        if (line.ends_with('.') || start >= text.size()) {
            PrintWrapped(out, SplitWords(paragraph), 0, 0);
            paragraph.clear();
        }
    }
}

void PrintCommandHelp(std::FILE* out, const TCommand& command) {
    PrintSynopsis(out, command, "");
    std::fputs("\n", out);
    PrintReflowed(out, command.Summary);
    if (command.Options.empty()) return;
    // "  -o, --out FILE  help" and "      --vram FILE  help", the help wrapped under itself.
    std::size_t width = 0;
    for (const TOption& option : command.Options)
        width = std::max(width, OptionUsage(option).size());
    const std::size_t helpColumn = 2 + 4 + width + 2;
    std::fputs("\n", out);
    for (const TOption& option : command.Options) {
        const std::string_view shortForm = ShortForm(option.Name);
        const std::string lead = shortForm.empty() ? "    " : std::string(shortForm) + ", ";
        std::fprintf(out, "  %s%-*s  ", lead.c_str(), static_cast<int>(width), OptionUsage(option).c_str());
        std::vector<std::string> words = SplitWords(option.Help);
        if (option.Required) words.emplace_back("(required)");
        PrintWrapped(out, words, helpColumn, helpColumn);
    }
}
