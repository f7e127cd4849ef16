/*
 * Gives "-" its meaning as standard input or output and treats other names as files. CheckFiles is
 * meant to run on the lists from NamedFiles before TInputFile reads and WriteOutputs writes, since
 * opening "-" already consumes standard input. ReportStream keeps report lines out of standard
 * output when data goes there.
 */
#include "CliStreams.h"

#include "CliMessages.h"
#include "Error.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace {

bool NamesStandardStream(const TArguments& arguments, std::string_view option) {
    const std::string* value = arguments.Find(option);
    return value != nullptr && *value == StandardStream;
}

// Counts options, not plain arguments: a "-" given as a positional is not seen here.
std::size_t StandardOutputCount(const TArguments& arguments,
                                std::span<const std::string_view> outputOptions) {
    return static_cast<std::size_t>(
        std::count_if(outputOptions.begin(), outputOptions.end(),
                      [&](std::string_view option) { return NamesStandardStream(arguments, option); }));
}

} // namespace

std::vector<std::uint8_t> ReadStandardInput() {
    std::vector<std::uint8_t> bytes;
    constexpr std::size_t Chunk = 1 << 16;
    // At the top of each round the size is at most the bound, so room is at least 1 and a read of
    // 0 bytes can only mean the end of the stream. At exactly the bound, room is 1: one more byte
    // makes the stream too long, none lets it through.
    for (;;) {
        // One byte past the bound tells a stream that is too long from one that fits exactly.
        const std::size_t room = std::min(Chunk, MaxStandardInputBytes + 1 - bytes.size());
        const std::size_t used = bytes.size();
        bytes.resize(used + room);
        const ssize_t n = ::read(STDIN_FILENO, bytes.data() + used, room);
        // A signal interrupted the read before any data came. The space just added is dropped so
        // that no zero bytes stay in the result, and the read is tried again.
        if (n < 0 && errno == EINTR) {
            bytes.resize(used);
            continue;
        }
        if (n < 0) {
            // Saved at once, because building the message may change errno.
            const int error = errno;
            throw TError(ErrorKind::FileOpen,
                         "Cannot open file \"standard input\". " + SystemErrorText(error));
        }
        bytes.resize(used + static_cast<std::size_t>(n));
        if (n == 0) return bytes;
        if (bytes.size() > MaxStandardInputBytes)
            throw TError(ErrorKind::Read, "file too large", StandardInputName, 0);
    }
}

TInputFile::TInputFile(const std::string& name) : Name_(name) {
    if (name == StandardStream) {
        Name_ = "standard input";
        // The bytes are read into the member before the source is built over them.
        Bytes_ = ReadStandardInput();
        Source_ = std::make_unique<TMemorySource>(Bytes_);
    } else {
        Source_ = std::make_unique<TFileSource>(name);
    }
}

// Paths of "-" are kept, as CheckFiles counts them. The labels are views of the caller's option
// names, which must outlive the result.
std::vector<TNamedFile> NamedFiles(const TArguments& arguments, std::span<const std::string_view> options) {
    std::vector<TNamedFile> files;
    for (std::string_view option : options)
        if (const std::string* path = arguments.Find(option)) files.push_back({option, *path});
    return files;
}

void CheckFiles(std::span<const TNamedFile> inputs, std::span<const TNamedFile> outputs) {
    const auto streamed = [](std::span<const TNamedFile> files) {
        return std::count_if(files.begin(), files.end(),
                             [](const TNamedFile& file) { return file.Path == StandardStream; });
    };
    if (streamed(inputs) > 1) throw TUsageError("only one input can come from standard input (\"-\")");
    if (streamed(outputs) > 1) throw TUsageError("only one output can go to standard output (\"-\")");
    // Each output is compared with every input and with the outputs before it, so a pair of
    // outputs is tested once: 1 with 0, then 2 with 0 and 1. Two inputs may be the same file,
    // since reading it twice does no harm.
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const TNamedFile& output = outputs[i];
        if (output.Path == StandardStream) continue;
        const auto clash = [&](const TNamedFile& other) {
            if (other.Path == StandardStream || !SameFile(output.Path, other.Path)) return;
            throw TUsageError(std::string(output.Label) + " " + QuotedName(output.Path) +
                              " is the same file as " + std::string(other.Label) +
                              (other.Path == output.Path ? "" : " " + QuotedName(other.Path)));
        };
        for (const TNamedFile& input : inputs)
            clash(input);
        for (std::size_t j = 0; j < i; ++j)
            clash(outputs[j]);
    }
}

// The result may be nullptr, so callers must test it before printing.
std::FILE* ReportStream(const TArguments& arguments, std::span<const std::string_view> outputOptions) {
    if (arguments.Quiet) return nullptr;
    return StandardOutputCount(arguments, outputOptions) > 0 ? stderr : stdout;
}

void WriteOutputs(const std::vector<TFileReplacement>& outputs) {
    std::vector<TFileReplacement> files;
    // Points into outputs, so the data is not copied. It holds one entry only, in keeping with the
    // single "-" that CheckFiles allows.
    const TFileReplacement* streamed = nullptr;
    for (const TFileReplacement& output : outputs) {
        if (output.Path == StandardStream)
            streamed = &output;
        else
            files.push_back(output);
    }
    if (streamed == nullptr) {
        ReplaceFilesTogether(files);
        return;
    }
    // Standard output joins the set, written with the devices before any file is touched.
    if (std::fflush(stdout) != 0)
        throw TError(ErrorKind::Write, "Stream write error", "standard output", errno);
    // This uses the descriptor directly, past the buffer of stdout; the flush above puts text
    // printed earlier ahead of the data.
    const TStreamOutput stream{STDOUT_FILENO, "standard output", streamed->Data};
    ReplaceFilesTogether(files, &stream);
}
