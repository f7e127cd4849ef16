#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

// Bytes read by offset, so that a reader takes only the parts of a file it uses: a picture's
// headers, colour table and the rows that are shown, never the rest of a large file.
class TByteSource {
  public:
    virtual ~TByteSource() = default;

    // Copies the bytes from offset on into out and returns how many there were: out.size(), or
    // fewer where the source ends. Bytes of out past that count are left as they were.
    virtual std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) = 0;

    // Whether the source holds at least end bytes.
    virtual bool Holds(std::uint64_t end) = 0;

    // Whether the source stopped at a bound of its own before the bytes ran out, so that what
    // looked like the end was not.
    virtual bool TooLarge() const noexcept { return false; }
};

// Bytes already in memory; they must outlive the source.
class TMemorySource final : public TByteSource {
  public:
    explicit TMemorySource(std::span<const std::uint8_t> bytes) : Bytes_(bytes) {}

    std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) override {
        if (offset >= Bytes_.size()) return 0;
        const std::size_t count = std::min<std::uint64_t>(out.size(), Bytes_.size() - offset);
        std::memcpy(out.data(), Bytes_.data() + offset, count);
        return count;
    }

    bool Holds(std::uint64_t end) override { return end <= Bytes_.size(); }

  private:
    std::span<const std::uint8_t> Bytes_;
};
