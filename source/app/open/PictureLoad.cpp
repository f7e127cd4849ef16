#include "PictureLoad.h"

#include "Error.h"
#include "FileIO.h"
#include "FitPicture.h"
#include "PngReader.h"
#include "TiledMap.h"

#include <algorithm>

bool IsPalettePng(const std::string& path) {
    // Signature, then the IHDR chunk: length, type, width, height, depth, colour type (3: palette).
    constexpr std::size_t ColorTypeAt = 8 + 4 + 4 + 4 + 4 + 1;
    try {
        RequireRegularFile(path);
        const TFileHead head = ReadFileHead(path, ColorTypeAt + 1);
        if (head.Bytes.size() <= ColorTypeAt || !IsPng(head.Bytes)) return false;
        return std::equal(head.Bytes.begin() + 12, head.Bytes.begin() + 16, "IHDR") &&
               head.Bytes[ColorTypeAt] == 3;
    } catch (const TError&) {
        return false;
    }
}

TLoadResult ImportPictureFile(TMode7Data& data, const std::string& path) {
    // The window's thread reads it: a pipe would hold the window until something writes to it.
    RequireRegularFile(path);
    if (IsTiledMapFileName(path)) {
        try {
            ImportTiledMapFile(data, path);
        } catch (const TError& error) {
            if (error.Kind() != ErrorKind::TiledMap) throw;
            throw TError(ErrorKind::TiledMap, path + ": " + error.what());
        }
        return TLoadResult::Done;
    }
    try {
        return data.ImportExactPicture(path);
    } catch (const TError& error) {
        // The window's own way to such a picture is Ctrl+F.
        if (error.Kind() == ErrorKind::NotIndexed)
            throw TError(ErrorKind::NotIndexed,
                         std::string(error.what()) + "; fitting (Ctrl+F) takes it: " + path);
        throw;
    }
}

std::string ImportRefusalText(TLoadResult result, const std::string& path) {
    std::string text = RefusalText(result);
    if (result != TLoadResult::BadColorDepth) return text;
    TFileSource source(path);
    if (const int depth = FittableRunLengthDepth(source); depth != 0)
        text += ": the file is compressed (RLE" + std::to_string(depth) +
                "); fitting (Ctrl+F) takes it, or save it uncompressed";
    return text;
}
