#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Text as the settings file holds it, and names compared the way the user's language compares them.
// Everything in memory is UTF-8; Windows-1252 stands in for the system's ANSI code page.

// Decodes a whole text file to UTF-8. A byte-order mark selects the encoding and is skipped (tested in
// the order FF FE = UTF-16LE, FE FF = UTF-16BE, EF BB BF = UTF-8); without one the bytes are
// Windows-1252. Malformed sequences become U+FFFD. A NUL character ends the text.
std::string DecodeText(std::span<const std::uint8_t> bytes);

// The lines of a text: a line ends at CR LF, at a lone CR or at a lone LF, and a last line without a
// line break counts as a line. The views point into text.
std::vector<std::string_view> SplitLines(std::string_view text);

// Encodes UTF-8 as Windows-1252; a character the code page cannot hold (and a malformed UTF-8
// sequence) is written as "?".
std::vector<std::uint8_t> EncodeWindows1252(std::string_view utf8);

// Whether EncodeWindows1252 keeps every character of the text, so that decoding gives it back.
bool FitsWindows1252(std::string_view utf8);

// The identity of a name under the case-insensitive, locale-aware comparison: two names are the same
// name exactly when their keys are equal, and comparing keys bytewise orders names as CompareText
// does. The collator is the default locale's at secondary strength (letter case ignored, accents
// kept); where that locale ignores nothing of case (the POSIX locale), the root collation is used.
std::string CollationKey(std::string_view utf8);

// Negative, zero or positive as a sorts before, equal to or after b under that comparison.
int CompareText(std::string_view a, std::string_view b);
