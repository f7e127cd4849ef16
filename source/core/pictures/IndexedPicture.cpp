#include "IndexedPicture.h"

#include <sys/mman.h>
#include <unistd.h>

namespace {

// Memory that is about to be written whole is mapped in with one call instead of one fault per
// page: on a virtual machine each fault costs microseconds, and a map picture has 256 pages. Small
// blocks and kernels without MADV_POPULATE_WRITE just fault as usual.
void MapInForWriting(void* memory, std::size_t size) {
#ifdef MADV_POPULATE_WRITE
    constexpr std::size_t Worthwhile = 64 * 1024;
    if (size < Worthwhile) return;
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto begin = (reinterpret_cast<std::uintptr_t>(memory) + page - 1) / page * page;
    const auto end = (reinterpret_cast<std::uintptr_t>(memory) + size) / page * page;
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#else
    (void)memory;
    (void)size;
#endif
}

} // namespace

void TIndexedPicture::Allocate(int width, int height, bool zeroed) {
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    // One byte more than asked, so that an empty picture still has a pointer of its own.
    void* memory = zeroed ? std::calloc(count + 1, 1) : std::malloc(count + 1);
    if (memory == nullptr) throw std::bad_alloc();
    if (!zeroed) MapInForWriting(memory, count);
    Pixels_.reset(static_cast<std::uint8_t*>(memory));
    Width_ = width;
    Height_ = height;
}
