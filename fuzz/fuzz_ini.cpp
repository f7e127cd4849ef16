// Loads arbitrary bytes as a settings file and checks that writing and loading settle at once:
// with F1 = save(load(input)) and F2 = save(load(F1)), F2 is F1 without the sections that hold no
// entries (loading drops a header that no entry follows). F1 is always valid UTF-8, so that it reads
// back as written.
// Also checks that the loader builds what selecting sections and writing entries one by one builds.

#include "Text.h"
#include "UINI.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

void Require(bool condition) {
    if (!condition) std::abort();
}

// A written settings file without its header-only sections. Two empty lines part the sections; no
// header or entry line is ever empty.
Bytes WithoutEmptySections(const Bytes& file) {
    std::string text(file.begin(), file.end());
    std::vector<std::vector<std::string>> sections(1);
    for (std::string_view line : SplitLines(text)) {
        if (line.empty()) {
            if (!sections.back().empty()) sections.emplace_back();
        } else {
            sections.back().emplace_back(line);
        }
    }
    std::string kept;
    for (const std::vector<std::string>& lines : sections) {
        if (lines.size() < 2) continue;
        if (!kept.empty()) kept += "\r\n\r\n";
        for (const std::string& line : lines)
            kept += line + "\r\n";
    }
    return {kept.begin(), kept.end()};
}

Bytes LoadAndSave(const Bytes& file) {
    TINI ini;
    ini.LoadFromBytes(file);
    return ini.SaveToBytes();
}

std::string Replayed(std::span<const std::uint8_t> input) {
    TINI ini;
    LoadByWritingEntries(ini, input);
    return ini.SaveToText();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const std::uint8_t> input(data, size);
    TINI first;
    first.LoadFromBytes(input);
    std::string text = first.SaveToText();
    Require(text == Replayed(input));

    Bytes f1 = first.SaveToBytes();
    Require(IsValidUtf8(std::string_view(reinterpret_cast<const char*>(f1.data()), f1.size())));
    Bytes f2 = LoadAndSave(f1);
    Require(f2 == WithoutEmptySections(f1));
    return 0;
}
