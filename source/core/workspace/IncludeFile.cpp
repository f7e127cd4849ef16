#include "IncludeFile.h"

#include "Error.h"
#include "FileIO.h"

#include <algorithm>
#include <filesystem>

namespace {

// Half a VRAM image: the tilemap and tiles that Mode 7 reads, and the rest.
constexpr std::uint64_t VramHalfBytes = 32768;

std::string LowerExtension(const std::string& path) {
    std::string extension = std::filesystem::path(path).extension().string();
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return extension;
}

} // namespace

std::optional<TSourceLanguage> IncludeLanguage(const std::string& path) {
    const std::string extension = LowerExtension(path);
    if (extension == ".inc" || extension == ".s") return TSourceLanguage::Ca65;
    if (extension == ".asm") return TSourceLanguage::Wla;
    if (extension == ".h") return TSourceLanguage::C;
    return std::nullopt;
}

std::string PathFromInclude(const std::string& includePath, const std::string& binaryPath) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::absolute(fs::path(includePath)).lexically_normal().parent_path();
    const fs::path binary = fs::absolute(fs::path(binaryPath)).lexically_normal();
    fs::path relative = binary.lexically_relative(folder);
    if (relative.empty()) relative = binary;
    return relative.generic_string();
}

bool IsIncludableName(const std::string& path) {
    return std::none_of(path.begin(), path.end(), [](char c) {
        return c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
    });
}

std::string IncludeFileText(const std::string& includePath, TSourceLanguage language,
                            std::span<const TIncludedBinary> binaries, int tileCount) {
    const std::string symbol = SourceSymbol(includePath);
    const bool c = language == TSourceLanguage::C;
    auto name = [&](std::string_view suffix) {
        const std::string plain = symbol + "_" + std::string(suffix);
        return c ? UpperSymbol(plain) : plain;
    };
    std::string out;
    AppendComment(out, language,
                  "Mode 7 data written by tarnwick-cli. The binaries are the data; this file only names");
    AppendComment(out, language,
                  c ? "them: link their bytes in under these names (objcopy, #embed)."
                  : language == TSourceLanguage::Ca65
                      ? "them from this file's folder: assemble with --bin-include-dir FOLDER."
                      : "them from this file's folder.");
    const std::string guard = UpperSymbol(symbol) + "_H";
    if (c) out += "#ifndef " + guard + "\n#define " + guard + "\n";
    out += '\n';
    AppendConstant(out, language, name("tile_count"), std::to_string(tileCount));
    for (const TIncludedBinary& binary : binaries) {
        AppendConstant(out, language, name(binary.Kind + "_size"),
                       std::to_string(binary.Size) + (c ? "u" : ""));
        if (binary.DecompressedSize != 0)
            AppendConstant(out, language, name(binary.Kind + "_decompressed_size"),
                           std::to_string(binary.DecompressedSize) + (c ? "u" : ""));
    }
    const bool ca65 = language == TSourceLanguage::Ca65;
    const std::string segment = UpperSymbol(symbol);
    std::string openSection; // the one open last (WLA-DX closes each section it opens)
    auto section = [&](const std::string& suffix) {
        if (ca65) {
            out += "\n.segment \"" + segment + suffix + "\"\n";
            openSection = suffix;
            return;
        }
        if (!openSection.empty()) out += ".ENDS\n";
        out += "\n.SECTION \"" + segment + suffix + "\"\n";
        openSection = suffix;
    };
    // A range of the file under its own label: ".incbin NAME, START, COUNT" or ".INCBIN NAME SKIP
    // START READ COUNT".
    auto incbin = [&](const std::string& label, const std::string& file, std::uint64_t start,
                      std::uint64_t count, bool whole) {
        AppendLabel(out, label);
        if (ca65)
            out += "    .incbin " + file +
                   (whole ? "" : ", " + std::to_string(start) + ", " + std::to_string(count));
        else
            out +=
                "    .INCBIN " + file +
                (whole ? ""
                       : (start ? " SKIP " + std::to_string(start) : "") + " READ " + std::to_string(count));
        out += '\n';
    };
    for (const TIncludedBinary& binary : binaries) {
        const std::string relative = PathFromInclude(includePath, binary.Path);
        if (!IsIncludableName(relative))
            throw TError(ErrorKind::FileCreate,
                         "Cannot create file \"" + AbsolutePath(includePath) + "\". It cannot name \"" +
                             relative + "\"",
                         includePath, 0);
        const std::string file = "\"" + relative + "\"";
        if (c) {
            out += "\n// " + file + "\n";
            out += "extern const unsigned char " + symbol + "_" + binary.Kind + "[" +
                   name(binary.Kind + "_size") + "];\n";
            continue;
        }
        if (binary.DecompressedSize != 0) {
            section("_" + UpperSymbol(binary.Kind));
            incbin(symbol + "_" + binary.Kind, file, 0, binary.Size, true);
            continue;
        }
        if (binary.Kind != "vram") {
            if (openSection == "_DATA")
                out += '\n';
            else
                section("_DATA");
            openSection = "_DATA";
            incbin(symbol + "_" + binary.Kind, file, 0, binary.Size, true);
            continue;
        }
        // A LoROM bank holds 32 KiB: the image goes in two halves that the linker may place apart.
        const std::uint64_t low = std::min<std::uint64_t>(binary.Size, VramHalfBytes);
        section("_VRAM_LO");
        incbin(symbol + "_vram_lo", file, 0, low, false);
        if (binary.Size > low) {
            section("_VRAM_HI");
            AppendComment(out, language,
                          "The second half is all zero after a picture import: a game may clear");
            AppendComment(out, language, "that part of VRAM instead of copying it.");
            incbin(symbol + "_vram_hi", file, low, binary.Size - low, false);
        }
    }
    if (!c && !ca65 && !openSection.empty()) out += ".ENDS\n";
    if (c) out += "\n#endif\n";
    return out;
}

void WriteIncludeFile(const std::string& includePath, std::span<const TIncludedBinary> binaries,
                      int tileCount) {
    const std::optional<TSourceLanguage> language = IncludeLanguage(includePath);
    if (!language)
        throw TError(ErrorKind::FileCreate,
                     "Cannot create file \"" + AbsolutePath(includePath) +
                         "\". An include file ends in .inc, .s, .asm or .h",
                     includePath, 0);
    const std::string text = IncludeFileText(includePath, *language, binaries, tileCount);
    ReplaceFileAtomically(includePath,
                          std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}
