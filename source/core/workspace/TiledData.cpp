/*
 * Turns the text of a tile layer into a flat list of 32-bit tile ids and holds the limits and path
 * rules for reading maps. DecodeTiledData is the way in for layer data: it takes CSV straight to
 * ids, or base64 through an optional unpacking step to bytes that it joins four at a time. The
 * cell count bounds the result on each route. Failures leave through TiledRefuse, which throws, so
 * code after a check can rely on it.
 */
#include "Error.h"
#include "TiledParts.h"

#include <array>
#include <charconv>
#include <filesystem>
#include <zlib.h>

void TiledRefuse(const std::string& reason) {
    throw TError(ErrorKind::TiledMap, reason);
}

// from_chars takes no leading space or plus sign, and stop must reach the end, so " 8" and "8px"
// are refused. A minus sign does parse, which is why value < 0 is tested too; a number too large
// for an int comes back as an error.
int TiledNumber(std::string_view text, std::string_view what, int max) {
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc{} || stop != end || value < 0 || value > max)
        TiledRefuse(std::string(what) + " is \"" + std::string(text.substr(0, 20)) +
                    "\", not a number from 0 to " + std::to_string(max));
    return value;
}

void CheckTiledMap(std::string_view orientation, bool infinite, int tileWidth, int tileHeight, int columns,
                   int rows) {
    if (orientation != "orthogonal")
        TiledRefuse("the map is " + std::string(orientation) + "; only orthogonal maps are read");
    if (infinite) TiledRefuse("the map is infinite; only maps of a fixed size are read");
    if (tileWidth != 8 || tileHeight != 8)
        TiledRefuse("the map's tiles are " + std::to_string(tileWidth) + " x " + std::to_string(tileHeight) +
                    " pixels; Mode 7 tiles are 8 x 8");
    if (columns < 1 || rows < 1 || columns > TiledMaxCells || rows > TiledMaxCells)
        TiledRefuse("the map is " + std::to_string(columns) + " x " + std::to_string(rows) +
                    " cells; Mode 7 holds at most 128 x 128");
}

void CheckTiledLayer(int columns, int rows, const TTiledLayout& layout) {
    if (columns != layout.Columns || rows != layout.Rows)
        TiledRefuse("the tile layer is " + std::to_string(columns) + " x " + std::to_string(rows) +
                    " cells, the map " + std::to_string(layout.Columns) + " x " +
                    std::to_string(layout.Rows));
}

namespace {

// Reads a number, optional white space, then a comma or the end. A comma after the last id is
// accepted, since the loop then finds the end of the text; "1,,2" and "1 2" are refused.
// from_chars into an unsigned value also refuses a minus sign and ids past 32 bits.
std::vector<std::uint32_t> DecodeCsv(std::string_view text, std::size_t cells) {
    std::vector<std::uint32_t> ids;
    ids.reserve(cells);
    std::size_t at = 0;
    const auto space = [&] {
        while (at < text.size() &&
               (text[at] == ' ' || text[at] == '\n' || text[at] == '\r' || text[at] == '\t'))
            ++at;
    };
    for (;;) {
        space();
        if (at == text.size()) break;
        std::uint32_t id = 0;
        const auto [stop, error] = std::from_chars(text.data() + at, text.data() + text.size(), id);
        if (error != std::errc{}) TiledRefuse("the layer's CSV data holds something that is not a tile id");
        // Tested before the id is stored, so the list stays within the space reserved, however
        // long the text is.
        if (ids.size() == cells)
            TiledRefuse("the layer's CSV data holds more than the map's " + std::to_string(cells) + " cells");
        ids.push_back(id);
        at = static_cast<std::size_t>(stop - text.data());
        space();
        if (at < text.size() && text[at] == ',')
            ++at;
        else if (at < text.size())
            TiledRefuse("the layer's CSV data holds something that is not a tile id");
    }
    if (ids.size() != cells)
        TiledRefuse("the layer's CSV data holds " + std::to_string(ids.size()) + " tile ids; the map has " +
                    std::to_string(cells) + " cells");
    return ids;
}

// Collects six bits per symbol and takes a byte off the top whenever eight are held. For "TW" the
// values 19 and 22 give 1238 with 12 bits held; shifting right by 4 yields 77, the letter M, and 4
// bits wait for the next symbol. Bits left at the end are dropped, and a short result is left to
// the caller to refuse.
std::vector<std::uint8_t> DecodeBase64(std::string_view text, std::size_t most) {
    std::array<int, 256> value;
    value.fill(-1);
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i)
        value[static_cast<unsigned char>(alphabet[i])] = i;
    std::vector<std::uint8_t> bytes;
    std::uint32_t bits = 0;
    int held = 0;
    bool ended = false;
    for (const char c : text) {
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t') continue;
        if (c == '=') {
            ended = true;
            continue;
        }
        // The cast matters where char is signed: a byte above 127 would otherwise be a negative
        // index.
        const int v = value[static_cast<unsigned char>(c)];
        if (v < 0 || ended) TiledRefuse("the layer's base64 data is broken");
        bits = bits << 6 | static_cast<std::uint32_t>(v);
        held += 6;
        if (held >= 8) {
            held -= 8;
            if (bytes.size() == most) TiledRefuse("the layer's data holds more than the map's cells");
            bytes.push_back(static_cast<std::uint8_t>(bits >> held));
        }
    }
    return bytes;
}

