#pragma once

#include "CliOptions.h"

#include <span>
#include <string>
#include <string_view>

// The completion script for shell, written from the commands' option tables so that it cannot
// drift from what the parser takes: the commands and the top-level options first, then after a
// command its options in long and short form, the choices of an option that has them, file names
// where an option or argument names a file. Empty for a shell that --completion does not offer.
std::string CompletionScript(std::string_view shell, std::span<const TCommand* const> commands);
