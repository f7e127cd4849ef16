#pragma once

#include "UMode7Data.h"

#include <string>

// The picture import of the window, the same as the converter's (the core's exact import): a
// palette PNG keeps its own colours and indices; anything else goes to the BMP import with its
// refusals. A PNG of another colour type throws TError naming fitting (Ctrl+F), which takes it.
// A Tiled map (.tmx, .tmj) is read as the converter reads it; its refusals name the file.
TLoadResult ImportPictureFile(TMode7Data& data, const std::string& path);
// Whether the file is a PNG whose header says it is a palette picture.
bool IsPalettePng(const std::string& path);
// What the window says of a refusal of the picture import: its text and, for a run-length
// compressed BMP that fitting reads, that it is compressed and what takes it. Throws as fitting
// does for such a BMP whose pixels are damaged.
std::string ImportRefusalText(TLoadResult result, const std::string& path);
