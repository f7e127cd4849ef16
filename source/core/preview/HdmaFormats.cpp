#include "HdmaFormats.h"

#include "Error.h"
#include "HdmaTables.h"
#include "SourceText.h"

#include <array>

namespace {

constexpr std::array<std::string_view, 4> RegisterNames = {"m7a", "m7b", "m7c", "m7d"};

std::uint16_t Word(std::int16_t value) {
    return static_cast<std::uint16_t>(value);
}

std::string Decimal(std::size_t value) {
    return std::to_string(value);
}

// Writes the matrix of a set as source text in one of the three languages.
class THdmaSourceWriter {
  public:
    THdmaSourceWriter(const THdmaSet& set, TSourceLanguage language, const std::string& symbol)
        : Set_(set), Language_(language), Symbol_(symbol) {}

    std::string Text() {
        const int hidden = HiddenTopLines(Set_.Lines.front());
        const std::size_t tableSize = HdmaTableSize(hidden);
        const std::size_t setSize = 4 * tableSize;
        Header(tableSize);
        Constant("table_size", Decimal(tableSize));
        if (Set_.ByHeading) {
            Constant("headings", Decimal(Set_.Lines.size()));
            Constant("set_size", Decimal(setSize));
        }
        const std::vector<std::size_t> offsets =
            Set_.ByHeading ? HeadingSetOffsets(setSize, Set_.Lines.size()) : std::vector<std::size_t>{0};
        SetSize_ = setSize;
        Offsets_ = offsets;
        if (Set_.ByHeading) Constant("pieces", Decimal(offsets.back() / HeadingPieceBytes + 1));
        RegisterConstants();
        if (Language_ == TSourceLanguage::C && !Set_.ByHeading) {
            Out_ +=
                "\nconst unsigned char " + Symbol_ + "_hdma[" + Decimal(offsets.back() + setSize) + "] = {\n";
        } else {
            Out_ += '\n';
        }
        std::size_t written = 0;
        for (std::size_t k = 0; k < Set_.Lines.size(); ++k) {
            const std::string heading = Set_.ByHeading ? Symbol_ + "_" + std::to_string(k) : Symbol_;
            if (Set_.ByHeading) {
                if (offsets[k] % HeadingPieceBytes == 0 || offsets[k] != written) Piece(offsets[k], written);
                Place(heading, offsets[k]);
            }
            for (std::size_t r = 0; r < 4; ++r) {
                Place(heading + "_" + std::string(RegisterNames[r]), offsets[k] + r * tableSize);
                AppendByteRows(Out_, Language_, EncodeHdmaTable(Set_.Lines[k], MatrixRegisters[r]));
            }
            written = offsets[k] + setSize;
        }
        if (Language_ == TSourceLanguage::C) Out_ += "};\n";
        if (Set_.ByHeading) Segment("DATA");
        TmTable(hidden);
        if (Set_.ByHeading) HeadingTables(offsets);
        if (Set_.ByHeading && Language_ == TSourceLanguage::Wla) Out_ += ".ENDS\n";
        return Out_;
    }

  private:
    void Comment(std::string_view text) { AppendComment(Out_, Language_, text); }

    // Each 32 KiB piece of a heading set in a segment (WLA-DX: section) of its own, <SYMBOL>_HDMA_<n>,
    // so that a LoROM layout puts each in a bank and a HiROM layout two in one; the piece before is
    // filled up with zeros, so that pieces linked one after another keep the offsets. In C each piece
    // is an array of its own, <symbol>_hdma_<n>, which the game's layout places like a segment.
    void Piece(std::size_t offset, std::size_t written) {
        const std::size_t piece = offset / HeadingPieceBytes;
        if (Language_ == TSourceLanguage::C) {
            if (offset != 0) Out_ += "};\n\n";
            Out_ += "const unsigned char " + PieceName(piece) + "[" + Decimal(PieceSize(piece)) + "] = {\n";
            return;
        }
        const std::size_t gap = offset - written;
        if (gap > 0)
            Out_ += (Language_ == TSourceLanguage::Ca65 ? "    .res " : "    .DSB ") + Decimal(gap) +
                    (Language_ == TSourceLanguage::Ca65 ? ", 0\n" : " 0\n");
        Segment("HDMA_" + Decimal(piece));
    }

    std::string PieceName(std::size_t piece) const { return Symbol_ + "_hdma_" + Decimal(piece); }

