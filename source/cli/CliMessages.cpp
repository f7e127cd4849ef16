#include "CliMessages.h"

#include "FileIO.h"

#include <cstdio>

std::string Diagnostic(std::string_view file, std::string_view text) {
    std::string line = "tarnwick-cli: ";
    if (!file.empty()) line.append(ShownName(file)).append(": ");
    return line.append(text);
}

std::string Diagnostic(const TError& error) {
    std::string text = ShownErrorText(error);
    if (error.SystemError() != 0) text += ": " + SystemErrorText(error.SystemError());
    return Diagnostic(error.Path(), text);
}

void PrintDiagnostic(const std::string& diagnostic) {
    std::fprintf(stderr, "%s\n", diagnostic.c_str());
}

void PrintWarning(std::string_view file, std::string_view text) {
    PrintDiagnostic(Diagnostic(file, "warning: " + std::string(text)));
}
