#pragma once

#include "ByteSource.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// Paths appear only here: everything else in the core works on bytes in memory.

// The absolute form of a path, for messages ("Cannot open file "%s". %s" names the full path).
std::string AbsolutePath(const std::string& path);

// The system's text for an errno value, without trailing full stops, spaces or line breaks.
std::string SystemErrorText(int error);

struct TFileHead {
    std::vector<std::uint8_t> Bytes; // at most the requested count
    std::uint64_t Size = 0;          // the whole file's size
};

// Reads the first maxBytes bytes of a file and reports its full size.
// Throws TError "Cannot open file "%s". %s" when the file cannot be opened or read.
TFileHead ReadFileHead(const std::string& path, std::size_t maxBytes);

// Reads the whole of a regular file (a settings file). The file is opened without waiting, so a
// pipe without a writer cannot hold the caller up, and anything that is not a regular file is
// refused: a pipe or a device has no end to read up to. Throws as ReadFileHead.
std::vector<std::uint8_t> ReadWholeFile(const std::string& path);

// A file read by offset, for readers that take only what they use. A regular file is read where
// asked and never held whole; a pipe or a device (/dev/stdin) can only be read from its start, so
// what has passed is kept, up to MaxStreamBytes: a request beyond that finds the source ended
// and sets TooLarge, so that no stream makes the program read or grow for ever.
class TFileSource final : public TByteSource {
  public:
    static constexpr std::size_t MaxStreamBytes = std::size_t{64} << 20;

    // Throws TError "Cannot open file "%s". %s" when the file cannot be opened, and later when
    // a read fails.
    explicit TFileSource(const std::string& path);
    ~TFileSource() override;
    TFileSource(const TFileSource&) = delete;
    TFileSource& operator=(const TFileSource&) = delete;

    std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) override;
    bool Holds(std::uint64_t end) override;

    // Whether a stream went on past MaxStreamBytes where more was asked for.
    bool TooLarge() const noexcept override { return TooLarge_; }

  private:
    // Reads a stream on until it holds end bytes, or it ends, or the bound is reached.
    void FillStream(std::uint64_t end);

    std::string Path_;
    int Fd_ = -1;
    bool Regular_ = false;
    std::uint64_t Size_ = 0; // a regular file's size when opened
    std::vector<std::uint8_t> Stream_;
    bool StreamEnded_ = false;
    bool TooLarge_ = false;
};

// Whether a regular file (or a link to one) exists at path.
bool FileExists(const std::string& path);

// Replaces the file at path with data, all or nothing: the bytes go to a temporary file in the same
// folder, which is flushed and then renamed over the target. On any failure the previous file is
// left whole and the temporary file is removed.
// Throws TError "Cannot create file "%s". %s" when the file cannot be created or replaced, and
// "Stream write error" when writing its bytes fails.
void ReplaceFileAtomically(const std::string& path, std::span<const std::uint8_t> data);
