#include "Completion.h"

#include <vector>

namespace {

// An option as the scripts offer it, for a command or for the converter itself.
struct TEntry {
    std::string_view Name;
    std::string_view Short; // "-o", or empty
    const TOption* Option;
};

std::vector<TEntry> Entries(std::span<const TOption> own, std::span<const TOption> common) {
    std::vector<TEntry> entries;
    for (std::span<const TOption> table : {own, common})
        for (const TOption& option : table)
            entries.push_back({option.Name, ShortForm(option.Name), &option});
    return entries;
}

std::vector<TEntry> CommandEntries(const TCommand& command) {
    return Entries(command.Options, CommonOptions());
}

std::string Joined(const std::vector<std::string_view>& words, std::string_view separator = " ") {
    std::string text;
    for (std::string_view word : words) {
        if (!text.empty()) text += separator;
        text += word;
    }
    return text;
}

std::vector<std::string_view> Choices(const TOption& option) {
    return {option.Choices.begin(), option.Choices.end()};
}

// Text inside single quotes, for every shell here.
std::string SingleQuoted(std::string_view text) {
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string FirstLine(std::string_view text) {
    return std::string(text.substr(0, text.find('\n')));
}

// ---- bash: one function, no helper library needed.

std::vector<std::string_view> Words(const std::vector<TEntry>& entries) {
    std::vector<std::string_view> words;
    for (const TEntry& entry : entries) {
        words.push_back(entry.Name);
        if (!entry.Short.empty()) words.push_back(entry.Short);
    }
    return words;
}

// The arms of "case $prev" that complete an option's value: its choices, file names, or nothing for
// a number.
std::string BashValueArms(const std::vector<TEntry>& entries, const std::string& indent) {
    std::string arms;
    std::vector<std::string_view> files;
    std::vector<std::string_view> numbers;
    const std::string end = indent + "    return\n" + indent + "    ;;\n";
    for (const TEntry& entry : entries) {
        const TOption& option = *entry.Option;
        if (option.Value.empty()) continue;
        std::vector<std::string_view> forms{entry.Name};
        if (!entry.Short.empty()) forms.push_back(entry.Short);
        if (!option.Choices.empty()) {
            arms += indent + Joined(forms, "|") + ")\n" + indent + "    COMPREPLY=($(compgen -W " +
                    SingleQuoted(Joined(Choices(option))) + " -- \"$cur\"))\n" + end;
            continue;
        }
        std::vector<std::string_view>& kind = NamesFile(option.Value) ? files : numbers;
        kind.insert(kind.end(), forms.begin(), forms.end());
    }
    if (!files.empty())
        arms += indent + Joined(files, "|") + ")\n" + indent + "    COMPREPLY=($(compgen -f -- \"$cur\"))\n" +
                end;
    if (!numbers.empty()) arms += indent + Joined(numbers, "|") + ")\n" + end;
    return arms;
}

std::string BashScript(std::span<const TCommand* const> commands) {
    std::vector<std::string_view> names;
    for (const TCommand* command : commands)
        names.push_back(command->Name);
    const std::vector<TEntry> topLevel = Entries({}, TopLevelOptions());
    std::vector<std::string_view> topWords = names;
    for (std::string_view word : Words(topLevel))
        topWords.push_back(word);

    std::string script =
        "# bash completion for tarnwick-cli, written by tarnwick-cli from its option tables\n"
        "_tarnwick_cli() {\n"
        "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
        "    local command= word options\n"
        "    for word in \"${COMP_WORDS[@]:1:COMP_CWORD-1}\"; do\n"
        "        case $word in\n"
        "            " +
        Joined(names, "|") +
        ")\n"
        "                command=$word\n"
        "                break\n"
        "                ;;\n"
        "        esac\n"
        "    done\n"
        "    case $command in\n"
        "        '')\n"
        "            case $prev in\n" +
        BashValueArms(topLevel, "                ") +
        "            esac\n"
        "            COMPREPLY=($(compgen -W " +
        SingleQuoted(Joined(topWords)) +
        " -- \"$cur\"))\n"
        "            return\n"
        "            ;;\n";
    for (const TCommand* command : commands) {
        const std::vector<TEntry> entries = CommandEntries(*command);
        script += "        " + std::string(command->Name) +
                  ")\n"
                  "            options=" +
                  SingleQuoted(Joined(Words(entries))) +
                  "\n"
                  "            case $prev in\n" +
                  BashValueArms(entries, "                ") +
                  "            esac\n"
                  "            ;;\n";
    }
    script += "    esac\n"
              "    if [[ $cur == -* ]]; then\n"
              "        COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n"
              "    else\n"
              "        COMPREPLY=($(compgen -f -- \"$cur\"))\n"
              "    fi\n"
              "}\n"
              "complete -o filenames -F _tarnwick_cli tarnwick-cli\n";
    return script;
}

// ---- zsh: _arguments per command, loaded from fpath by its #compdef line.

// Text inside the brackets of an _arguments description.
std::string ZshDescription(std::string_view text) {
    std::string escaped;
    for (char c : FirstLine(text)) {
        if (c == '[' || c == ']' || c == ':' || c == '\\') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

std::string ZshAction(const TOption& option) {
    if (!option.Choices.empty()) return "(" + Joined(Choices(option)) + ")";
    return NamesFile(option.Value) ? "_files" : " ";
}

std::string ZshSpec(std::string_view name, const TOption& option) {
    std::string spec(name);
    if (!option.Value.empty()) spec += name.starts_with("--") ? "=" : "+";
    spec += "[" + ZshDescription(option.Help) + "]";
    if (!option.Value.empty()) spec += ":" + ZshDescription(option.Value) + ":" + ZshAction(option);
    return SingleQuoted(spec);
}

std::string ZshScript(std::span<const TCommand* const> commands) {
    std::string script = "#compdef tarnwick-cli\n"
                         "# zsh completion for tarnwick-cli, written by tarnwick-cli from its option tables\n"
                         "local -a commands\n"
                         "commands=(\n";
    for (const TCommand* command : commands)
        script +=
            "    " + SingleQuoted(std::string(command->Name) + ":" + ZshDescription(command->Summary)) + "\n";
    script += ")\n"
              "if (( CURRENT == 2 )); then\n"
              "    if [[ $words[CURRENT] == -* ]]; then\n"
              "        _arguments";
    for (const TEntry& entry : Entries({}, TopLevelOptions())) {
        script += " " + ZshSpec(entry.Name, *entry.Option);
        if (!entry.Short.empty()) script += " " + ZshSpec(entry.Short, *entry.Option);
    }
    script += "\n"
              "    else\n"
              "        _describe -t commands 'tarnwick-cli command' commands\n"
              "    fi\n"
              "    return\n"
              "fi\n"
              "local command=$words[2]\n"
              "shift words\n"
              "(( CURRENT-- ))\n"
              "case $command in\n";
    for (const TCommand* command : commands) {
        script += "    " + std::string(command->Name) + ")\n        _arguments -s";
        for (const TEntry& entry : CommandEntries(*command)) {
            script += " \\\n            " + ZshSpec(entry.Name, *entry.Option);
            if (!entry.Short.empty()) script += " \\\n            " + ZshSpec(entry.Short, *entry.Option);
        }
        int position = 0;
        for (std::string_view positional : command->Positionals)
            script += " \\\n            " +
                      SingleQuoted(std::to_string(++position) + ":" + ZshDescription(positional) + ":_files");
        script += "\n        ;;\n";
    }
    script += "esac\n";
    return script;
}

// ---- fish: one complete line per option, guarded by the command it belongs to.

std::string FishOption(const TEntry& entry, const std::string& condition) {
    const TOption& option = *entry.Option;
    std::string line =
        "complete -c tarnwick-cli -n " + SingleQuoted(condition) + " -l " + std::string(entry.Name.substr(2));
    if (!entry.Short.empty()) line += " -s " + std::string(entry.Short.substr(1));
    if (!option.Choices.empty())
        line += " -x -a " + SingleQuoted(Joined(Choices(option)));
    else if (!option.Value.empty())
        line += NamesFile(option.Value) ? " -r -F" : " -x";
    return line + " -d " + SingleQuoted(FirstLine(option.Help)) + "\n";
}

std::string FishScript(std::span<const TCommand* const> commands) {
    std::string script =
        "# fish completion for tarnwick-cli, written by tarnwick-cli from its option tables\n"
        "complete -c tarnwick-cli -f -n '__fish_use_subcommand'\n";
    for (const TCommand* command : commands)
        script += "complete -c tarnwick-cli -f -n '__fish_use_subcommand' -a " + SingleQuoted(command->Name) +
                  " -d " + SingleQuoted(FirstLine(command->Summary)) + "\n";
    for (const TEntry& entry : Entries({}, TopLevelOptions()))
        script += FishOption(entry, "__fish_use_subcommand");
    for (const TCommand* command : commands)
        for (const TEntry& entry : CommandEntries(*command))
            script += FishOption(entry, "__fish_seen_subcommand_from " + std::string(command->Name));
    return script;
}

} // namespace

std::string CompletionScript(std::string_view shell, std::span<const TCommand* const> commands) {
    if (shell == "bash") return BashScript(commands);
    if (shell == "zsh") return ZshScript(commands);
    if (shell == "fish") return FishScript(commands);
    return {};
}
