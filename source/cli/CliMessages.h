#pragma once

#include "Error.h"
#include "ShownName.h"

#include <string>
#include <string_view>

// How the converter speaks on standard error, as GNU tools do: its name first, then the file
// concerned as the user typed it, then the text, so that the lines of several runs under make -j
// can be told apart.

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
