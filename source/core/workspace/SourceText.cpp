/*
 * Builds source text for two assemblers and for C, piece by piece. The Append functions add to the
 * end of the caller's string and keep no state, so the order of the calls is the order of the
 * output. Where the syntax differs, the language argument picks it, and the data rows take their
 * numbers from HexNumber so that both spell them alike.
 */
#include "SourceText.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>

namespace {

constexpr std::size_t BytesPerRow = 16;

// Explicit ranges keep the answer independent of the locale, and bytes above 127 are not letters
// even where char is signed.
bool IsAsciiAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsAsciiAlnum(char c) {
    return IsAsciiAlpha(c) || (c >= '0' && c <= '9');
}

} // namespace

std::string SourceSymbol(const std::string& path) {
    std::string symbol = std::filesystem::path(path).stem().string();
    // Replacement goes byte by byte, so a character of two UTF-8 bytes becomes two underscores.
    for (char& c : symbol)
        if (!IsAsciiAlnum(c)) c = '_';
    // This runs after the replacement, so a leading underscore made from another character also
    // gets the prefix: "2-map.bin" gives "m7_2_map". Names that differ only in replaced
    // characters, such as "a-b" and "a b", give the same symbol.
    if (symbol.empty() || !IsAsciiAlpha(symbol[0])) symbol.insert(0, "m7_");
    return symbol;
}

std::string UpperSymbol(std::string_view symbol) {
    std::string upper(symbol);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
    return upper;
}

std::string HexNumber(TSourceLanguage language, std::uint32_t value, int digits) {
    // A 32-bit value needs at most eight digits. With prefix and terminator the buffer has room
    // for digits up to 13; snprintf would cut off anything longer.
    char text[16];
    std::snprintf(text, sizeof text, language == TSourceLanguage::C ? "0x%0*X" : "$%0*X", digits,
                  static_cast<unsigned>(value));
    return text;
}

void AppendComment(std::string& out, TSourceLanguage language, std::string_view text) {
    out += language == TSourceLanguage::C ? "//" : ";";
    if (!text.empty()) {
        out += ' ';
        out += text;
    }
    out += '\n';
}

void AppendConstant(std::string& out, TSourceLanguage language, std::string_view name,
                    std::string_view value) {
    switch (language) {
    case TSourceLanguage::Ca65:
        out.append(name).append(" = ").append(value);
        break;
    case TSourceLanguage::Wla:
        out.append(".DEFINE ").append(name).append(" ").append(value);
        break;
    case TSourceLanguage::C:
        out.append("#define ").append(name).append(" ").append(value);
        break;
    }
    out += '\n';
}

void AppendLabel(std::string& out, std::string_view name) {
    out.append(name).append(":\n");
}

void AppendByteRows(std::string& out, TSourceLanguage language, std::span<const std::uint8_t> bytes) {
    // Empty input adds nothing, and the last row may be short: 20 bytes give rows of 16 and 4.
    for (std::size_t row = 0; row < bytes.size(); row += BytesPerRow) {
        const std::size_t end = std::min(bytes.size(), row + BytesPerRow);
        out += language == TSourceLanguage::Ca65  ? "    .byte "
               : language == TSourceLanguage::Wla ? "    .DB "
                                                  : "   ";
        for (std::size_t i = row; i < end; ++i) {
            // In C each number brings its own leading space, which completes the three-space
            // indent to four, and its own comma, so rows can follow each other inside an
            // initialiser. The assembler rows take commas only between numbers.
            if (language == TSourceLanguage::C)
                out += ' ' + HexNumber(language, bytes[i], 2) + ',';
            else
                out += (i == row ? "" : ",") + HexNumber(language, bytes[i], 2);
        }
        out += '\n';
    }
}
