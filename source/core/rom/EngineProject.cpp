/*
 * Turns a finished engine ROM into the files of a buildable project, held in memory as names and
 * bytes. The path starts with a check that the image is fully accounted for. The fixed sources are
 * then copied from the embedded set, and what depends on the map is read back out of the image
 * through the program's label offsets and the block positions recorded in TRom. The text builders
 * depend on that check having run, because they index the image directly. EngineProjectOutputs
 * adds folder paths on top and exists in both builds; without the embedded program its call ends
 * in the error of the stub at the bottom.
 */
#include "EngineProject.h"

#include "Error.h"
#include "RomImage.h"

#ifdef TARNWICK_ROM_PROGRAM
#include "EngineProgram.h"
#include "EngineSources.h"
#endif

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>

// Replaces byte by byte, so the length stays the same and a two-byte UTF-8 character becomes two
// underscores: "my game.sfc" gives "my_game.sfc". A second pass changes nothing, so a name that
// has already been through here may be passed again.
std::string ProjectRomName(std::string_view romName) {
    if (romName.empty()) return "game.sfc";
    std::string name(romName);
    for (char& c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '.' || c == '_' || c == '-' || c == '+';
        if (!plain) c = '_';
    }
    return name;
}

// Nothing is written to disk here. A clash with romPath throws while the list is still being
// built, so the caller gets either the whole list or none of it.
std::vector<TFileReplacement> EngineProjectOutputs(const TRom& rom, const std::string& romPath,
                                                   const std::string& dir) {
    const bool streamed = romPath == "-";
    // The folder part is dropped because the Makefile builds the ROM beside its sources. The empty
    // name for a streamed ROM is what makes ProjectRomName choose its default.
    const std::string romName = streamed ? "" : std::filesystem::path(romPath).filename().string();
    std::vector<TFileReplacement> outputs;
    for (TProjectFile& file : EngineProjectFiles(rom, romName)) {
        std::string path = (std::filesystem::path(dir) / file.Name).string();
        if (!streamed && SameFile(path, romPath))
            throw TError(ErrorKind::FileCreate, "Cannot create file \"" + AbsolutePath(romPath) +
                                                    "\". It is the project's " + file.Name + " as well");
        // The loop holds the files by reference, so their bytes can be moved instead of copied.
        // The path is moved last, after the comparison that needs it.
        outputs.push_back({std::move(path), std::move(file.Bytes)});
    }
    return outputs;
}

#ifdef TARNWICK_ROM_PROGRAM

