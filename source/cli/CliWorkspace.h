#pragma once

#include "CliOptions.h"
#include "FileIO.h"
#include "UMode7Data.h"

#include <string>
#include <string_view>
#include <vector>

// The options that name the three data files, as convert and fit write them and render and
// preview read them.
inline constexpr std::string_view DataFileOptions[] = {"--vram", "--tilemap", "--palette"};

// What a picture output is written as: PNG for a name ending in .png, else an 8-bit BMP.
inline constexpr std::string_view PictureEndings[] = {".bmp", ".png"};
inline constexpr std::string_view BmpEnding[] = {".bmp"};

// A refusal ends a command like an error: its text (and the file's name) on standard error,
// exit code 1. Throws TError unless result is Done.
void RequireLoaded(TLoadResult result, const std::string& path);

// Imports a picture exactly as convert takes it (TMode7Data::ImportExactPicture): a BMP, or a
// palette PNG with its own colours, or a Tiled map (.tmx, .tmj; ImportTiledMapFile). "-" reads
// standard input. Every refusal is a TError that names
// the file, and a true-colour PNG's says that fit takes it.
void ImportPictureAsConvert(TMode7Data& data, const std::string& path);

// Loads the data files that arguments name into the workspace, in the order VRAM image,
// tilemap, palette, as "--vram", "--tilemap" and "--palette". "-" reads standard input.
void LoadDataFiles(TMode7Data& data, const TArguments& arguments);

// Bad usage unless "--include" names a file whose ending gives its language (.inc, .s, .asm, .h).
// Checked before anything is written.
void CheckIncludeOption(const TArguments& arguments);

// Adds the include file that "--include" names, if given, to outputs: it names the data files
// written under "--vram", "--tilemap" and "--palette", and the LZ4 blocks among outputs under
// "--tilemap-lz4" and "--tiles-lz4", with the workspace's tile count. For every
// command that writes those files (convert, fit), so that the include is put in place together
// with them.
void AddIncludeOutput(const TArguments& arguments, const TMode7Data& data,
                      std::vector<TFileReplacement>& outputs);

// The data files that "--vram", "--tilemap" and "--palette" name, the LZ4 blocks, then the include
// file.
void AddDataOutputs(const TArguments& arguments, const TMode7Data& data,
                    std::vector<TFileReplacement>& outputs);
