#pragma once

#include "ByteSource.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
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

// Whether a file's name ends in ending (given in small letters), ASCII letters in any case: "A.PNG"
// ends in ".png".
bool HasFileEnding(const std::string& path, std::string_view ending);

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

// Whether two names reach one file that a program would then both read and write, or write twice:
// the same existing file (by device and inode, so hard links, symbolic links and other spellings
// count), or for names that do not exist yet the same absolute path once "." and ".." and the links
// of its existing folders are resolved. Devices, pipes and sockets are never one file this way:
// /dev/null may well be named twice.
bool SameFile(const std::string& a, const std::string& b);

// Replaces the file at path with data, all or nothing: the bytes go to a temporary file in the same
// folder (unnamed where the file system allows, so that a crash leaves nothing behind), which is
// flushed and then renamed over the target; the folder is flushed after it. On any failure the
// previous file is left whole and the temporary file is removed. Temporary files of the same target
// left by a killed save are removed on its next save.
// Two cases are written in place instead: a device or pipe, and a writable file in a folder where no
// temporary file may be made (there a crash midway can leave the file cut short).
// Throws TError "Cannot create file "%s". %s" when the file cannot be created or replaced, and
// "Stream write error" (with the path and the system's error code) when writing its bytes fails.
void ReplaceFileAtomically(const std::string& path, std::span<const std::uint8_t> data);

struct TFileReplacement {
    std::string Path;
    std::vector<std::uint8_t> Data;
};

// Replaces several files as one: every file is written and flushed beside its target first, and only
// when all of them are complete are they put in place, one after another; those written in place
// (devices, pipes, files in locked folders) go first, as they can still fail. A failure before the
// first rename leaves every renamed target as it was. Throws as ReplaceFileAtomically.
void ReplaceFilesTogether(std::span<const TFileReplacement> files);
