#include "Error.h"
#include "FileIO.h"
#include "TempDir.h"

#include <algorithm>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string OpenError(const std::string& path, const char* reason) {
    return "Cannot open file \"" + path + "\". " + reason;
}

// The message of what reading throws, or "" when it returns.
template <typename Read> std::string ErrorOf(Read read) {
    try {
        read();
        return "";
    } catch (const TError& error) {
        return error.what();
    }
}

std::vector<std::uint8_t> Counting(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    return bytes;
}

// A settings file must be something with an end: a pipe without a writer would hold the start up
// for ever, and a device goes on for ever or gives nothing.
TEST(ReadWholeFile, RefusesWhatIsNotARegularFileWithoutWaiting) {
    const TTempDir dir;
    const std::string fifo = dir.Path("fifo.ini");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = dir.Path("folder.ini");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const struct {
        std::string Path;
        std::string Error;
    } cases[] = {
        {fifo, OpenError(fifo, "Not a regular file")},
        {"/dev/zero", OpenError("/dev/zero", "Not a regular file")},
        {"/dev/null", OpenError("/dev/null", "Not a regular file")},
        {folder, OpenError(folder, "Is a directory")},
        {dir.Path("none.ini"), OpenError(dir.Path("none.ini"), "No such file or directory")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Path);
        EXPECT_EQ(ErrorOf([&] { ReadWholeFile(c.Path); }), c.Error);
    }
    const std::vector<std::uint8_t> bytes = Counting(200000);
    EXPECT_EQ(ReadWholeFile(dir.Write("plain.ini", bytes)), bytes);
}

TEST(ReadFileHead, OfADeviceStopsAtTheCountAsked) {
    const TFileHead head = ReadFileHead("/dev/zero", 65536);
    EXPECT_EQ(head.Bytes, std::vector<std::uint8_t>(65536, 0));
    EXPECT_EQ(head.Size, 65536u);
    EXPECT_TRUE(ReadFileHead("/dev/null", 512).Bytes.empty());
}

TEST(FileSource, ReadsARegularFileWhereAskedAndEndsWhereItEnds) {
    const TTempDir dir;
    const std::vector<std::uint8_t> bytes = Counting(100000);
    TFileSource source(dir.Write("data.bin", bytes));
    const struct {
        std::uint64_t Offset;
        std::size_t Size;
        std::size_t Got;
    } cases[] = {
        {0, 14, 14}, {70000, 4096, 4096}, {99990, 64, 10}, {100000, 8, 0}, {UINT64_MAX - 3, 8, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Offset);
        std::vector<std::uint8_t> out(c.Size, 0xEE);
        ASSERT_EQ(source.ReadAt(c.Offset, out), c.Got);
        for (std::size_t i = 0; i < c.Got; ++i)
            ASSERT_EQ(out[i], bytes[c.Offset + i]) << i;
        for (std::size_t i = c.Got; i < c.Size; ++i)
            ASSERT_EQ(out[i], 0xEE) << i; // untouched past the end
    }
    EXPECT_TRUE(source.Holds(100000));
    EXPECT_FALSE(source.Holds(100001));
    EXPECT_FALSE(source.TooLarge());
}

TEST(FileSource, AFileCutShortAfterOpeningReadsAsEndedNotAsACrash) {
    const TTempDir dir;
    const std::string path = dir.Write("data.bin", Counting(50000));
    TFileSource source(path);
    ASSERT_EQ(::truncate(path.c_str(), 1000), 0);
    std::vector<std::uint8_t> out(4096);
    EXPECT_EQ(source.ReadAt(0, out), 1000u);
    EXPECT_EQ(source.ReadAt(20000, out), 0u);
}

// A device has no size to go by: what is asked for is read and kept, up to the bound, and a
// request past the bound is reported rather than followed.
TEST(FileSource, ReadsAStreamFromItsStartUpToTheBound) {
    TFileSource source("/dev/zero");
    std::vector<std::uint8_t> out(16, 0xEE);
    EXPECT_EQ(source.ReadAt(1000, out), 16u);
    EXPECT_EQ(out, std::vector<std::uint8_t>(16, 0));
    EXPECT_TRUE(source.Holds(TFileSource::MaxStreamBytes));
    EXPECT_FALSE(source.TooLarge());
    EXPECT_FALSE(source.Holds(TFileSource::MaxStreamBytes + 1));
    EXPECT_TRUE(source.TooLarge());
    EXPECT_EQ(source.ReadAt(TFileSource::MaxStreamBytes, out), 0u);

    TFileSource empty("/dev/null");
    EXPECT_EQ(empty.ReadAt(0, out), 0u);
    EXPECT_FALSE(empty.Holds(1));
    EXPECT_FALSE(empty.TooLarge());
}

TEST(FileSource, ReadsAPipeThatEndsBeforeTheBound) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const std::vector<std::uint8_t> bytes = Counting(3000);
    ASSERT_EQ(::write(ends[1], bytes.data(), bytes.size()), 3000);
    // Opened while the pipe has its writer, which then leaves: the reader sees the end.
    TFileSource source("/proc/self/fd/" + std::to_string(ends[0]));
    ::close(ends[1]);
    ::close(ends[0]);
    std::vector<std::uint8_t> out(100);
    ASSERT_EQ(source.ReadAt(2950, out), 50u);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 50, bytes.begin() + 2950));
    ASSERT_EQ(source.ReadAt(10, out), 100u); // what has passed is kept
    EXPECT_TRUE(std::equal(out.begin(), out.end(), bytes.begin() + 10));
    EXPECT_FALSE(source.Holds(3001));
    EXPECT_FALSE(source.TooLarge());
}

TEST(FileSource, OfAFolderOrAMissingFileIsAnOpenError) {
    const TTempDir dir;
    EXPECT_EQ(ErrorOf([&] { TFileSource source(dir.Root()); }), OpenError(dir.Root(), "Is a directory"));
    EXPECT_EQ(ErrorOf([&] { TFileSource source(dir.Path("none")); }),
              OpenError(dir.Path("none"), "No such file or directory"));
}

} // namespace

namespace {

TEST(FileSource, APipeWithoutWriterOpensAtOnceAndItsReadEndsWhenCancelled) {
    TTempDir dir;
    const std::string fifo = dir.Path("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    int asked = 0;
    TFileSource source(fifo, [&] { return ++asked >= 3; });
    std::uint8_t byte = 0;
    EXPECT_THROW(source.ReadAt(0, {&byte, 1}), TReadCancelled);
    EXPECT_EQ(asked, 3);
}

TEST(FileSource, APipeReadWithACancelCheckTakesWhatItsWriterSends) {
    TTempDir dir;
    const std::string fifo = dir.Path("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    TFileSource source(fifo, [] { return false; });
    // The writer comes after the reader has opened, as a shell's pipeline may.
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::write(writer, "abc", 3), 3);
    ::close(writer);
    std::uint8_t bytes[8] = {};
    EXPECT_EQ(source.ReadAt(0, bytes), 3u);
    EXPECT_EQ(std::string(bytes, bytes + 3), "abc");
    EXPECT_FALSE(source.Holds(4));
}

} // namespace
