#include "JpegReader.h"

#include "Error.h"

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

// After the standard headers: jpeglib.h needs size_t and FILE declared.
#include <jpeglib.h>
// (After jpeglib.h, which it needs.)
#include <jerror.h>

namespace {

constexpr std::size_t ChunkBytes = std::size_t{1} << 16;
constexpr int BlockCoefficients = DCTSIZE2;
// Every block a scan passes over costs this much besides the coefficients of its band, so that a
// scan of one coefficient a block counts as the work it is.
constexpr std::uint64_t BlockVisitCost = 8;
// And every scan costs this much to start, so that a tiny picture of endless scans is no cheaper
// to refuse than a large one (measured: a scan's set-up takes as long as 2,000 coefficients).
constexpr std::uint64_t ScanCost = 4096;
// What libjpeg may allocate for one picture besides the coefficients (row buffers, tables).
constexpr long MaxWorkingBytes = 16L << 20;
constexpr int ExifOrientationTag = 0x0112;

[[noreturn]] void Fail(const std::string& what) {
    throw TError(ErrorKind::InvalidGraphic, "JPEG picture " + what);
}

// Everything one decoding needs, on the heap and made before the jump point is set, so that a jump
// back from inside libjpeg leaves no object of ours half made or undestroyed.
struct TJpegState {
    jpeg_decompress_struct Info{};
    jpeg_error_mgr Errors{};
    jpeg_source_mgr Input{};
    jpeg_progress_mgr Progress{};
    std::jmp_buf Jump{};
    bool Created = false;

    TByteSource* Source = nullptr;
    std::uint64_t Offset = 0; // of the next byte to fetch
    std::array<JOCTET, ChunkBytes> Buffer{};
    std::exception_ptr SourceError;
    bool CutShort = false;

    std::array<char, JMSG_LENGTH_MAX + 32> Message{}; // why the decoding stopped (libjpeg's text and ours)
    std::uint64_t CoefficientsPerScan = 0;            // of all components, for the work bound
    bool CountScans = false;                          // a file of several scans: each is counted
    int ScanCounted = 0;
    std::uint64_t DecodeWork = 0;

    std::vector<std::uint8_t> Exif; // the first EXIF block, from "Exif" on
    bool ExifSeen = false;

