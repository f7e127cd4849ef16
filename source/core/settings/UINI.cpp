#include "UINI.h"

#include "Error.h"
#include "FileIO.h"
#include "Text.h"

#include <cerrno>
#include <optional>
#include <sys/stat.h>

TINI* INI = nullptr;
std::string INIFileName;

namespace {

int DigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<std::int32_t> ParseInt32(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int base = 10;
    if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i == text.size()) return std::nullopt;

    // The magnitude of INT32_MIN is the largest that any sign may take; stop before going past it.
    constexpr std::int64_t kLimit = std::int64_t{1} << 31;
    std::int64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        int digit = DigitValue(text[i]);
        if (digit < 0 || digit >= base) return std::nullopt;
        magnitude = magnitude * base + digit;
        if (magnitude > kLimit) return std::nullopt;
    }
    if (!negative && magnitude == kLimit) return std::nullopt;
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

// Keeps every entry on one line of the file: a line break inside a name or value would end the
// entry early and turn its tail into a line of its own (a stray header could even move the entries
// after it into another section), and a NUL would end the whole text.
void AppendLine(std::string& text, std::string_view line) {
    for (char c : line)
        text += (c == '\r' || c == '\n' || c == '\0') ? '?' : c;
    text += "\r\n";
}

} // namespace

TINI::TINI() = default;

TINI::~TINI() = default;

void TINI::SelectSection(const std::string& name) {
    CurrentName_ = name;
    std::int32_t index = 0;
    CurrentSection_ = SectionNames_.Find(name, index) ? &SectionLines_.Items(index) : nullptr;
}

void TINI::EnsureSection() {
    if (CurrentSection_ != nullptr) return;
    std::int32_t before = SectionNames_.Count();
    std::int32_t index = SectionNames_.Add(CurrentName_);
    // SelectSection found no section of this name, so Add inserts it; were it there all the same,
    // reusing its lines keeps the two lists parallel.
    if (SectionNames_.Count() > before) SectionLines_.Insert(index, std::make_unique<TStringList>());
    CurrentSection_ = &SectionLines_.Items(index);
}

bool TINI::ReadEntry(const std::string& key, std::string& value) const {
    value.clear();
    if (CurrentSection_ == nullptr) return false;
    bool found = false;
    for (std::int32_t i = 0; i < CurrentSection_->Count(); ++i) {
        const std::string& line = (*CurrentSection_)[i];
        std::size_t equals = line.find('=');
        if (equals == std::string::npos || line.compare(0, equals, key) != 0) continue;
        value = line.substr(equals + 1);
        found = true;
    }
    return found;
}

bool TINI::ReadEntryInt(const std::string& key, std::int32_t& value) const {
    std::string text;
    if (!ReadEntry(key, text)) return false;
    std::optional<std::int32_t> number = ParseInt32(text);
    if (!number) throw TError(ErrorKind::Convert, "''" + text + "'' is not a valid integer value");
    value = *number;
    return true;
}

bool TINI::ReadFeatureInt(const std::string& key, std::int32_t& value, std::string& problem) const {
    std::string text;
    if (!ReadEntry(key, text)) return false;
    const std::optional<std::int32_t> number = ParseInt32(text);
    if (!number) {
        problem = "Settings file \"" + (FileName_.empty() ? INIFileName : FileName_) + "\", section [" +
                  CurrentName_ + "], key " + key + ": ''" + text +
                  "'' is not a valid integer value; the default is used";
        return false;
    }
    value = *number;
    return true;
}

void TINI::WriteEntry(const std::string& key, const std::string& value) {
    EnsureSection();
    std::int32_t index = CurrentSection_->IndexOfName(key);
    if (index < 0)
        CurrentSection_->Add(key + "=" + value);
    else if (!value.empty())
        CurrentSection_->Put(index, key + "=" + value);
    else
        CurrentSection_->Delete(index);
}

void TINI::WriteEntryInt(const std::string& key, std::int32_t value) {
    WriteEntry(key, std::to_string(value));
}

void TINI::LoadFromFile(const std::string& fileName) {
    SelectSection("");
    // Only a file that is not there at all counts as missing; anything else that is there (a folder,
    // a file we may not read) must be reported, or the next save would replace it with nothing.
    struct stat info {};
    if (::stat(fileName.c_str(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR)) return;
    const auto refuse = [&](const std::string& why) {
        throw TError(ErrorKind::FileOpen, "Cannot open file \"" + AbsolutePath(fileName) + "\". " + why,
                     fileName, 0);
    };
    const std::string tooLarge = "File too large: a settings file is read up to 1 MiB";
    if (S_ISREG(info.st_mode) && static_cast<std::uint64_t>(info.st_size) > MaxFileBytes) refuse(tooLarge);
    std::vector<std::uint8_t> bytes = ReadWholeFile(fileName);
    if (bytes.size() > MaxFileBytes) refuse(tooLarge); // it grew since
    if (!LoadFromOwnedBytes(std::move(bytes), MaxSections))
        refuse("Too many sections: a settings file is read up to 1,000 sections");
    FileName_ = fileName;
}

void TINI::SaveToFile(const std::string& fileName) const {
    ReplaceFileAtomically(fileName, SaveToBytes());
}

std::vector<std::uint8_t> TINI::SaveToBytes() const {
    return EncodeText(SaveToText());
}

std::string TINI::SaveToText() const {
    std::string text;
    for (std::int32_t i = 0; i < SectionNames_.Count(); ++i) {
        if (i > 0) text += "\r\n\r\n";
        AppendLine(text, "[" + SectionNames_[i] + "]");
        const TStringList& lines = SectionLines_.Items(i);
        for (std::int32_t j = 0; j < lines.Count(); ++j)
            AppendLine(text, lines[j]);
    }
    return text;
}

void TINI::RestoreDialog(TFileDialogState* dialog) {
    if (dialog == nullptr) return;
    std::string text;
    if (ReadEntry(dialog->Name + ".FileName", text)) dialog->FileName = text;
    if (ReadEntry(dialog->Name + ".InitialDir", text)) dialog->SetInitialDir(text);
    ReadEntryInt(dialog->Name + ".FilterIndex", dialog->FilterIndex);
}

void TINI::StoreDialog(TFileDialogState* dialog) {
    if (dialog == nullptr) return;
    WriteEntry(dialog->Name + ".FileName", dialog->FileName);
    WriteEntryInt(dialog->Name + ".FilterIndex", dialog->FilterIndex);
    WriteEntry(dialog->Name + ".InitialDir", dialog->InitialDir);
}
