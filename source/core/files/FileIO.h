#pragma once

#include "ByteSource.h"

#include <cstddef>
#include <cstdint>
#include <functional>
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
// As ReadFileHead, for a file that another names (a map's tileset): opened without waiting for a
// writer, and refused with "Cannot open file "%s". Not a regular file" unless it is a regular file,
// so that a pipe cannot hold the reader and a device is never read.
TFileHead ReadRegularFileHead(const std::string& path, std::size_t maxBytes);

// Reads the whole of a regular file (a settings file). The file is opened without waiting, so a
// pipe without a writer cannot hold the caller up, and anything that is not a regular file is
// refused: a pipe or a device has no end to read up to. Throws as ReadFileHead.
std::vector<std::uint8_t> ReadWholeFile(const std::string& path);

// Whether a file's name ends in ending (given in small letters), ASCII letters in any case: "A.PNG"
// ends in ".png".
bool HasFileEnding(const std::string& path, std::string_view ending);

// Thrown by a read that was cancelled (TFileSource).
struct TReadCancelled {};

// A file read by offset, for readers that take only what they use. A regular file is read where
// asked and never held whole; a pipe or a device (/dev/stdin) can only be read from its start, so
// what has passed is kept, up to MaxStreamBytes: a request beyond that finds the source ended
// and sets TooLarge, so that no stream makes the program read or grow for ever.
class TFileSource final : public TByteSource {
  public:
    static constexpr std::size_t MaxStreamBytes = std::size_t{64} << 20;

    // Throws TError "Cannot open file "%s". %s" when the file cannot be opened, and later when
    // a read fails. With cancelled, opening a pipe never waits for its writer, and a read that
    // waits for a stream's bytes asks cancelled every tenth of a second and throws TReadCancelled
    // once it answers true.
    explicit TFileSource(const std::string& path, std::function<bool()> cancelled = {});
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
    std::function<bool()> Cancelled_;
    int Fd_ = -1;
    bool Regular_ = false;
    std::uint64_t Size_ = 0; // a regular file's size when opened
    std::vector<std::uint8_t> Stream_;
    bool StreamEnded_ = false;
    bool TooLarge_ = false;
};

// Whether path names a pipe, device or socket: something whose opening or reading can wait for
// ever. A missing file, a regular file or a folder is none.
bool IsStreamNode(const std::string& path);

// For readers that must never wait (the window's thread): throws TError "Cannot open file "%s".
// Not a regular file" for a stream node. Anything else passes, to be opened and reported as usual.
void RequireRegularFile(const std::string& path);

// Whether a regular file (or a link to one) exists at path.
bool FileExists(const std::string& path);

// A folder to write a set of new files into, none of which may replace a file that was there:
// RequireNewFolder throws TError "Cannot create folder "%s". %s" unless path names no file or an
// empty folder. WriteIntoNewFolder checks the same, makes the folder when it is missing, runs write
// (which writes the files) and, when write throws, takes a folder it made away again if it is still
// empty, and throws on.
void RequireNewFolder(const std::string& path);
void WriteIntoNewFolder(const std::string& path, const std::function<void()>& write);

// Whether two names reach one file that a program would then both read and write, or write twice:
// the same existing file (by device and inode, so hard links, symbolic links and other spellings
// count), or for names that do not exist yet the same place once the name's links are followed and
// its folder is resolved through ".", ".." and links, as the system resolves it when it creates the
// file ("n.bin", "./n.bin", the absolute name and a dangling link to it are one file). Devices,
// pipes and sockets are never one file this way: /dev/null may well be named twice.
bool SameFile(const std::string& a, const std::string& b);

// Replaces the file at path with data, all or nothing: ReplaceFilesTogether with one file.
// Throws TError "Cannot create file "%s". %s" when the file cannot be created or replaced, and
// "Stream write error" (with the path and the system's error code) when writing its bytes fails.
void ReplaceFileAtomically(const std::string& path, std::span<const std::uint8_t> data);

// One named output of a set.
struct TFileReplacement {
    std::string Path;
    std::vector<std::uint8_t> Data;
};

// An output that goes to a descriptor that is already open (standard output), named Name in errors.
struct TStreamOutput {
    int Fd = -1;
    std::string Name;
    std::span<const std::uint8_t> Data;
};

// Replaces any number of files as one set, or none of them:
// - Every file is first written in full and flushed beside its target, in a temporary file
//   ".NAME.tarnwick-part.XXXXXX" (unnamed until then where the file system allows, so that a crash
//   leaves nothing). Until every one of them is complete, no target is touched.
// - Devices and pipes (/dev/null, a FIFO) and stream, which cannot be taken back, are written
//   next, before any file.
// - Then, holding a lock on each of the targets' folders (so that runs writing the same outputs
//   take turns and each leaves a whole set), the temporary files are renamed over their targets
//   one right after another, and each folder is flushed once after the last rename.
// - A writable file in a folder where no temporary file may be made is written in place: the
//   space for its new bytes is reserved first, it is never cut before they are written, and a
//   failure anywhere in the set puts its old bytes back. Only a kill while it is being written
//   can leave it part new, part old.
// On any failure before the renames every target is left as it was and no temporary file stays.
// Temporary files of a target that a killed run left behind go with the next write of that target;
// no other file is ever removed. Throws as ReplaceFileAtomically.
void ReplaceFilesTogether(std::span<const TFileReplacement> files, const TStreamOutput* stream = nullptr);
