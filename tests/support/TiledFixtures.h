#pragma once

// Tiled maps and tilesets made by hand for tests: the layer data in each of Tiled's encodings, and
// a small tileset picture whose tiles are told apart by their pixels.

#include "PngBuilder.h"

#include <cstdint>
#include <string>
#include <vector>
#include <zlib.h>

namespace tiled_fixtures {

inline std::string Base64(const std::vector<std::uint8_t>& bytes) {
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::uint32_t a = bytes[i];
        const std::uint32_t b = i + 1 < bytes.size() ? bytes[i + 1] : 0;
        const std::uint32_t c = i + 2 < bytes.size() ? bytes[i + 2] : 0;
        const std::uint32_t v = a << 16 | b << 8 | c;
        text += alphabet[v >> 18 & 63];
        text += alphabet[v >> 12 & 63];
        text += i + 1 < bytes.size() ? alphabet[v >> 6 & 63] : '=';
        text += i + 2 < bytes.size() ? alphabet[v & 63] : '=';
    }
    return text;
}

inline std::vector<std::uint8_t> LittleEndianIds(const std::vector<std::uint32_t>& ids) {
    std::vector<std::uint8_t> bytes;
    for (const std::uint32_t id : ids)
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<std::uint8_t>(id >> shift));
    return bytes;
}

// zlib (windowBits 15) or gzip (31) as Tiled writes them.
inline std::vector<std::uint8_t> Deflate(const std::vector<std::uint8_t>& raw, int windowBits) {
    z_stream stream{};
    deflateInit2(&stream, 6, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    std::vector<std::uint8_t> out(deflateBound(&stream, static_cast<uLong>(raw.size())) + 32);
    stream.next_in = const_cast<Bytef*>(raw.data());
    stream.avail_in = static_cast<uInt>(raw.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

inline std::string Csv(const std::vector<std::uint32_t>& ids) {
    std::string text = "\n";
    for (std::size_t i = 0; i < ids.size(); ++i)
        text += std::to_string(ids[i]) + (i + 1 < ids.size() ? "," : "\n");
    return text;
}

inline std::vector<std::uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

} // namespace tiled_fixtures