namespace {

constexpr std::size_t BankSize = RomBankSize;
// Sets the largest image a project can describe: 4 banks of 32 KiB, 128 KiB. RequireProjectLayout
// refuses anything larger.
constexpr std::size_t ProjectBanks = 4; // the banks of the linker configuration
constexpr std::size_t BlockBanks = 3;   // banks 0 to 2 hold the blocks (fly.cfg's BLOCKS segments)
// Start of a half-open range: the title's offset is 0x7FC0 ($FFC0 in the bank), so 32 bytes up to
// HeaderEnd belong to the header.
constexpr std::size_t HeaderStart = RomHeader::Title;
constexpr std::size_t HeaderEnd = 0x7FE0; // the vectors follow
constexpr std::string_view MapInclude = "map.inc";
constexpr std::string_view ChecksumScript = "checksum.sh";
constexpr std::size_t AddressSize = 3; // a block's address in the parameter block

// One of the map's LZ4 blocks as the project holds it: a file of its own and a label of map.inc.
struct TBlockFile {
    std::string_view File;
    std::string_view Label;
    std::size_t At;
    std::size_t Size;
};

// Positions and sizes come from the TRom record, not from the addresses patched into the program.
// The names are views of string literals, so copies of the entries stay valid after the array is
// gone.
std::array<TBlockFile, 2> BlockFiles(const TRom& rom) {
    return {{{"tilemap.lz4", "map_tilemap_lz4", rom.TilemapBlockAt, rom.TilemapBlock},
             {"tiles.lz4", "map_tiles_lz4", rom.TilesBlockAt, rom.TilesBlock}}};
}

// One value of the parameter block: its label's offset, its size and map.inc's name for it.
struct TParam {
    // A pointer to member, resolved against EngineProgramLabels where it is used, so the table
    // follows the program when its labels move.
    std::size_t TEngineProgramLabels::*Label;
    std::size_t Size;
    std::string_view Name;
    std::string_view Comment;
};
// Drives both the layout check and the text of map.inc, in this order. A size may be at most 4,
// since ReadValue returns 32 bits.
constexpr std::array<TParam, 8> Params = {{
    {&TEngineProgramLabels::fly_start_x, 4, "MAP_START_X", "1/256 map pixels, signed 32 bits"},
    {&TEngineProgramLabels::fly_start_y, 4, "MAP_START_Y", "1/256 map pixels, signed 32 bits"},
    {&TEngineProgramLabels::fly_start_height, 2, "MAP_START_HEIGHT", "1/16 pixel, 64 to 8192"},
    {&TEngineProgramLabels::fly_start_angle, 2, "MAP_START_ANGLE", "65536 a turn, 0 towards the top"},
    {&TEngineProgramLabels::fly_start_horizon, 2, "MAP_START_HORIZON", "the horizon's screen line, 0 to 223"},
    {&TEngineProgramLabels::fly_turn_step, 2, "MAP_TURN_STEP", "heading change per frame of a turn"},
    {&TEngineProgramLabels::fly_m7sel, 1, "MAP_M7SEL", "M7SEL: what lies outside the plane"},
    {&TEngineProgramLabels::fly_wrap, 1, "MAP_WRAP", "non-zero when the plane repeats"},
}};
constexpr std::size_t PaletteSize = 512;

// Little-endian: the loop runs from the last byte down, so the bytes 34 12 give $12 first and then
// $1234. Signed values come back as their bit pattern. Reading past the end throws through at().
std::uint32_t ReadValue(const std::vector<std::uint8_t>& rom, std::size_t at, std::size_t size) {
    std::uint32_t value = 0;
    for (std::size_t i = size; i-- > 0;)
        value = value << 8 | rom.at(at + i);
    return value;
}

// The digits are a minimum width with leading zeros, and a negative value shows as two's
// complement: -256 read as 4 bytes prints $FFFFFF00. The longest text, "$" with 8 digits and the
// final zero, fits the buffer.
std::string Hex(std::uint32_t value, int digits) {
    std::array<char, 16> text{};
    std::snprintf(text.data(), text.size(), "$%0*X", digits, static_cast<unsigned>(value));
    return text.data();
}

// Only widens. A longer text keeps its full length, so a long name can shift a column but never
// lose characters.
std::string Padded(std::string text, std::size_t width) {
    if (text.size() < width) text.resize(width, ' ');
    return text;
}

// Every byte the converter writes lies in the parameter block, the header or the map's blocks, laid
// out as fly.cfg says: a change to the program or the layout that the project does not follow is
// found here, not by a user's make.
void RequireProjectLayout(const TRom& rom) {
    const std::vector<std::uint8_t>& bytes = rom.Bytes;
    // Computes the layout again from the block sizes with the same function that BuildEngineRom
    // uses, so a ROM passes only if its recorded offsets and its size agree with it.
    const TEngineBlockLayout layout =
        EngineBlockLayout(EngineProgramLabels.fly_blocks, rom.TilemapBlock, rom.TilesBlock);
    if (bytes.size() != layout.Size || layout.Size > ProjectBanks * BankSize ||
        layout.Tilemap != rom.TilemapBlockAt || layout.Tiles != rom.TilesBlockAt)
        throw TError("the ROM is not laid out as the project's banks are");
    std::vector<bool> filled(bytes.size(), false);
    // fill_n checks no bounds. The layout comparison has to come first, because it establishes
    // that both blocks end inside the image.
    auto mark = [&](std::size_t from, std::size_t size) {
        std::fill_n(filled.begin() + static_cast<std::ptrdiff_t>(from), size, true);
    };
    for (const TParam& param : Params)
        mark(EngineProgramLabels.*param.Label, param.Size);
    // The two block addresses have no entry in Params: map.inc defines labels at the blocks
    // instead of giving numbers. They still differ from the bare program, so they must be marked.
    mark(EngineProgramLabels.fly_map_block, AddressSize);
    mark(EngineProgramLabels.fly_tiles_block, AddressSize);
    mark(EngineProgramLabels.fly_palette, PaletteSize);
    mark(HeaderStart, HeaderEnd - HeaderStart);
    for (const TBlockFile& block : BlockFiles(rom))
        mark(block.At, block.Size);
    // What is left unmarked must equal the assembled program in bank 0 and be zero in later banks,
    // which matches the zero fill that BuildEngineRom starts from.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        if (!filled[i] && bytes[i] != (i < BankSize ? EngineProgramBank[i] : 0))
            throw TError("the ROM holds bytes that the project does not describe");
}

// map.inc's macro of what bank `bank` holds of the blocks: each block's label where it starts, and
// its bytes there (the part of a block that runs across the bank's end).
std::string BlocksMacro(const TRom& rom, std::size_t bank) {
    std::array<TBlockFile, 2> blocks = BlockFiles(rom);
    // .incbin lines take effect in text order, so the blocks must be listed by offset. The array
    // order is not enough in general: tiles may sit in bank 0 while the tilemap went to bank 1.
    std::sort(blocks.begin(), blocks.end(),
              [](const TBlockFile& a, const TBlockFile& b) { return a.At < b.At; });
    std::string text =
        bank == 0 ? ".macro map_blocks\n" : ".macro map_blocks_bank" + std::to_string(bank) + "\n";
    const std::size_t start = bank * BankSize, end = start + BankSize;
    for (const TBlockFile& block : blocks) {
        // The part of the block inside this bank, as a half-open range. A block of 16000 bytes at
        // 52768 crosses 65536: bank 1 gets ", 0, 12768" and bank 2 gets ", 12768, 3232".
        const std::size_t from = std::max(block.At, start), to = std::min(block.At + block.Size, end);
        if (from >= to) continue;
        // The label is written only in the bank where the block starts; repeating it for the
        // remainder would define it twice.
        if (from == block.At) text += std::string(block.Label) + ":\n";
        text += "        .incbin \"" + std::string(block.File) + "\"";
        if (to - from != block.Size)
            text += ", " + std::to_string(from - block.At) + ", " + std::to_string(to - from);
        text += "\n";
    }
    return text + ".endmacro\n";
}

// Takes the values from the finished image and not from the options it was built with, so the text
// reproduces what the ROM really holds, after rounding and wrapping.
std::string MapIncludeText(const TRom& source) {
    const std::vector<std::uint8_t>& rom = source.Bytes;
    std::string text =
        "; The map that fly.s flies over, written by tarnwick-cli rom --project: where the flight\n"
        "; starts, how the plane repeats, the palette, the ROM's header and the map's LZ4 blocks\n"
        "; (tilemap.lz4, tiles.lz4).\n\n";
    for (const TParam& param : Params) {
        const std::uint32_t value = ReadValue(rom, EngineProgramLabels.*param.Label, param.Size);
        text += Padded(std::string(param.Name), 18) + "= " +
                Padded(Hex(value, static_cast<int>(2 * param.Size)), 12) + "; " + std::string(param.Comment) +
                "\n";
    }
    text += "\n; The 256 colours in the console's 15-bit form (CGRAM order), 512 bytes.\n"
            ".macro map_palette\n";
    const std::size_t palette = EngineProgramLabels.fly_palette;
    // Here row and i count colours, not bytes: 256 of them in 32 lines of 8. The byte offset is
    // therefore 2 * i, and the last colour of a line ends it with a newline instead of a comma.
    for (std::size_t row = 0; row < PaletteSize / 2; row += 8) {
        text += "        .word ";
        for (std::size_t i = row; i < row + 8; ++i)
            text += Hex(ReadValue(rom, palette + 2 * i, 2), 4) + (i + 1 < row + 8 ? ", " : "\n");
    }
    text += ".endmacro\n\n"
            "; The internal header at $FFC0. checksum.sh writes the checksum and its complement once the\n"
            "; ROM is linked (the sum of all its bytes, taken with these two as $FFFF and $0000).\n"
            ".macro map_header\n        .byte ";
    // The title as text where ca65 can take it so (RomTitle leaves printable ASCII only).
    const std::string title(rom.begin() + static_cast<std::ptrdiff_t>(HeaderStart),
                            rom.begin() + static_cast<std::ptrdiff_t>(RomHeader::MapMode));
    // One unsuitable character switches the whole title to hex bytes. A quote, for instance, would
    // end the string early.
    if (title.find_first_of("\"\\") == std::string::npos &&
        std::all_of(title.begin(), title.end(), [](char c) { return c >= 0x20 && c < 0x7F; })) {
        text += "\"" + title + "\"";
    } else {
        // The cast to an unsigned byte matters where char is signed: byte $E9 would otherwise be
        // extended and print as $FFFFFFE9.
        for (std::size_t i = 0; i < title.size(); ++i)
            text += (i > 0 ? ", " : "") + Hex(static_cast<std::uint8_t>(title[i]), 2);
    }
    text += " ; title\n";
    // The names must match the header bytes in order, from the map mode up to the checksum
    // complement: offsets 0x7FD5 to 0x7FDB.
    constexpr std::array<std::string_view, 7> Fields = {
        "map mode", "cartridge type", "ROM size: log2 KiB", "RAM size", "region", "developer", "version"};
    for (std::size_t i = 0; i < Fields.size(); ++i)
        text += "        .byte " + Hex(rom[RomHeader::MapMode + i], 2) + "        ; " +
                std::string(Fields[i]) + "\n";
    text += "        .word $FFFF, $0000  ; checksum complement, checksum\n"
            ".endmacro\n\n"
            "; The LZ4 blocks of the tilemap (map_tilemap_lz4) and of the tile pixels (map_tiles_lz4): in\n"
            "; bank 0 after the program those that fit there, the others from bank 1's start on.\n";
    // A bank that holds no part of a block still gets its macro, with an empty body, so the name
    // is defined whatever the size of the map.
    for (std::size_t bank = 0; bank < BlockBanks; ++bank)
        text += BlocksMacro(source, bank);
    return text;
}

// Expects a name already passed through ProjectRomName, since it is pasted into the rules without
// quoting.
std::string MakefileText(const std::string& romName) {
    std::string modules, includes;
    for (std::string_view module : EngineModules())
        modules += (modules.empty() ? "" : " ") + std::string(module);
    // The leading space stays, because the list is appended straight after "%.o: %.s". Every
    // module depends on all these includes and both blocks: make does not look inside .include or
    // .incbin, so a changed map would otherwise leave old objects in place.
    for (const TEngineSourceFile& file : EngineSourceFiles())
        if (file.Name.ends_with(".inc")) includes += " " + std::string(file.Name);
    const std::string config(EngineLinkerConfig());
    return "# Rebuilds " + romName +
           " with cc65 (ca65 and ld65): `make`. Written by tarnwick-cli rom --project.\n"
           "ROM     = " +
           romName +
           "\n"
           "MODULES = " +
           modules +
           "\n"
           "CA65    = ca65\n"
           "LD65    = ld65\n\n"
           "$(ROM): $(MODULES:=.o) " +
           config + " " + std::string(ChecksumScript) +
           "\n"
           "\t$(LD65) -C " +
           config +
           " -o $@ $(MODULES:=.o)\n"
           "\tsh " +
           std::string(ChecksumScript) +
           " $@\n\n"
           "%.o: %.s" +
           includes + " tilemap.lz4 tiles.lz4" +
           "\n"
           "\t$(CA65) -o $@ $<\n\n"
           "clean:\n"
           "\trm -f $(ROM) $(MODULES:=.o)\n\n"
           ".PHONY: clean\n";
}

// The order inside the script matters. The image is cut first, since bytes beyond its size would
// enter the sum; awk then skips the four checksum bytes and adds 510 for them. For a sum of $1234
// the complement is $EDCB and the bytes written are CB ED 34 12. The backslashes pass through C++,
// then a printf that yields octal escapes such as \313 for CB, then a second printf that turns
// those into raw bytes. conv=notrunc keeps dd from cutting off the rest of the ROM.
std::string ChecksumScriptText() {
    const std::string at = std::to_string(RomHeader::Complement);
    return "#!/bin/sh\n"
           "# Cuts a linked LoROM image to the size its header gives (1 KiB << the byte at $7FD7), then\n"
           "# writes the internal header's checksum into it: the sum of all its bytes, taken with the\n"
           "# complement as $FFFF and the checksum as 0 (whose bytes add up to 510, as any checksum and\n"
           "# its complement do), then its complement and it, little-endian, at $7FDC.\n"
           "#   sh checksum.sh GAME.sfc\n"
           "set -e\n"
           "rom=$1\n"
           "size=$(od -An -j " +
           std::to_string(RomHeader::RomSize) +
           " -N1 -tu1 \"$rom\")\n"
           "truncate -s $((1024 << size)) \"$rom\"\n"
           "sum=$(od -An -v -tu1 \"$rom\" | awk -v at=" +
           at +
           " '\n"
           "    { for (i = 1; i <= NF; i++) { if (n < at || n > at + 3) s += $i; n++ } }\n"
           "    END { print (s + 510) % 65536 }')\n"
           "complement=$((sum ^ 65535))\n"
           "bytes=$(printf '\\\\%03o\\\\%03o\\\\%03o\\\\%03o' $((complement & 255)) $((complement >> 8)) \\\n"
           "    $((sum & 255)) $((sum >> 8)))\n"
           "printf \"$bytes\" | dd of=\"$rom\" bs=1 seek=" +
           at + " conv=notrunc 2>/dev/null\n";
}

TProjectFile TextFile(std::string_view name, const std::string& text) {
    return {std::string(name), std::vector<std::uint8_t>(text.begin(), text.end())};
}

} // namespace

