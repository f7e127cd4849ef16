#pragma once

#include "CliOptions.h"
#include "FileIO.h"

#include <cstdint>
#include <cstdio>
#include <span>
#include <string_view>
#include <vector>

// "-" in place of a file name: a picture read from standard input, an output written to standard
// output, so that the converter fits in a pipeline.
inline constexpr std::string_view StandardStream = "-";
// How messages name standard input.
inline constexpr const char* StandardInputName = "standard input";

// A pipe has no size to check beforehand; reading stops where any other stream's reading stops.
inline constexpr std::size_t MaxStandardInputBytes = TFileSource::MaxStreamBytes;

// All of standard input. Throws TError "file too large" on "standard input" past the bound, and
// "Cannot open file "standard input". REASON" when reading fails.
std::vector<std::uint8_t> ReadStandardInput();

// At most one of the options may name standard output; throws TUsageError otherwise.
void CheckStandardOutput(const TArguments& arguments, std::span<const std::string_view> outputOptions);

// Where a command's report lines ("tiles: N") go: standard output, standard error when one of the
// outputs takes standard output, or nowhere (nullptr) with --quiet.
std::FILE* ReportStream(const TArguments& arguments, std::span<const std::string_view> outputOptions);

// Puts the file outputs in place together (TFileReplacement), then writes the one named "-", if
// any, to standard output.
void WriteOutputs(const std::vector<TFileReplacement>& outputs);
