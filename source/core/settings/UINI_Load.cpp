// Reading the settings text into the store.

#include "Text.h"
#include "UINI.h"

#include <algorithm>
#include <climits>
#include <functional>
#include <memory>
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

// Finds a section's lines by name during a load. Open addressing over 8-byte slots: a hash of the
// name's collation key and the line's index; a matching hash is confirmed on the line itself, so that
// no two names are ever taken for one. Sized once for the lines the section can get, it never grows.
class TNameIndex {
  public:
    explicit TNameIndex(std::size_t lines) {
        std::size_t capacity = 8;
        // Linear probing stays short at nine tenths full with a well-mixed hash.
        while (capacity < lines + lines / 9 + 1)
            capacity *= 2;
        Slots_.assign(capacity, TSlot{0, Free});
    }

    // The line whose name has this key, or -1.
    std::int32_t Find(const std::string& key, const TStringList& lines) const {
        const std::size_t at = Locate(key, lines);
        return Slots_[at].Line >= 0 ? Slots_[at].Line : -1;
    }

    void Insert(const std::string& key, std::int32_t line) {
        std::size_t at = Mask(Hash(key));
        while (Slots_[at].Line >= 0)
            at = Mask(at + 1);
        Slots_[at] = {Hash(key), line};
    }

    void Erase(const std::string& key, const TStringList& lines) {
        const std::size_t at = Locate(key, lines);
        if (Slots_[at].Line >= 0) Slots_[at].Line = Erased;
    }

  private:
    static constexpr std::int32_t Free = -1;
    static constexpr std::int32_t Erased = -2; // passed over by searches, reused by inserts

    struct TSlot {
        std::uint32_t Hash;
        std::int32_t Line;
    };

    static std::uint32_t Hash(const std::string& key) {
        return static_cast<std::uint32_t>(std::hash<std::string>{}(key));
    }
    std::size_t Mask(std::size_t at) const { return at & (Slots_.size() - 1); }

    // The slot that holds the key's line, or the free slot that ends its search.
    std::size_t Locate(const std::string& key, const TStringList& lines) const {
        const std::uint32_t hash = Hash(key);
        std::size_t at = Mask(hash);
        while (Slots_[at].Line != Free) {
            const TSlot& slot = Slots_[at];
            if (slot.Line >= 0 && slot.Hash == hash) {
                const std::string& line = lines[slot.Line];
                if (CollationKey(std::string_view(line).substr(0, line.find('='))) == key) return at;
            }
            at = Mask(at + 1);
        }
        return at;
    }

    std::vector<TSlot> Slots_;
};

// Builds the sections the way SelectSection and WriteEntry would, line after line, but finds
// sections and entries through an index by collation key. A file with one long section would
// otherwise cost a scan of the section, with a locale-aware comparison per line, for every line.
// Lines go straight into the lists the store keeps, each sized beforehand: a large file must load
// within a few times its size.
class TSectionBuilder {
  public:
    // entries: the number of entry lines written under each section key, an upper bound of its lines.
    explicit TSectionBuilder(std::unordered_map<std::string, std::size_t> entries)
        : Entries_(std::move(entries)) {}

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
            const std::size_t lines = Entries_[CurrentKey_];
            Sections_.push_back(
                {CurrentName_, CurrentKey_, std::make_unique<TStringList>(), TNameIndex(lines)});
            Sections_.back().Lines->Reserve(
                static_cast<std::int32_t>(std::min<std::size_t>(lines, INT32_MAX)));
        }
        TSection& section = Sections_[*Current_];
        std::string line;
        line.reserve(name.size() + 1 + value.size());
        line.append(name).append("=").append(value);
        const std::string key = CollationKey(name);
        const std::int32_t found = section.Index.Find(key, *section.Lines);
        if (found < 0) {
            section.Index.Insert(key, section.Lines->Add(std::move(line)));
        } else if (!value.empty()) {
            section.Lines->Put(found, std::move(line));
        } else {
            // Leave a hole rather than shifting the later lines and their indexes.
            section.Index.Erase(key, *section.Lines);
            section.Lines->Put(found, std::string());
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
            section.Lines->RemoveEmpty();
            lines.Insert(at, std::move(section.Lines));
        }
    }

  private:
    struct TSection {
        std::string Name;
        std::string Key;
        std::unique_ptr<TStringList> Lines; // an empty text where a line was deleted
        TNameIndex Index;
    };

    std::unordered_map<std::string, std::size_t> Entries_;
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

namespace {

// A text without a byte-order mark and with nothing beyond ASCII decodes to itself (up to a NUL):
// it is read where it lies rather than copied.
std::optional<std::string_view> PlainAsciiText(std::span<const std::uint8_t> bytes) {
    const char* text = reinterpret_cast<const char*>(bytes.data());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == 0) return std::string_view(text, i);
        if (bytes[i] >= 0x80) return std::nullopt;
    }
    return std::string_view(text, bytes.size());
}

} // namespace

bool TINI::LoadFromText(std::string_view text, std::size_t maxSections) {
    SelectSection("");
    // A first pass counts the entries of each section, so that every list is sized once.
    std::unordered_map<std::string, std::size_t> entries;
    std::size_t* current = nullptr;
    std::size_t sections = 0;
    ForEachSettingsLine(text, [&](const TSettingsLine& line) {
        if (line.IsHeader)
            current = &entries[CollationKey(line.Name)];
        else if (current != nullptr && (*current)++ == 0)
            ++sections;
    });
    if (sections > maxSections) return false;
    TSectionBuilder builder(std::move(entries));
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
    return true;
}

void TINI::LoadFromBytes(std::span<const std::uint8_t> bytes) {
    if (const std::optional<std::string_view> text = PlainAsciiText(bytes)) {
        LoadFromText(*text);
        return;
    }
    LoadFromText(DecodeText(bytes));
}

bool TINI::LoadFromOwnedBytes(std::vector<std::uint8_t> bytes, std::size_t maxSections) {
    if (const std::optional<std::string_view> plain = PlainAsciiText(bytes))
        return LoadFromText(*plain, maxSections);
    std::string text = DecodeText(bytes);
    // The file's bytes are not needed beside their decoded text, nor the room the decoding kept
    // in reserve.
    std::vector<std::uint8_t>().swap(bytes);
    text.shrink_to_fit();
    return LoadFromText(text, maxSections);
}
