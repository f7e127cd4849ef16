#pragma once

#include "Error.h"

#include <string>
#include <string_view>

// How the converter speaks on standard error, as GNU tools do: its name first, then the file
// concerned as the user typed it, then the text, so that the lines of several runs under make -j
// can be told apart.

// A file name as messages show it: as given, or, when it holds a control character (a line break
// would split the message), quoted as GNU tools quote such names: 'a'$'\n''b'.
std::string ShownName(std::string_view name);

// The name in double quotes, or as ShownName quotes a name with a control character.
std::string QuotedName(std::string_view name);

// "tarnwick-cli: FILE: text" ("tarnwick-cli: text" without a file), FILE as ShownName shows it.
std::string Diagnostic(std::string_view file, std::string_view text);

// An error's diagnostic: its file, its text and the system's reason when it carries one.
std::string Diagnostic(const TError& error);

// Runs work and returns what it returns; a TError that names no file is thrown again naming name,
// the file the work was on.
template <typename TWork> decltype(auto) OnFile(const std::string& name, TWork&& work) {
    try {
        return work();
    } catch (const TError& error) {
        if (!error.Path().empty()) throw;
        throw TError(error.Kind(), error.what(), name, error.SystemError());
    }
}

// Writes a diagnostic line to standard error; a warning has "warning: " before its text.
void PrintDiagnostic(const std::string& diagnostic);
void PrintWarning(std::string_view file, std::string_view text);