// Inflates into exactly size bytes; more or fewer is a refusal, so that a small layer cannot unpack
// into a large one.
std::vector<std::uint8_t> Inflate(const std::vector<std::uint8_t>& packed, std::size_t size, bool gzip) {
    // The spare byte lets a stream that unpacks to one byte too many show up as written != size.
    std::vector<std::uint8_t> out(size + 1);
    z_stream stream{};
    // zlib takes 16 added to the window bits as a request for a gzip header; without it a zlib
    // header is expected.
    if (inflateInit2(&stream, gzip ? 16 + MAX_WBITS : MAX_WBITS) != Z_OK)
        TiledRefuse("the layer's data cannot be unpacked: out of memory");
    stream.next_in = const_cast<Bytef*>(packed.data());
    stream.avail_in = static_cast<uInt>(packed.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = inflate(&stream, Z_FINISH);
    const std::size_t written = out.size() - stream.avail_out;
    // Freed before the check below, because the refusal throws and would leak zlib's state.
    inflateEnd(&stream);
    if (result != Z_STREAM_END || written != size)
        TiledRefuse(std::string("the layer's ") + (gzip ? "gzip" : "zlib") +
                    " data is broken or not the size of the map");
    out.resize(size);
    return out;
}

} // namespace

std::vector<std::uint32_t> DecodeTiledData(std::string_view text, std::string_view encoding,
                                           std::string_view compression, std::size_t cells) {
    if (encoding == "csv") {
        if (!compression.empty()) TiledRefuse("CSV layer data cannot be compressed");
        return DecodeCsv(text, cells);
    }
    if (encoding != "base64")
        TiledRefuse("the layer's encoding \"" + std::string(encoding.substr(0, 20)) +
                    "\" is not known; csv or base64 are read");
    const std::size_t size = cells * 4;
    std::vector<std::uint8_t> bytes;
    if (compression.empty()) {
        bytes = DecodeBase64(text, size);
    } else if (compression == "zlib" || compression == "gzip") {
        // The packed bytes are bounded by the file; what they unpack into, by the map.
        bytes = Inflate(DecodeBase64(text, text.size()), size, compression == "gzip");
    } else {
        TiledRefuse("the layer's compression \"" + std::string(compression.substr(0, 20)) +
                    "\" is not supported; zlib and gzip are");
    }
    if (bytes.size() != size)
        TiledRefuse("the layer's data holds " + std::to_string(bytes.size() / 4) + " tile ids; the map has " +
                    std::to_string(cells) + " cells");
    std::vector<std::uint32_t> ids(cells);
    // Ids are stored lowest byte first, whatever the machine's own order: 01 00 00 80 becomes
    // 0x80000001. The casts come before the shifts because a byte would be promoted to int, and a
    // shift by 24 could reach its sign bit.
    for (std::size_t i = 0; i < cells; ++i)
        ids[i] = static_cast<std::uint32_t>(bytes[i * 4]) |
                 static_cast<std::uint32_t>(bytes[i * 4 + 1]) << 8 |
                 static_cast<std::uint32_t>(bytes[i * 4 + 2]) << 16 |
                 static_cast<std::uint32_t>(bytes[i * 4 + 3]) << 24;
    return ids;
}

bool TiledStartsWith(std::span<const std::uint8_t> bytes, char c) {
    std::size_t at = 0;
    // A UTF-8 byte-order mark is passed over with the white space.
    while (at < bytes.size() &&
           (bytes[at] == ' ' || bytes[at] == '\n' || bytes[at] == '\r' || bytes[at] == '\t' ||
            bytes[at] == 0xEF || bytes[at] == 0xBB || bytes[at] == 0xBF))
        ++at;
    return at < bytes.size() && bytes[at] == static_cast<std::uint8_t>(c);
}

// Resolves a name found in the file from against that file's folder: "maps/a/level.tmx" and
// "../tiles/x.png" give "maps/tiles/x.png". With no slash in from the name is just normalised, so
// a leading ".." stays. An absolute name is returned unchanged.
std::string TiledPath(const std::string& from, const std::string& relative) {
    if (!relative.empty() && relative.front() == '/') return relative;
    const std::size_t slash = from.rfind('/');
    // ".." is taken away by the text alone, as Tiled resolves the paths it writes.
    const std::filesystem::path joined =
        std::filesystem::path(slash == std::string::npos ? std::string() : from.substr(0, slash + 1)) /
        relative;
    return joined.lexically_normal().generic_string();
}