    ~TJpegState() {
        if (Created) jpeg_destroy_decompress(&Info);
    }
};

TJpegState& StateOf(j_common_ptr info) {
    return *static_cast<TJpegState*>(info->client_data);
}

// Leaves the decoding from wherever libjpeg is; the caller's jump point turns Message into a TError.
[[noreturn]] void Stop(TJpegState& state, const char* text) {
    std::snprintf(state.Message.data(), state.Message.size(), "%s", text);
    std::longjmp(state.Jump, 1);
}

[[noreturn]] void OnError(j_common_ptr info) {
    TJpegState& state = StateOf(info);
    std::array<char, JMSG_LENGTH_MAX> text{};
    (*info->err->format_message)(info, text.data());
    std::snprintf(state.Message.data(), state.Message.size(), "is not valid: %s", text.data());
    std::longjmp(state.Jump, 1);
}

// Warnings (extra bytes before a marker, a damaged but readable block) leave a picture that
// photo viewers show as it is; libjpeg's own report would go to standard error. Scan data that
// ends before the rows it must hold is a file cut short, whose missing rows libjpeg would make grey.
void OnMessage(j_common_ptr info, int level) {
    if (level < 0 && info->err->msg_code == JWRN_HIT_MARKER) Stop(StateOf(info), "is cut short");
}

void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

boolean FillInput(j_decompress_ptr info) {
    TJpegState& state = StateOf(reinterpret_cast<j_common_ptr>(info));
    std::size_t got = 0;
    try {
        got = state.Source->ReadAt(state.Offset, state.Buffer);
    } catch (...) {
        state.SourceError = std::current_exception();
    }
    if (state.SourceError) Stop(state, "could not be read");
    if (got == 0) {
        state.CutShort = true;
        Stop(state, "is cut short");
    }
    state.Offset += got;
    state.Input.next_input_byte = state.Buffer.data();
    state.Input.bytes_in_buffer = got;
    return TRUE;
}

void SkipInput(j_decompress_ptr info, long count) {
    TJpegState& state = StateOf(reinterpret_cast<j_common_ptr>(info));
    if (count <= 0) return;
    const auto skip = static_cast<std::size_t>(count);
    if (skip <= state.Input.bytes_in_buffer) {
        state.Input.next_input_byte += skip;
        state.Input.bytes_in_buffer -= skip;
        return;
    }
    state.Offset += skip - state.Input.bytes_in_buffer;
    state.Input.bytes_in_buffer = 0;
}

int NextByte(TJpegState& state) {
    if (state.Input.bytes_in_buffer == 0) FillInput(&state.Info);
    --state.Input.bytes_in_buffer;
    return *state.Input.next_input_byte++;
}

// APP1 markers read here rather than kept by libjpeg, which would hold every one of them: only the
// first EXIF block is kept, at most one marker long.
boolean ReadApp1(j_decompress_ptr info) {
    TJpegState& state = StateOf(reinterpret_cast<j_common_ptr>(info));
    int length = NextByte(state) << 8;
    length += NextByte(state);
    length -= 2;
    if (length <= 0) return TRUE;
    if (state.ExifSeen) {
        SkipInput(info, length);
        return TRUE;
    }
    // Other blocks (XMP) may come first.
    state.Exif.resize(static_cast<std::size_t>(length));
    for (std::uint8_t& byte : state.Exif)
        byte = static_cast<std::uint8_t>(NextByte(state));
    state.ExifSeen = state.Exif.size() >= 6 && std::memcmp(state.Exif.data(), "Exif\0\0", 6) == 0;
    if (!state.ExifSeen) state.Exif.clear();
    return TRUE;
}

// Each scan of a file of several scans passes over every block of the components it holds.
void OnProgress(j_common_ptr common) {
    TJpegState& state = StateOf(common);
    const j_decompress_ptr info = &state.Info;
    if (!state.CountScans || info->input_scan_number <= state.ScanCounted || info->comps_in_scan <= 0) return;
    state.ScanCounted = info->input_scan_number;
    std::uint64_t blocks = 0;
    for (int c = 0; c < info->comps_in_scan; ++c) {
        const jpeg_component_info* component = info->cur_comp_info[c];
        blocks += std::uint64_t{component->width_in_blocks} * component->height_in_blocks;
    }
    const int band = std::clamp(info->Se - info->Ss + 1, 1, BlockCoefficients);
    state.DecodeWork += ScanCost + blocks * (static_cast<std::uint64_t>(band) + BlockVisitCost);
    if (state.DecodeWork > MaxJpegDecodedCoefficients) Stop(state, "needs too much decoding: too many scans");
}

// The picture as shown: the stored pixel at column x, row y of a width x height picture goes to
// the returned place for each EXIF orientation (2 to 8 mirror or turn it).
struct TTurn {
    int Orientation = 1;
    int Width = 0, Height = 0; // stored

    bool Transposed() const { return Orientation >= 5; }
    int ShownWidth() const { return Transposed() ? Height : Width; }
    int ShownHeight() const { return Transposed() ? Width : Height; }

    void Place(int x, int y, int& shownX, int& shownY) const {
        const int right = Width - 1 - x, bottom = Height - 1 - y;
        switch (Orientation) {
        case 2:
            shownX = right, shownY = y;
            break;
        case 3:
            shownX = right, shownY = bottom;
            break;
        case 4:
            shownX = x, shownY = bottom;
            break;
        case 5:
            shownX = y, shownY = x;
            break;
        case 6:
            shownX = bottom, shownY = x;
            break;
        case 7:
            shownX = bottom, shownY = right;
            break;
        case 8:
            shownX = y, shownY = right;
            break;
        default:
            shownX = x, shownY = y;
            break;
        }
    }

