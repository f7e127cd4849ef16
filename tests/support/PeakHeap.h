#pragma once

// Follows the bytes a whole program holds on the heap, and the most it held, by standing in for the
// C library's allocation functions (C++ new reaches them too) and passing each call on. Include it in
// exactly one source file of a benchmark program:
//   ResetHeapPeak();  ...  HeapPeak() - bytes held before

#include <atomic>
#include <cstddef>
#include <malloc.h>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* pointer);
}

namespace {
std::atomic<long long> HeapHeld{0};
std::atomic<long long> HeapMost{0};

void* Counted(void* pointer) {
    if (pointer == nullptr) return pointer;
    const long long held = HeapHeld.fetch_add(static_cast<long long>(malloc_usable_size(pointer))) +
                           static_cast<long long>(malloc_usable_size(pointer));
    long long most = HeapMost.load();
    while (held > most && !HeapMost.compare_exchange_weak(most, held)) {
    }
    return pointer;
}

void Uncounted(void* pointer) {
    if (pointer != nullptr) HeapHeld.fetch_sub(static_cast<long long>(malloc_usable_size(pointer)));
}
} // namespace

extern "C" {
void* malloc(std::size_t size) noexcept {
    return Counted(__libc_malloc(size));
}
void* calloc(std::size_t count, std::size_t size) noexcept {
    return Counted(__libc_calloc(count, size));
}
void* realloc(void* pointer, std::size_t size) noexcept {
    Uncounted(pointer);
    return Counted(__libc_realloc(pointer, size));
}
void* memalign(std::size_t alignment, std::size_t size) noexcept {
    return Counted(__libc_memalign(alignment, size));
}
void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
    return Counted(__libc_memalign(alignment, size));
}
int posix_memalign(void** result, std::size_t alignment, std::size_t size) noexcept {
    *result = Counted(__libc_memalign(alignment, size));
    return *result == nullptr ? 12 /* ENOMEM */ : 0;
}
void free(void* pointer) noexcept {
    Uncounted(pointer);
    __libc_free(pointer);
}
}

inline long long HeapHeldNow() {
    return HeapHeld.load();
}

// Starts a new peak from what is held now.
inline void ResetHeapPeak() {
    HeapMost.store(HeapHeld.load());
}

inline long long HeapPeak() {
    return HeapMost.load();
}
