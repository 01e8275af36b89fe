// The check of a data image before SDL_image reads it: a PNG whose chunks lie within the file,
// of a size the game takes, with no more image data and metadata than libpng should inflate and
// keep for it.
#include "video.h"

#include <cstring>

namespace {

// The largest image the game loads: SDL 1.2 keeps a surface's pitch in 16 bits, so 16 383 pixels
// of 4 bytes is the widest row, and 2 M pixels (8 MiB decoded at 4 bytes a pixel, 4 MiB on the
// display) keep a whole sheet well within the handheld's 64 MiB.
const uint32_t IMAGE_MAX_SIDE = 16383;
const uint32_t IMAGE_MAX_PIXELS = 1u << 21;

uint32_t big_endian32(const Uint8 *p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// What libpng may read besides the image. It keeps every text chunk it reads and inflates the
// compressed ones (zTXt, compressed iTXt) and the colour profile (iCCP), up to 8 MB each, before
// the first row: a few KiB of zeros inflate to megabytes. Editors write a few hundred bytes of
// text and times, and profiles of 3 KiB or less compressed (sRGB's is about 2.6 KiB); 4 KiB of
// compressed metadata inflate to at most 4 MiB (deflate's best ratio is 1032 to 1).
const uint32_t PNG_MAX_METADATA = 0x10000;
const uint32_t PNG_MAX_PACKED_METADATA = 0x1000;
// libpng writes image data in chunks of 8 KiB: the largest image the game takes (2 M pixels of
// 16-bit RGBA, 16 MiB unpacked) needs about 2000 of them when its data do not compress at all.
const unsigned PNG_MAX_CHUNKS = 4096;

// The bytes of the image's unpacked rows, each with its filter byte, in all passes: what its
// compressed data inflate to; `rows` is set to the number of rows. Adam7 interlacing stores seven
// reduced images one after another.
uint32_t unpacked_size(uint32_t w, uint32_t h, unsigned depth, unsigned colour_type,
                       bool interlaced, uint32_t *rows_out) {
    // Values per pixel of each colour type: grey, -, RGB, palette, grey and alpha, -, RGBA.
    // Types libpng refuses are counted as the widest.
    static const unsigned VALUES[7] = {1, 4, 3, 1, 2, 4, 4};
    const uint32_t bits = (colour_type < 7 ? VALUES[colour_type] : 4) * (depth < 16 ? depth : 16);
    static const uint32_t X0[7] = {0, 4, 0, 2, 0, 1, 0}, DX[7] = {8, 8, 4, 4, 2, 2, 1};
    static const uint32_t Y0[7] = {0, 0, 4, 0, 2, 0, 1}, DY[7] = {8, 8, 8, 4, 4, 2, 2};
    uint32_t raw = 0, rows = 0;
    for (unsigned pass = 0; pass < (interlaced ? 7u : 1u); ++pass) {
        const uint32_t x0 = interlaced ? X0[pass] : 0, dx = interlaced ? DX[pass] : 1;
        const uint32_t y0 = interlaced ? Y0[pass] : 0, dy = interlaced ? DY[pass] : 1;
        const uint32_t pw = w > x0 ? (w - x0 + dx - 1) / dx : 0;
        const uint32_t ph = h > y0 ? (h - y0 + dy - 1) / dy : 0;
        if (pw == 0)
            continue;
        raw += ph * (1 + (pw * bits + 7) / 8);
        rows += ph;
    }
    *rows_out = rows;
    return raw;
}

// The most compressed image data a valid encoder writes for `raw` bytes of rows, at its most
// costly: fixed Huffman codes for literals alone take 9 bits for each byte from 144 on (stored
// blocks take less: 5 bytes in 65 535, zlib's compressBound); an encoder that flushes after
// every row (libpng's png_set_flush) ends a block there and writes an empty stored block, 5 bytes
// with the bits to the next whole byte, and may end another on its way (16 bytes a row in all);
// and the zlib wrapper, with a little more.
uint32_t packed_bound(uint32_t raw, uint32_t rows) {
    return raw + (raw >> 3) + 16 * rows + 1024;
}

// Whether the ancillary chunk `type` of `length` bytes, whose data `file` is at, is compressed:
// zTXt and iCCP always, iTXt when the flag after its keyword says so.
bool packed(SDL_RWops *file, const Uint8 *type, uint32_t length) {
    if (std::memcmp(type, "zTXt", 4) == 0 || std::memcmp(type, "iCCP", 4) == 0)
        return true;
    if (std::memcmp(type, "iTXt", 4) != 0)
        return false;
    // A keyword of 1 to 79 bytes, its terminating zero, the flag.
    Uint8 start[81];
    const int read = SDL_RWread(file, start, 1, int(length < sizeof start ? length : sizeof start));
    const Uint8 *end =
        read > 0 ? static_cast<const Uint8 *>(std::memchr(start, 0, size_t(read))) : NULL;
    return !end || end + 1 >= start + read || end[1] != 0;
}

} // namespace

bool video_png_ok(SDL_RWops *file, const char *name) {
    static const Uint8 SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // The signature, then the header chunk: length, "IHDR", width, height.
    Uint8 start[24];
    if (SDL_RWread(file, start, 1, sizeof start) != int(sizeof start) ||
        std::memcmp(start, SIGNATURE, sizeof SIGNATURE) != 0 ||
        std::memcmp(start + 12, "IHDR", 4) != 0) {
        SDL_SetError("%s: not a PNG image", name);
        return false;
    }
    const uint32_t w = big_endian32(start + 16), h = big_endian32(start + 20);
    if (w > IMAGE_MAX_SIDE || h > IMAGE_MAX_SIDE || uint64_t(w) * h > IMAGE_MAX_PIXELS) {
        SDL_SetError("%s: %ux%u is too large", name, unsigned(w), unsigned(h));
        return false;
    }
    // SDL_image's reader does not notice the end of the file: libpng would go on reading a chunk
    // that runs past it, or past a missing last chunk, for ever. Every chunk up to IEND must lie
    // within the file. What libpng inflates or keeps is bounded too: the image data by what the
    // declared image needs, the metadata by PNG_MAX_METADATA and PNG_MAX_PACKED_METADATA.
    const int size = SDL_RWseek(file, 0, RW_SEEK_END);
    uint32_t pos = 8, image_data = 0, metadata = 0, packed_metadata = 0, first_image_data = 0;
    uint32_t raw = 0xFFFFFFFFu, image_data_max = 0xFFFFFFFFu;
    for (unsigned chunks = 0;; ++chunks) {
        Uint8 chunk[8];
        if (size < 0 || uint32_t(size) - pos < 12 || SDL_RWseek(file, int(pos), RW_SEEK_SET) < 0 ||
            SDL_RWread(file, chunk, 1, 8) != 8 || big_endian32(chunk) > uint32_t(size) - pos - 12) {
            SDL_SetError("%s: a chunk runs past the end of the file", name);
            return false;
        }
        const uint32_t length = big_endian32(chunk);
        if (std::memcmp(chunk + 4, "IEND", 4) == 0)
            break;
        if (chunks >= PNG_MAX_CHUNKS) {
            SDL_SetError("%s: more than %u chunks", name, PNG_MAX_CHUNKS);
            return false;
        }
        Uint8 header[13];
        if (pos == 8 && length == sizeof header &&
            SDL_RWread(file, header, 1, sizeof header) == int(sizeof header)) {
            uint32_t rows;
            raw = unpacked_size(w, h, header[8], header[9], header[12] != 0, &rows);
            image_data_max = packed_bound(raw, rows);
        }
        if (std::memcmp(chunk + 4, "IDAT", 4) == 0) {
            if (first_image_data == 0)
                first_image_data = pos;
            image_data += length;
            if (image_data > image_data_max) {
                SDL_SetError("%s: more image data than %ux%u needs", name, unsigned(w),
                             unsigned(h));
                return false;
            }
        } else if (chunk[4] & 0x20) { // an ancillary chunk: text, profiles, times and the like
            metadata += length;
            if (metadata > PNG_MAX_METADATA) {
                SDL_SetError("%s: more than 64 KiB of metadata", name);
                return false;
            }
            if (packed(file, chunk + 4, length)) {
                packed_metadata += length;
                if (packed_metadata > PNG_MAX_PACKED_METADATA) {
                    SDL_SetError("%s: more than 4 KiB of compressed metadata", name);
                    return false;
                }
            }
        }
        pos += 12 + length;
    }
    // libpng inflates the image data to their end, past the last row if they go on: they must
    // inflate to no more than the rows. (A stream zlib stops in is reported by libpng, and so is a
    // header chunk that is not 13 bytes, before any image data.)
    if (first_image_data != 0 && raw != 0xFFFFFFFFu &&
        video_inflate_count(file, uint32_t(size), first_image_data, raw) == VIDEO_INFLATE_MORE) {
        SDL_SetError("%s: image data that inflate to more than %ux%u needs", name, unsigned(w),
                     unsigned(h));
        return false;
    }
    return SDL_RWseek(file, 0, RW_SEEK_SET) == 0;
}
