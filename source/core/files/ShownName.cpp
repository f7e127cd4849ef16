#include "ShownName.h"

#include "FileIO.h"

#include <algorithm>
#include <cstdio>

namespace {

bool IsControl(unsigned char c) {
    return c < 0x20 || c == 0x7F;
}

// A control character inside $'...', as the shell reads it back.
std::string Escaped(unsigned char c) {
    switch (c) {
    case '\a':
        return "\\a";
    case '\b':
        return "\\b";
    case '\t':
        return "\\t";
    case '\n':
        return "\\n";
    case '\v':
        return "\\v";
    case '\f':
        return "\\f";
    case '\r':
        return "\\r";
    default:
        break;
    }
    char octal[8];
    std::snprintf(octal, sizeof octal, "\\%03o", c);
    return octal;
}

} // namespace

bool HasControl(std::string_view name) {
    return std::any_of(name.begin(), name.end(),
                       [](char c) { return IsControl(static_cast<unsigned char>(c)); });
}

std::string ShownName(std::string_view name) {
    if (!HasControl(name)) return std::string(name);
    // Runs of plain characters in single quotes, runs of control characters in $'...', side by side.
    std::string shown;
    enum { None, Plain, Control } open = None;
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        const bool control = IsControl(c);
        if (open != (control ? Control : Plain)) {
            if (open != None) shown += '\'';
            shown += control ? "$'" : "'";
            open = control ? Control : Plain;
        }
        if (control)
            shown += Escaped(c);
        else if (c == '\'')
            shown += "'\\''"; // ends the quote, an escaped quote, quotes again
        else
            shown += ch;
    }
    return shown + '\'';
}

std::string QuotedName(std::string_view name) {
    return HasControl(name) ? ShownName(name) : "\"" + std::string(name) + "\"";
}

std::string ShownErrorText(const TError& error) {
    std::string text = error.what();
    // The core's own texts name the file in double quotes, by its full path.
    if (HasControl(error.Path()))
        for (const std::string& spelled : {AbsolutePath(error.Path()), error.Path()}) {
            const std::string quoted = "\"" + spelled + "\"";
            for (std::size_t at = text.find(quoted); at != std::string::npos; at = text.find(quoted, at + 1))
                text.replace(at, quoted.size(), ShownName(spelled));
        }
    return text;
}
