#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Text as the settings file holds it, and names compared the way the user's language compares them.
// Everything in memory is UTF-8, and so is the system's own code page here: files are written in
// UTF-8 without a mark. Files from earlier versions were written in Windows-1252, so that is how a
// file without a mark that is no valid UTF-8 is read.

// Decodes a whole text file to UTF-8. A byte-order mark selects the encoding and is skipped (tested in
// the order FF FE = UTF-16LE, FE FF = UTF-16BE, EF BB BF = UTF-8); without one the bytes are UTF-8
// when they are valid UTF-8 up to the first NUL, and Windows-1252 otherwise. Malformed sequences
// become U+FFFD. A NUL character ends the text.
std::string DecodeText(std::span<const std::uint8_t> bytes);

// Whether the bytes are well-formed UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool IsValidUtf8(std::string_view bytes);

// The lines of a text: a line ends at CR LF, at a lone CR or at a lone LF, and a last line without a
// line break counts as a line. The views point into text.
std::vector<std::string_view> SplitLines(std::string_view text);

// The bytes of a text as the settings file holds it: UTF-8 without a mark. A malformed sequence is
// written as U+FFFD, so that the file as a whole stays valid UTF-8 and reads back as such.
std::vector<std::uint8_t> EncodeText(std::string_view utf8);

// The identity of a name under the case-insensitive, locale-aware comparison: two names are the same
// name exactly when their keys are equal, and comparing keys bytewise orders names as CompareText
// does. The collator is the default locale's at secondary strength (letter case ignored, accents
// kept); where that locale ignores nothing of case (the POSIX locale), the root collation is used.
std::string CollationKey(std::string_view utf8);

// Negative, zero or positive as a sorts before, equal to or after b under that comparison.
int CompareText(std::string_view a, std::string_view b);
