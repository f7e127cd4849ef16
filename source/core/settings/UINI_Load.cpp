// Reading the settings text into the store.

#include "Text.h"
#include "UINI.h"

#include <algorithm>
#include <functional>
#include <numeric>
#include <optional>
#include <unordered_map>

namespace {

// Blanks are every character up to the space: tabs and the other control characters too.
std::string_view TrimBlanks(std::string_view text) {
    std::size_t first = 0;
    while (first < text.size() && static_cast<unsigned char>(text[first]) <= ' ')
        ++first;
    std::size_t last = text.size();
    while (last > first && static_cast<unsigned char>(text[last - 1]) <= ' ')
        --last;
    return text.substr(first, last - first);
}

// Builds the sections the way SelectSection and WriteEntry would, line after line, but finds
// sections and entries through hash maps keyed by collation key. A file with one long section would
// otherwise cost a scan of the section, with a locale-aware comparison per line, for every line.
class TSectionBuilder {
  public:
    void Select(std::string_view name) {
        CurrentName_ = name;
        CurrentKey_ = CollationKey(name);
        auto found = SectionByKey_.find(CurrentKey_);
        Current_ = found == SectionByKey_.end() ? std::nullopt : std::optional<std::size_t>(found->second);
    }

    void Write(std::string_view name, std::string_view value) {
        if (!Current_) {
            Current_ = Sections_.size();
            SectionByKey_.emplace(CurrentKey_, *Current_);
            Sections_.push_back({CurrentName_, CurrentKey_, {}, {}});
        }
        TSection& section = Sections_[*Current_];
        std::string line;
        line.reserve(name.size() + 1 + value.size());
        line.append(name).append("=").append(value);
        std::string key = CollationKey(name);
        auto found = section.LineByKey.find(key);
        if (found == section.LineByKey.end()) {
            section.LineByKey.emplace(std::move(key), section.Lines.size());
            section.Lines.emplace_back(std::move(line));
        } else if (!value.empty()) {
            section.Lines[found->second] = std::move(line);
        } else {
            // Leave a hole rather than shifting the later lines and their indexes.
            section.Lines[found->second].reset();
            section.LineByKey.erase(found);
        }
    }

    void Finish(TStringList& names, TStringLists& lines) {
        std::vector<std::size_t> order(Sections_.size());
        std::iota(order.begin(), order.end(), std::size_t{0});
        std::sort(order.begin(), order.end(),
                  [&](std::size_t a, std::size_t b) { return Sections_[a].Key < Sections_[b].Key; });
        for (std::size_t index : order) {
            TSection& section = Sections_[index];
            std::int32_t at = names.Add(std::move(section.Name));
            auto list = std::make_unique<TStringList>();
            for (std::optional<std::string>& line : section.Lines)
                if (line) list->Add(std::move(*line));
            lines.Insert(at, std::move(list));
        }
    }

  private:
    struct TSection {
        std::string Name;
        std::string Key;
        std::vector<std::optional<std::string>> Lines; // empty where a line was deleted
        std::unordered_map<std::string, std::size_t> LineByKey;
    };

    std::vector<TSection> Sections_;
    std::unordered_map<std::string, std::size_t> SectionByKey_;
    std::string CurrentName_;
    std::string CurrentKey_;
    std::optional<std::size_t> Current_;
};

// One line of a settings text that counts: a header (Value empty), or an entry under a header with a
// non-empty name. Comments, blanks at both ends and all other lines are gone.
struct TSettingsLine {
    bool IsHeader = false;
    std::string_view Name;
    std::string_view Value;
};

// Takes a decoded settings text apart line by line and hands each line that counts to visit, in order.
void ForEachSettingsLine(std::string_view text, const std::function<void(const TSettingsLine&)>& visit) {
    bool inNamedSection = false;
    for (std::string_view line : SplitLines(text)) {
        std::size_t comment = line.find(';');
        if (comment != std::string_view::npos) line = line.substr(0, comment);
        line = TrimBlanks(line);
        if (line.empty()) continue;
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            std::string_view name = TrimBlanks(line.substr(1, line.size() - 2));
            inNamedSection = !name.empty();
            visit({true, name, {}});
            continue;
        }
        std::size_t equals = line.find('=');
        if (!inNamedSection || equals == std::string_view::npos || equals == 0) continue;
        visit({false, line.substr(0, equals), line.substr(equals + 1)});
    }
}

} // namespace

void LoadByWritingEntries(TINI& ini, std::span<const std::uint8_t> bytes) {
    std::string text = DecodeText(bytes);
    ForEachSettingsLine(text, [&](const TSettingsLine& line) {
        if (line.IsHeader)
            ini.SelectSection(std::string(line.Name));
        else
            ini.WriteEntry(std::string(line.Name), std::string(line.Value));
    });
    ini.SelectSection("");
}

void TINI::LoadFromBytes(std::span<const std::uint8_t> bytes) {
    SelectSection("");
    std::string text = DecodeText(bytes);
    TSectionBuilder builder;
    ForEachSettingsLine(text, [&](const TSettingsLine& line) {
        if (line.IsHeader)
            builder.Select(line.Name);
        else
            builder.Write(line.Name, line.Value);
    });
    // Everything is read; only now does the old content go.
    TStringList names(true);
    TStringLists lines;
    builder.Finish(names, lines);
    CurrentSection_ = nullptr;
    SectionNames_ = std::move(names);
    SectionLines_ = std::move(lines);
    SelectSection("");
}
