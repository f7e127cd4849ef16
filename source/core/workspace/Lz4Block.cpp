#include "Lz4Block.h"

#include "Error.h"

#include <limits>
#include <lz4.h>
#include <lz4hc.h>

std::vector<std::uint8_t> CompressLz4Block(std::span<const std::uint8_t> bytes) {
    // The planes are 16 KiB; anything liblz4 cannot take in one call is a caller's fault.
    if (bytes.size() > static_cast<std::size_t>(LZ4_MAX_INPUT_SIZE))
        throw TError(ErrorKind::Range, "too large for one LZ4 block");
    const int size = static_cast<int>(bytes.size());
    std::vector<std::uint8_t> block(static_cast<std::size_t>(LZ4_compressBound(size)));
    const int packed =
        LZ4_compress_HC(reinterpret_cast<const char*>(bytes.data()), reinterpret_cast<char*>(block.data()),
                        size, static_cast<int>(block.size()), LZ4HC_CLEVEL_MAX);
    // A bound-sized destination cannot be too small, so 0 means liblz4 itself failed.
    if (packed <= 0) throw TError(ErrorKind::Range, "LZ4 compression failed");
    block.resize(static_cast<std::size_t>(packed));
    return block;
}