    // Whether the kept part lies in the last stored rows (else in the first), or columns.
    bool FromBottom() const {
        return Orientation == 3 || Orientation == 4 || Orientation == 6 || Orientation == 7;
    }
    bool FromRight() const {
        return Orientation == 2 || Orientation == 3 || Orientation == 7 || Orientation == 8;
    }
};

std::uint64_t CoefficientBytes(const jpeg_decompress_struct& info) {
    std::uint64_t bytes = 0;
    for (int c = 0; c < info.num_components; ++c) {
        const jpeg_component_info& component = info.comp_info[c];
        const auto round = [](std::uint64_t n, int to) { return (n + to - 1) / to * to; };
        bytes += round(component.width_in_blocks, component.h_samp_factor) *
                 round(component.height_in_blocks, component.v_samp_factor) * BlockCoefficients *
                 sizeof(JCOEF);
    }
    return bytes;
}

// CMYK from Adobe's applications (which write the APP14 marker) is stored inverted: 255 is no ink.
void CmykToRgba(std::uint8_t* pixel, bool inverted) {
    int c = pixel[0], m = pixel[1], y = pixel[2], k = pixel[3];
    if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
    pixel[0] = static_cast<std::uint8_t>((c * k + 127) / 255);
    pixel[1] = static_cast<std::uint8_t>((m * k + 127) / 255);
    pixel[2] = static_cast<std::uint8_t>((y * k + 127) / 255);
    pixel[3] = 255;
}

// The decoding itself, between the jump point and libjpeg: returns false with state.Message set
// when libjpeg or a bound stopped it. Nothing with a destructor lives in this frame.
bool Decode(TJpegState& state, TRgbaPicture& picture, std::vector<std::uint8_t>& row) {
    if (setjmp(state.Jump) != 0) return false;
    jpeg_decompress_struct& info = state.Info;
    jpeg_create_decompress(&info);
    state.Created = true;
    info.client_data = &state;
    info.mem->max_memory_to_use = MaxWorkingBytes + static_cast<long>(MaxJpegCoefficientBytes);
    state.Input.init_source = InitSource;
    state.Input.fill_input_buffer = FillInput;
    state.Input.skip_input_data = SkipInput;
    state.Input.resync_to_restart = jpeg_resync_to_restart;
    state.Input.term_source = TermSource;
    info.src = &state.Input;
    state.Progress.progress_monitor = OnProgress;
    info.progress = &state.Progress;
    jpeg_set_marker_processor(&info, JPEG_APP0 + 1, ReadApp1);

    jpeg_read_header(&info, TRUE);
    if (info.image_width == 0 || info.image_height == 0) Stop(state, "is empty");
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    state.CountScans = jpeg_has_multiple_scans(&info);
    if (state.CountScans && CoefficientBytes(info) > MaxJpegCoefficientBytes)
        Stop(state, "is too large: its scans would keep more than 48 MiB of coefficients");
    for (int c = 0; c < info.num_components; ++c)
        state.CoefficientsPerScan += std::uint64_t{info.comp_info[c].width_in_blocks} *
                                     info.comp_info[c].height_in_blocks * BlockCoefficients;

    TTurn turn;
    turn.Orientation = JpegExifOrientation(state.Exif);
    turn.Width = static_cast<int>(info.image_width);
    turn.Height = static_cast<int>(info.image_height);
    picture.SourceWidth = turn.ShownWidth();
    picture.SourceHeight = turn.ShownHeight();
    picture.Width = std::min(turn.ShownWidth(), TRgbaPicture::MaxSide);
    picture.Height = std::min(turn.ShownHeight(), TRgbaPicture::MaxSide);
    // The stored rows and columns that hold the kept part.
    const int keptRows = turn.Transposed() ? picture.Width : picture.Height;
    const int keptColumns = turn.Transposed() ? picture.Height : picture.Width;
    const int firstRow = turn.FromBottom() ? turn.Height - keptRows : 0;
    const int firstColumn = turn.FromRight() ? turn.Width - keptColumns : 0;
    // Rows are decoded from the top down to the last one kept.
    const std::uint64_t rowsDecoded = static_cast<std::uint64_t>(firstRow) + keptRows;
    state.DecodeWork += state.CoefficientsPerScan * rowsDecoded / static_cast<std::uint64_t>(turn.Height);
    if (state.DecodeWork > MaxJpegDecodedCoefficients) Stop(state, "needs too much decoding: too many rows");

    jpeg_start_decompress(&info);
    if (info.output_components != 4) Stop(state, "has a colour layout that is not read");
    picture.Pixels.assign(std::size_t(picture.Width) * picture.Height * 4, 0);
    row.resize(std::size_t(info.output_width) * 4);
    JSAMPROW rows[1] = {row.data()};
    for (int y = 0; y < firstRow + keptRows; ++y) {
        if (jpeg_read_scanlines(&info, rows, 1) != 1) Stop(state, "is cut short");
        if (y < firstRow) continue;
        for (int x = firstColumn; x < firstColumn + keptColumns; ++x) {
            std::uint8_t* pixel = &row[std::size_t(x) * 4];
            if (cmyk) CmykToRgba(pixel, info.saw_Adobe_marker);
            int shownX = 0, shownY = 0;
            turn.Place(x, y, shownX, shownY);
            std::memcpy(&picture.Pixels[(std::size_t(shownY) * picture.Width + shownX) * 4], pixel, 4);
        }
    }
    // The rest of the file is not needed; destroying the decoder ends it.
    return true;
}

std::uint16_t Read16(const std::uint8_t* at, bool bigEndian) {
    return bigEndian ? static_cast<std::uint16_t>(at[0] << 8 | at[1])
                     : static_cast<std::uint16_t>(at[1] << 8 | at[0]);
}

std::uint32_t Read32(const std::uint8_t* at, bool bigEndian) {
    return bigEndian ? std::uint32_t{Read16(at, true)} << 16 | Read16(at + 2, true)
                     : std::uint32_t{Read16(at + 2, false)} << 16 | Read16(at, false);
}

} // namespace

