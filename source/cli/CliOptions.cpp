#include "CliOptions.h"

#include <algorithm>

namespace {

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

std::string Quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

} // namespace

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
        if (arg == "--help" || arg == "-h") {
            result.Help = true;
            continue;
        }
        if (arg == "--quiet") {
            result.Quiet = true;
            continue;
        }
        const std::size_t equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        const TOption* option = FindOption(command, name);
        if (option == nullptr) throw TUsageError("unknown option " + Quoted(name) + " for " + commandName);
        if (result.Has(name)) throw TUsageError("option " + name + " given twice");

        std::string value;
        if (option->Value.empty()) {
            if (equals != std::string::npos) throw TUsageError("option " + name + " takes no value");
        } else {
            if (equals != std::string::npos)
                value = arg.substr(equals + 1);
            else if (i + 1 < args.size() && args[i + 1].rfind("--", 0) != 0)
                value = args[++i]; // a following option means the value was left out
            // An empty file name can only fail later, with a less helpful message.
            if (value.empty()) throw TUsageError("option " + name + " needs " + std::string(option->Value));
        }
        result.Options.emplace(name, std::move(value));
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
    return result;
}

std::string Synopsis(const TCommand& command) {
    std::string text(command.Name);
    for (std::string_view positional : command.Positionals)
        text += " " + std::string(positional);
    if (!command.OptionalPositional.empty()) text += " [" + std::string(command.OptionalPositional) + "]";
    for (const TOption& option : command.Options)
        text += option.Required ? " " + OptionUsage(option) : " [" + OptionUsage(option) + "]";
    return text;
}

void PrintCommandHelp(std::FILE* out, const TCommand& command) {
    std::fprintf(out, "tarnwick-cli %s\n\n", Synopsis(command).c_str());
    std::fprintf(out, "%.*s\n", static_cast<int>(command.Summary.size()), command.Summary.data());
    if (command.Options.empty()) return;
    std::size_t width = 0;
    for (const TOption& option : command.Options)
        width = std::max(width, OptionUsage(option).size());
    std::fputs("\n", out);
    for (const TOption& option : command.Options) {
        std::fprintf(out, "  %-*s  %.*s%s\n", static_cast<int>(width), OptionUsage(option).c_str(),
                     static_cast<int>(option.Help.size()), option.Help.data(),
                     option.Required ? " (required)" : "");
    }
}
