#pragma once

#include "CliOptions.h"
#include "FileIO.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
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

// A picture or data file to read: "-" is standard input, read whole up to the bound of every
// stream; a file is read by offset, only as far as its reader needs.
class TInputFile {
  public:
    // Throws TError "Cannot open file "%s". %s" when the file cannot be opened, and as
    // ReadStandardInput for "-".
    explicit TInputFile(const std::string& name);
    TByteSource& Source() { return *Source_; }
    // How messages name it: the path as given, or "standard input".
    const std::string& Name() const { return Name_; }

  private:
    std::string Name_;
    std::vector<std::uint8_t> Bytes_;
    std::unique_ptr<TByteSource> Source_;
};

// A file a command names, with what the command line calls it ("PICTURE", "--vram").
struct TNamedFile {
    std::string_view Label;
    std::string Path;
};

// The files that the options (and the plain arguments, labelled as given) name, in that order,
// leaving out options that were not given.
std::vector<TNamedFile> NamedFiles(const TArguments& arguments, std::span<const std::string_view> options);

// Checks, before anything is read or written, that the files fit together: at most one input is
// standard input, at most one output standard output, and no output is an input or another
// output (SameFile), as writing it would destroy what is read or what was just written. Throws
// TUsageError otherwise.
void CheckFiles(std::span<const TNamedFile> inputs, std::span<const TNamedFile> outputs);

// Where a command's report lines ("tiles: N") go: standard output, standard error when one of the
// outputs takes standard output, or nowhere (nullptr) with --quiet.
std::FILE* ReportStream(const TArguments& arguments, std::span<const std::string_view> outputOptions);

// Puts the outputs in place as one set (ReplaceFilesTogether), the one named "-", if any, as its
// standard output.
void WriteOutputs(const std::vector<TFileReplacement>& outputs);