bool IsJpeg(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

int JpegExifOrientation(std::span<const std::uint8_t> app1) {
    constexpr std::size_t TiffAt = 6; // after "Exif\0\0"
    if (app1.size() < TiffAt + 8 || std::memcmp(app1.data(), "Exif\0\0", TiffAt) != 0) return 1;
    const std::span<const std::uint8_t> tiff = app1.subspan(TiffAt);
    const bool bigEndian = tiff[0] == 'M' && tiff[1] == 'M';
    if (!bigEndian && !(tiff[0] == 'I' && tiff[1] == 'I')) return 1;
    if (Read16(&tiff[2], bigEndian) != 42) return 1;
    const std::uint32_t directory = Read32(&tiff[4], bigEndian);
    if (directory > tiff.size() || tiff.size() - directory < 2) return 1;
    const std::uint16_t entries = Read16(&tiff[directory], bigEndian);
    for (std::uint32_t n = 0; n < entries; ++n) {
        const std::uint64_t at = directory + 2 + std::uint64_t{12} * n;
        if (at + 12 > tiff.size()) return 1;
        if (Read16(&tiff[at], bigEndian) != ExifOrientationTag) continue;
        constexpr std::uint16_t Short = 3;
        if (Read16(&tiff[at + 2], bigEndian) != Short) return 1;
        const std::uint16_t value = Read16(&tiff[at + 8], bigEndian);
        return value >= 1 && value <= 8 ? value : 1;
    }
    return 1;
}

TRgbaPicture ReadJpegRgba(TByteSource& source) {
    std::array<std::uint8_t, 3> head{};
    if (!IsJpeg(std::span(head.data(), source.ReadAt(0, head)))) {
        if (source.TooLarge()) throw TError(ErrorKind::Read, "file too large");
        Fail("is not valid: no start of image");
    }
    auto state = std::make_unique<TJpegState>();
    state->Source = &source;
    state->Info.err = jpeg_std_error(&state->Errors);
    state->Errors.error_exit = OnError;
    state->Errors.emit_message = OnMessage;
    TRgbaPicture picture;
    std::vector<std::uint8_t> row;
    if (!Decode(*state, picture, row)) {
        if (state->SourceError) std::rethrow_exception(state->SourceError);
        if (state->CutShort && source.TooLarge()) throw TError(ErrorKind::Read, "file too large");
        Fail(state->Message.data());
    }
    return picture;
}

TRgbaPicture ReadJpegRgba(std::span<const std::uint8_t> bytes) {
    TMemorySource source(bytes);
    return ReadJpegRgba(source);
}