    // The bytes of a piece up to the end of its last set.
    std::size_t PieceSize(std::size_t piece) const {
        std::size_t end = 0;
        for (std::size_t offset : Offsets_)
            if (offset / HeadingPieceBytes == piece) end = offset + SetSize_;
        return end - piece * HeadingPieceBytes;
    }

    // Where a set's or table's bytes are, as C names them: the piece's array and the place in it.
    std::string CPlace(std::size_t offset) const {
        return PieceName(offset / HeadingPieceBytes) + " + " + Decimal(offset % HeadingPieceBytes);
    }

    void Segment(const std::string& suffix) {
        const std::string name = UpperSymbol(Symbol_) + "_" + suffix;
        if (Language_ == TSourceLanguage::Ca65) {
            Out_ += ".segment \"" + name + "\"\n";
        } else if (Language_ == TSourceLanguage::Wla) {
            if (Open_) Out_ += ".ENDS\n";
            Out_ += ".SECTION \"" + name + "\"\n";
            Open_ = true;
        }
    }

    void Constant(std::string_view suffix, const std::string& value) {
        const std::string name = Symbol_ + "_" + std::string(suffix);
        AppendConstant(Out_, Language_, Language_ == TSourceLanguage::C ? UpperSymbol(name) : name, value);
    }

    // An assembler gets a label; C, whose tables are arrays, gets the place in them.
    void Place(const std::string& name, std::size_t offset) {
        if (Language_ != TSourceLanguage::C)
            AppendLabel(Out_, name);
        else if (Set_.ByHeading)
            Out_ += "    // " + name + ": " + CPlace(offset) + "\n";
        else
            Out_ += "    // " + name + ": offset " + Decimal(offset) + "\n";
    }

    void Header(std::size_t tableSize) {
        Comment("Mode 7 matrix tables for HDMA, written by tarnwick-cli.");
        Comment("Each table is read by one HDMA channel in transfer mode 2 (one register written twice,");
        Comment("low byte first) from the first visible line; its destination is M7A ($211B), M7B");
        Comment("($211C), M7C ($211D) or M7D ($211E). Every table is " + Decimal(tableSize) +
                " bytes; the four follow one another.");
        if (Set_.ByHeading) {
            Comment("One set of four tables per heading; heading k turns k * 360 / " +
                    Decimal(Set_.Lines.size()) + " degrees clockwise.");
            Comment("The offsets table gives where each set starts; vofs_delta gives BG1VOFS - M7Y for it.");
            if (Language_ == TSourceLanguage::C) {
                Comment("No set crosses a 32 KiB piece (a LoROM bank, half a HiROM bank): each piece is an "
                        "array");
                Comment("of its own, " + Symbol_ +
                        "_hdma_0, _1 ..., that the game's layout keeps inside a bank;");
                Comment(Symbol_ + "_hdma_pieces lists them, " + Symbol_ +
                        "_sets gives where each heading's set starts.");
            } else {
                Comment("No set crosses a 32 KiB piece (a LoROM bank, half a HiROM bank): each piece is a "
                        "segment");
                Comment("of its own, " + UpperSymbol(Symbol_) +
                        "_HDMA_0, _1 ..., filled up with zeros but the last, so that");
                Comment("pieces linked one after another keep the offsets; the rest is in " +
                        UpperSymbol(Symbol_) + "_DATA.");
                Comment(Symbol_ +
                        "_sets gives each set's address as linked (bank and address), for the channels.");
            }
            Comment("M7X, M7Y and BG1HOFS below are those of the camera position given; for any other");
            Comment("whole-pixel position set M7X, M7Y to it and BG1HOFS = M7X - 128.");
        }
        if (Language_ == TSourceLanguage::C)
            Comment("Table k (0 M7A, 1 M7B, 2 M7C, 3 M7D) starts k * TABLE_SIZE bytes into its set.");
        else
            Comment("Labels: " + Symbol_ + (Set_.ByHeading ? "_<heading>" : "") + "_m7a, _m7b, _m7c, _m7d.");
    }

