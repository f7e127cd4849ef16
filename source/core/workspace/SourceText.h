#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// The languages of the source files a homebrew project includes: the ca65 and WLA-DX assemblers and C.
enum class TSourceLanguage : std::uint8_t { Ca65, Wla, C };

// A symbol all three languages take, made from the stem of a file's name: letters, digits and
// underscores, anything else becoming an underscore. A stem that does not begin with a letter gets
// "m7_" in front (WLA-DX keeps names that begin with an underscore local, C reserves some of them).
std::string SourceSymbol(const std::string& path);

// The same in capitals, for C's macros.
std::string UpperSymbol(std::string_view symbol);

// A number as the language writes it in hexadecimal, with at least `digits` digits: $01FF or 0x01FF.
std::string HexNumber(TSourceLanguage language, std::uint32_t value, int digits);

// One comment line (";" or "//" with the text), ended by a line break.
void AppendComment(std::string& out, TSourceLanguage language, std::string_view text);

// A named number: "name = value" (ca65), ".DEFINE name value" (WLA-DX), "#define NAME value" (C;
// the caller gives the name in capitals).
void AppendConstant(std::string& out, TSourceLanguage language, std::string_view name,
                    std::string_view value);

// A label on a line of its own: "name:".
void AppendLabel(std::string& out, std::string_view name);

// Data rows of 16 bytes: ".byte $00,$01,..." (ca65), ".DB $00,$01,..." (WLA-DX) or "    0x00, 0x01,"
// (the inside of a C array initialiser).
void AppendByteRows(std::string& out, TSourceLanguage language, std::span<const std::uint8_t> bytes);
