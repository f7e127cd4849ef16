#pragma once

#include "Error.h"

#include <string>
#include <string_view>

// File names in messages, for the converter's lines and the window's boxes alike.

// Whether a name holds a control character (a line break would split a message).
bool HasControl(std::string_view name);

// A file name as messages show it: as given, or, when it holds a control character, quoted as
// GNU tools quote such names: 'a'$'\n''b'.
std::string ShownName(std::string_view name);

// The name in double quotes, or as ShownName quotes a name with a control character.
std::string QuotedName(std::string_view name);

// An error's text with the file it names in double quotes (by its full path or as given) shown as
// ShownName shows it; the text as it is for any other name.
std::string ShownErrorText(const TError& error);