    void RegisterConstants() {
        const TMode7Registers& r = Set_.Lines.front().front();
        Constant("m7x", HexNumber(Language_, Word(r.X0), 4));
        Constant("m7y", HexNumber(Language_, Word(r.Y0), 4));
        Constant("bg1hofs", HexNumber(Language_, Word(r.H), 4));
        if (!Set_.ByHeading) Constant("bg1vofs", HexNumber(Language_, Word(r.V), 4));
        Constant("m7sel", HexNumber(Language_, M7SelValue(Set_.Over), 2));
    }

    // Without it the console draws the lines above the horizon with one colour of the map where the
    // preview shows the backdrop: the layer must be hidden there. Sprites stay on. The horizon is
    // shared by every heading, so one table serves a whole set.
    void TmTable(int hidden) {
        const std::vector<std::uint8_t> table = EncodeTmTable(hidden);
        Out_ += '\n';
        Comment("TM ($212C) per line, for a fifth HDMA channel in transfer mode 0 (one register written");
        Comment("once): $10 (sprites only) on the " + Decimal(static_cast<std::size_t>(hidden)) +
                " lines above the horizon, $11 (the layer and sprites) below.");
        if (Language_ == TSourceLanguage::C) {
            Out_ += "const unsigned char " + Symbol_ + "_tm[" + Decimal(table.size()) + "] = {\n";
            AppendByteRows(Out_, Language_, table);
            Out_ += "};\n";
        } else {
            AppendLabel(Out_, Symbol_ + "_tm");
            AppendByteRows(Out_, Language_, table);
        }
    }

    // The offset of each heading's set (24 bits, so that it reaches past one bank) and the
    // difference BG1VOFS - M7Y that goes with it (16 bits).
    void HeadingTables(const std::vector<std::size_t>& starts) {
        const std::size_t count = Set_.Lines.size();
        std::vector<std::string> offsets, deltas;
        for (std::size_t k = 0; k < count; ++k) {
            const TMode7Registers& r = Set_.Lines[k].front();
            offsets.push_back(HexNumber(Language_, static_cast<std::uint32_t>(starts[k]), 6));
            deltas.push_back(HexNumber(Language_, Word(static_cast<std::int16_t>(r.V - r.Y0)), 4));
        }
        if (Language_ == TSourceLanguage::C) {
            Out_ += "\nconst unsigned long " + Symbol_ + "_offsets[" + Decimal(count) + "] = {\n";
            Rows(offsets, "   ", " ", ",");
            Out_ += "};\n\nconst unsigned short " + Symbol_ + "_vofs_delta[" + Decimal(count) + "] = {\n";
            Rows(deltas, "   ", " ", ",");
            const std::size_t pieces = starts.back() / HeadingPieceBytes + 1;
            Out_ +=
                "};\n\nconst unsigned char* const " + Symbol_ + "_hdma_pieces[" + Decimal(pieces) + "] = {\n";
            for (std::size_t p = 0; p < pieces; ++p)
                Out_ += "    " + PieceName(p) + ",\n";
            Out_ += "};\n\nconst unsigned char* const " + Symbol_ + "_sets[" + Decimal(count) + "] = {\n";
            for (std::size_t k = 0; k < count; ++k)
                Out_ += "    " + CPlace(starts[k]) + ",\n";
            Out_ += "};\n";
            return;
        }
        const bool ca65 = Language_ == TSourceLanguage::Ca65;
        AppendLabel(Out_, Symbol_ + "_offsets");
        Rows(offsets, ca65 ? "    .faraddr " : "    .DL ", "", "");
        AppendLabel(Out_, Symbol_ + "_vofs_delta");
        Rows(deltas, ca65 ? "    .word " : "    .DW ", "", "");
        // The sets by their labels, so that the linker gives the addresses a game points the channels at.
        std::vector<std::string> sets;
        for (std::size_t k = 0; k < count; ++k)
            sets.push_back(Symbol_ + "_" + Decimal(k));
        AppendLabel(Out_, Symbol_ + "_sets");
        Rows(sets, ca65 ? "    .faraddr " : "    .DL ", "", "");
    }

    // Values 8 to a row; assemblers separate them by commas, C ends each with one.
    void Rows(const std::vector<std::string>& values, std::string_view start, std::string_view before,
              std::string_view after) {
        constexpr std::size_t PerRow = 8;
        const bool c = Language_ == TSourceLanguage::C;
        for (std::size_t row = 0; row < values.size(); row += PerRow) {
            Out_ += start;
            for (std::size_t i = row; i < std::min(values.size(), row + PerRow); ++i) {
                if (!c && i != row) Out_ += ',';
                Out_.append(before).append(values[i]).append(after);
            }
            Out_ += '\n';
        }
    }

