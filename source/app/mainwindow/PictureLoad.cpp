/*
 * Tells PNG files from other pictures by their contents, not their endings, and loads either kind
 * into the workspace's data. The two checks read only the start of a file and answer false when it
 * cannot be read.
 */
#include "PictureLoad.h"

#include "Error.h"
#include "FileIO.h"
#include "PngReader.h"

#include <algorithm>

// ImportPictureFile sends a file that cannot be read on to data.ImportPicture, because the failure
// counts as "no PNG" here.
bool LooksLikePng(const std::string& path) {
    try {
        const TFileHead head = ReadFileHead(path, 8);
        return IsPng(head.Bytes);
    } catch (const TError&) {
        return false;
    }
}

bool IsPalettePng(const std::string& path) {
    // Signature, then the IHDR chunk: length, type, width, height, depth, colour type (3: palette).
    constexpr std::size_t ColorTypeAt = 8 + 4 + 4 + 4 + 4 + 1;
    try {
        const TFileHead head = ReadFileHead(path, ColorTypeAt + 1);
        // The colour type is at index 25, so at least 26 bytes are needed before it may be looked
        // at.
        if (head.Bytes.size() <= ColorTypeAt || !IsPng(head.Bytes)) return false;
        return std::equal(head.Bytes.begin() + 12, head.Bytes.begin() + 16, "IHDR") && head.Bytes[ColorTypeAt] == 3;
    } catch (const TError&) {
        return false;
    }
}

TLoadResult ImportPictureFile(TMode7Data& data, const std::string& path) {
    if (!LooksLikePng(path)) return data.ImportPicture(path);
    // Bounded as the converter bounds its input, whatever the file's size.
    const TFileHead file = ReadFileHead(path, TFileSource::MaxStreamBytes + 1);
    // One byte more than the limit was asked for, so a longer file is recognised without reading
    // it whole.
    if (file.Bytes.size() > TFileSource::MaxStreamBytes) throw TError(ErrorKind::Read, "file too large: " + path);
    TIndexedPng png;
    if (!ReadIndexedPng(file.Bytes, png))
        throw TError(ErrorKind::InvalidGraphic,
                     "PNG picture is not an indexed (palette) picture; fitting (Ctrl+F) takes it: " + path);
    data.ImportPalettePicture(png);
    return TLoadResult::Done;
}