// The layout check runs before anything is built, because the code after it slices and indexes the
// image without bounds checks of its own.
std::vector<TProjectFile> EngineProjectFiles(const TRom& rom, std::string_view romName) {
    RequireProjectLayout(rom);
    std::vector<TProjectFile> files;
    // An embedded map.inc is left out here, so the generated one below is the only file of that
    // name.
    for (const TEngineSourceFile& file : EngineSourceFiles())
        if (file.Name != MapInclude)
            files.push_back({std::string(file.Name), {file.Bytes.begin(), file.Bytes.end()}});
    files.push_back(TextFile(MapInclude, MapIncludeText(rom)));
    for (const TBlockFile& block : BlockFiles(rom)) {
        const auto at = rom.Bytes.begin() + static_cast<std::ptrdiff_t>(block.At);
        files.push_back({std::string(block.File),
                         std::vector<std::uint8_t>(at, at + static_cast<std::ptrdiff_t>(block.Size))});
    }
    // The name is cleaned here, so callers may pass the raw file name or an empty one.
    files.push_back(TextFile("Makefile", MakefileText(ProjectRomName(romName))));
    files.push_back(TextFile(ChecksumScript, ChecksumScriptText()));
    return files;
}

#else

// Keeps the function linkable in a build without the program; EngineProjectOutputs reaches the
// user with this error as well.
std::vector<TProjectFile> EngineProjectFiles(const TRom&, std::string_view) {
    throw TError(ErrorKind::Range, std::string(RomProgramMissingText));
}

#endif