    const THdmaSet& Set_;
    TSourceLanguage Language_;
    std::string Symbol_;
    std::string Out_;
    bool Open_ = false;                // a WLA-DX section is open
    std::size_t SetSize_ = 0;          // the bytes of one heading's four tables
    std::vector<std::size_t> Offsets_; // where each set starts in the pieces' layout
};

} // namespace

std::optional<THdmaFormat> HdmaFormatByName(std::string_view name) {
    if (name == "raw") return THdmaFormat::Raw;
    if (name == "hdma") return THdmaFormat::Hdma;
    if (name == "ca65") return THdmaFormat::Ca65;
    if (name == "wla") return THdmaFormat::Wla;
    if (name == "c") return THdmaFormat::C;
    return std::nullopt;
}

std::vector<std::size_t> HeadingSetOffsets(std::size_t setSize, std::size_t count) {
    if (setSize == 0 || setSize > HeadingPieceBytes)
        throw TError(ErrorKind::Range, "a heading set must fit 32 KiB");
    std::vector<std::size_t> offsets;
    offsets.reserve(count);
    std::size_t at = 0;
    for (std::size_t k = 0; k < count; ++k) {
        if (at % HeadingPieceBytes + setSize > HeadingPieceBytes)
            at += HeadingPieceBytes - at % HeadingPieceBytes;
        offsets.push_back(at);
        at += setSize;
    }
    return offsets;
}

double HeadingAngle(int k, int headings) {
    return k * 360.0 / headings;
}

THdmaSet HeadingSet(const TMode7Camera& camera, int headings, TScreenOver over, int& saturatedLines) {
    if (headings < 1 || headings > MaxHeadings)
        throw TError(ErrorKind::Range, "headings must be from 1 to " + std::to_string(MaxHeadings));
    THdmaSet set;
    set.ByHeading = true;
    set.Over = over;
    saturatedLines = 0;
    for (int k = 0; k < headings; ++k) {
        TMode7Camera turned = camera;
        turned.Angle = HeadingAngle(k, headings);
        const TCameraLines lines = CameraLines(turned);
        set.Lines.push_back(lines.Lines);
        saturatedLines += lines.SaturatedLines;
    }
    return set;
}

std::uint8_t M7SelValue(TScreenOver over) {
    switch (over) {
    case TScreenOver::Wrap:
        return 0x00;
    case TScreenOver::Transparent:
        return 0x80;
    case TScreenOver::Tile0:
        return 0xC0;
    }
    return 0x00;
}

std::vector<std::uint8_t> EncodeHdmaSet(const THdmaSet& set, THdmaFormat format, const std::string& symbol) {
    if (set.Lines.empty()) throw TError(ErrorKind::Range, "an HDMA set needs at least one camera");
    std::vector<std::uint8_t> out;
    auto append = [&out](const std::vector<std::uint8_t>& bytes) {
        out.insert(out.end(), bytes.begin(), bytes.end());
    };
    switch (format) {
    case THdmaFormat::Raw:
        for (const TMode7Lines& lines : set.Lines)
            append(EncodeMatrixTables(lines));
        return out;
    case THdmaFormat::Hdma: {
        if (!set.ByHeading) return EncodeHdmaMatrix(set.Lines.front());
        const std::size_t setSize = 4 * HdmaTableSize(HiddenTopLines(set.Lines.front()));
        const std::vector<std::size_t> offsets = HeadingSetOffsets(setSize, set.Lines.size());
        for (std::size_t k = 0; k < set.Lines.size(); ++k) {
            out.resize(offsets[k], 0); // the zeros that keep a set from crossing a bank
            append(EncodeHdmaMatrix(set.Lines[k]));
        }
        return out;
    }
    case THdmaFormat::Ca65:
    case THdmaFormat::Wla:
    case THdmaFormat::C: {
        const TSourceLanguage language = format == THdmaFormat::Ca65  ? TSourceLanguage::Ca65
                                         : format == THdmaFormat::Wla ? TSourceLanguage::Wla
                                                                      : TSourceLanguage::C;
        const std::string text = THdmaSourceWriter(set, language, symbol).Text();
        return {text.begin(), text.end()};
    }
    }
    return out;
}
