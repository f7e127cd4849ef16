#pragma once

// Writes JPEG files in memory for test fixtures through libjpeg-turbo's encoder: RGB, greyscale or
// CMYK samples, baseline, progressive or arithmetic-coded, with an EXIF orientation when asked.
//
//   TJpegFile jpeg;
//   jpeg.Width = 16; jpeg.Height = 8;
//   jpeg.Samples = ...;              // Width x Height x channels, top row first
//   std::vector<std::uint8_t> file = BuildJpeg(jpeg);

#include <array>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>
#include <stdexcept>
#include <vector>

struct TJpegFile {
    enum class TKind { Rgb, Grey, Cmyk };
    int Width = 8;
    int Height = 8;
    TKind Kind = TKind::Rgb;
    bool Progressive = false;
    bool Arithmetic = false;
    int Quality = 100;
    bool FullChroma = true;            // 4:4:4 (else 4:2:0, as cameras write)
    int Orientation = 0;               // EXIF orientation; 0: no EXIF block
    std::vector<std::uint8_t> Samples; // 3, 1 or 4 a pixel; CMYK inverted, as Adobe's programs write it
    std::vector<jpeg_scan_info> Scans; // a progressive scan script of one's own, when not empty

    int Channels() const { return Kind == TKind::Rgb ? 3 : Kind == TKind::Grey ? 1 : 4; }
};

namespace jpeg_builder {

// The EXIF block of one orientation tag, little-endian as most cameras write it.
// (An array: nothing that needs destroying may be alive when libjpeg jumps back on an error.)
inline std::array<std::uint8_t, 32> ExifBlock(int orientation) {
    const auto o = static_cast<std::uint8_t>(orientation);
    return {'E',  'x',  'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, // TIFF header: directory at 8
            1,    0,                                                 // one entry
            0x12, 0x01, 3,   0,   1, 0, 0,   0,   o,  0, 0, 0,       // orientation, one SHORT
            0,    0,    0,   0};                                     // no next directory
}

struct TErrors {
    jpeg_error_mgr Manager;
    std::jmp_buf Jump;
};

[[noreturn]] inline void OnError(j_common_ptr info) {
    std::longjmp(static_cast<TErrors*>(info->client_data)->Jump, 1);
}

} // namespace jpeg_builder

inline std::vector<std::uint8_t> BuildJpeg(const TJpegFile& f) {
    if (f.Samples.size() != std::size_t(f.Width) * f.Height * f.Channels())
        throw std::invalid_argument("BuildJpeg: Samples does not fill the picture");
    jpeg_compress_struct info{};
    jpeg_builder::TErrors errors{};
    info.err = jpeg_std_error(&errors.Manager);
    errors.Manager.error_exit = jpeg_builder::OnError;
    info.client_data = &errors;
    unsigned char* out = nullptr;
    unsigned long size = 0;
    if (setjmp(errors.Jump) != 0) {
        jpeg_destroy_compress(&info);
        std::free(out);
        throw std::runtime_error("BuildJpeg: libjpeg refused the settings");
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = static_cast<JDIMENSION>(f.Width);
    info.image_height = static_cast<JDIMENSION>(f.Height);
    info.input_components = f.Channels();
    info.in_color_space = f.Kind == TJpegFile::TKind::Rgb    ? JCS_RGB
                          : f.Kind == TJpegFile::TKind::Grey ? JCS_GRAYSCALE
                                                             : JCS_CMYK;
    jpeg_set_defaults(&info);
    if (f.Kind == TJpegFile::TKind::Cmyk) jpeg_set_colorspace(&info, JCS_CMYK);
    jpeg_set_quality(&info, f.Quality, TRUE);
    if (f.FullChroma)
        for (int c = 0; c < info.num_components; ++c)
            info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
    info.arith_code = f.Arithmetic ? TRUE : FALSE;
    if (f.Progressive) jpeg_simple_progression(&info);
    if (!f.Scans.empty()) {
        info.scan_info = f.Scans.data();
        info.num_scans = static_cast<int>(f.Scans.size());
    }
    jpeg_start_compress(&info, TRUE);
    if (f.Orientation != 0) {
        const std::array<std::uint8_t, 32> exif = jpeg_builder::ExifBlock(f.Orientation);
        jpeg_write_marker(&info, JPEG_APP0 + 1, exif.data(), static_cast<unsigned>(exif.size()));
    }
    const std::size_t stride = std::size_t(f.Width) * f.Channels();
    while (info.next_scanline < info.image_height) {
        auto* row = const_cast<JSAMPLE*>(f.Samples.data() + stride * info.next_scanline);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<std::uint8_t> file(out, out + size);
    std::free(out);
    return file;
}

namespace jpeg_builder {

// The file with another width and height in its frame header (big-endian, after the marker, its
// length and the precision), its data left as it is.
inline std::vector<std::uint8_t> WithFrameSize(std::vector<std::uint8_t> file, int width, int height) {
    for (std::size_t at = 2; at + 9 < file.size(); ++at)
        if (file[at] == 0xFF && (file[at + 1] == 0xC0 || file[at + 1] == 0xC2)) {
            file[at + 5] = std::uint8_t(height >> 8), file[at + 6] = std::uint8_t(height);
            file[at + 7] = std::uint8_t(width >> 8), file[at + 8] = std::uint8_t(width);
            return file;
        }
    throw std::runtime_error("WithFrameSize: no frame header");
}

// A flat grey picture refined bit by bit: the DC scan, the first AC scan, then ten scans that each
// pass over every block's whole band again.
inline TJpegFile RefinedGrey(int width, int height) {
    TJpegFile jpeg;
    jpeg.Width = width;
    jpeg.Height = height;
    jpeg.Kind = TJpegFile::TKind::Grey;
    jpeg.Quality = 50;
    jpeg.Samples.assign(std::size_t(width) * height, 128);
    jpeg.Scans.push_back({1, {0}, 0, 0, 0, 0});
    jpeg.Scans.push_back({1, {0}, 1, 63, 0, 10});
    for (int bit = 10; bit > 0; --bit)
        jpeg.Scans.push_back({1, {0}, 1, 63, bit, bit - 1});
    return jpeg;
}

// The file with its scans from the one after the first `kept` on repeated until it holds about
// `bytes`: libjpeg takes a refinement of bits already refined as damaged data and goes on.
inline std::vector<std::uint8_t> RepeatScans(const std::vector<std::uint8_t>& file, int kept,
                                             std::size_t bytes) {
    std::size_t from = 0;
    int found = 0;
    for (std::size_t at = 2; at + 1 < file.size() && from == 0; ++at)
        if (file[at] == 0xFF && file[at + 1] == 0xDA && ++found == kept + 1) from = at;
    if (from == 0) throw std::runtime_error("RepeatScans: too few scans");
    std::vector<std::uint8_t> out(file.begin(), file.end() - 2); // without the end of image
    while (out.size() < bytes)
        out.insert(out.end(), file.begin() + std::ptrdiff_t(from), file.end() - 2);
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

} // namespace jpeg_builder
