// The display and image loading: the 320x240 display surface, its presentation, and data images
// loaded into its pixel format.
#include "video.h"

#include "fatal.h"
#include "path.h"
#include "platform/platform.h"
#include "reports.h"

#include <SDL_image.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

SDL_Surface *video_screen = NULL;
SDL_Surface *(*video_set_mode)(int width, int height, int bpp, Uint32 flags) = platform_set_mode;
int (*video_present)(SDL_Surface *screen) = platform_present;

namespace {

const int SCREEN_WIDTH = 320;
const int SCREEN_HEIGHT = 240;
const int SCREEN_BPP = 16;
const Uint32 MODE_FLAGS = SDL_HWSURFACE | SDL_ANYFORMAT | SDL_DOUBLEBUF;
// The flag values the display is known by, checked when compiling (a negative array size stops
// the build).
typedef char mode_flags_check[MODE_FLAGS == 0x50000001 ? 1 : -1];
typedef char fullscreen_flags_check[(MODE_FLAGS | SDL_FULLSCREEN) == 0xD0000001 ? 1 : -1];
typedef char colorkey_flags_check[(SDL_SRCCOLORKEY | SDL_RLEACCEL) == 0x5000 ? 1 : -1];

bool display_registered = false; // video_free is in the exit-handler list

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

// Counts what the compressed image data inflate to, without keeping any of it, as zlib reads
// them: a zlib header, then deflate blocks (stored, fixed or dynamic Huffman codes) up to the
// last one. The data are read from the image data chunks in turn.
//
// The decoder below (next_bits, decode, construct, stored, codes, fixed, dynamic) is an altered
// version of Mark Adler's puff.c, the reference inflater that comes with zlib: it counts the
// bytes it would write instead of writing them, reads from the image data chunks, stops at a
// limit, and gives up where zlib would. Its notice:
//
//   Copyright (C) 2002-2013 Mark Adler, all rights reserved
//
//   This software is provided 'as-is', without any express or implied warranty. In no event will
//   the author be held liable for any damages arising from the use of this software.
//
//   Permission is granted to anyone to use this software for any purpose, including commercial
//   applications, and to alter it and redistribute it freely, subject to the following
//   restrictions:
//
//   1. The origin of this software must not be misrepresented; you must not claim that you wrote
//      the original software. If you use this software in a product, an acknowledgment in the
//      product documentation would be appreciated but is not required.
//   2. Altered source versions must be plainly marked as such, and must not be misrepresented as
//      being the original software.
//   3. This notice may not be removed or altered from any source distribution.
struct Inflate {
    SDL_RWops *file;
    uint32_t size, pos, chunk_left; // the file's size, the next chunk, what is left of this one
    Uint8 buf[4096];
    uint32_t have, next;
    uint32_t bitbuf;
    unsigned bitcnt;
    uint32_t count, limit; // bytes inflated so far; counting stops once they pass `limit`
};

// What counting found: the stream inflates to at most its limit, to more, or it is not a stream
// zlib reads to its end (zlib stops where counting stops, and libpng reports why).
enum InflateResult { INFLATE_WITHIN, INFLATE_MORE, INFLATE_UNREADABLE };

const int MAXBITS = 15;
struct Huffman {
    short count[MAXBITS + 1];
    short symbol[288];
};

// The next byte of image data, crossing into the next image data chunk; -1 at their end.
int next_byte(Inflate &s) {
    if (s.next < s.have)
        return s.buf[s.next++];
    while (s.chunk_left == 0) {
        Uint8 chunk[8];
        if (s.size - s.pos < 12 || SDL_RWseek(s.file, int(s.pos), RW_SEEK_SET) < 0 ||
            SDL_RWread(s.file, chunk, 1, 8) != 8 || std::memcmp(chunk + 4, "IDAT", 4) != 0)
            return -1;
        s.chunk_left = big_endian32(chunk);
        s.pos += 12 + s.chunk_left;
    }
    const uint32_t n = s.chunk_left < sizeof s.buf ? s.chunk_left : uint32_t(sizeof s.buf);
    if (SDL_RWread(s.file, s.buf, 1, int(n)) != int(n))
        return -1;
    s.chunk_left -= n;
    s.have = n;
    s.next = 1;
    return s.buf[0];
}

// The next `need` bits (at most 16), least significant first; -1 at the end of the data.
int next_bits(Inflate &s, unsigned need) {
    while (s.bitcnt < need) {
        const int b = next_byte(s);
        if (b < 0)
            return -1;
        s.bitbuf |= uint32_t(b) << s.bitcnt;
        s.bitcnt += 8;
    }
    const int value = int(s.bitbuf & ((1u << need) - 1));
    s.bitbuf >>= need;
    s.bitcnt -= need;
    return value;
}

// One symbol of the canonical Huffman code `h`, a bit at a time; -1 if none.
int decode(Inflate &s, const Huffman &h) {
    int code = 0, first = 0, index = 0;
    for (int len = 1; len <= MAXBITS; ++len) {
        const int bit = next_bits(s, 1);
        if (bit < 0)
            return -1;
        code |= bit;
        const int count = h.count[len];
        if (code - count < first)
            return h.symbol[index + (code - first)];
        index += count;
        first = (first + count) << 1;
        code <<= 1;
    }
    return -1;
}

// Builds the code of `n` symbols from their lengths. 0 for a complete code, more for an
// incomplete one, less than 0 for one with more codes than lengths allow.
int construct(Huffman &h, const short *length, int n) {
    for (int len = 0; len <= MAXBITS; ++len)
        h.count[len] = 0;
    for (int symbol = 0; symbol < n; ++symbol)
        ++h.count[length[symbol]];
    if (h.count[0] == n)
        return 0;
    int left = 1;
    for (int len = 1; len <= MAXBITS; ++len) {
        left = (left << 1) - h.count[len];
        if (left < 0)
            return left;
    }
    short offs[MAXBITS + 1];
    offs[1] = 0;
    for (int len = 1; len < MAXBITS; ++len)
        offs[len + 1] = short(offs[len] + h.count[len]);
    for (int symbol = 0; symbol < n; ++symbol)
        if (length[symbol] != 0)
            h.symbol[offs[length[symbol]]++] = short(symbol);
    return left;
}

// Counts `len` more bytes.
InflateResult add(Inflate &s, uint32_t len) {
    if (len > s.limit - s.count)
        return INFLATE_MORE;
    s.count += len;
    return INFLATE_WITHIN;
}

InflateResult stored(Inflate &s) {
    s.bitbuf = 0;
    s.bitcnt = 0;
    int b[4];
    for (int i = 0; i < 4; ++i)
        if ((b[i] = next_byte(s)) < 0)
            return INFLATE_UNREADABLE;
    const uint32_t len = uint32_t(b[0] | b[1] << 8);
    if (len != (~uint32_t(b[2] | b[3] << 8) & 0xFFFF))
        return INFLATE_UNREADABLE;
    // zlib copies what is there: a block that declares more than the data hold inflates to what
    // they hold, and only then does zlib stop.
    for (uint32_t i = 0; i < len; ++i) {
        if (next_byte(s) < 0)
            return INFLATE_UNREADABLE;
        if (add(s, 1) == INFLATE_MORE)
            return INFLATE_MORE;
    }
    return INFLATE_WITHIN;
}

InflateResult codes(Inflate &s, const Huffman &lengths, const Huffman &distances) {
    static const short LBASE[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                    31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
    static const short LEXT[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                   2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    static const short DBASE[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                    33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                    1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
    static const short DEXT[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                   6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
    for (;;) {
        const int symbol = decode(s, lengths);
        if (symbol < 0)
            return INFLATE_UNREADABLE;
        if (symbol == 256)
            return INFLATE_WITHIN;
        uint32_t len = 1;
        if (symbol > 256) {
            const int l = symbol - 257;
            if (l >= 29)
                return INFLATE_UNREADABLE;
            const int extra = next_bits(s, unsigned(LEXT[l]));
            const int d = decode(s, distances);
            if (extra < 0 || d < 0 || d >= 30)
                return INFLATE_UNREADABLE;
            const int dextra = next_bits(s, unsigned(DEXT[d]));
            // zlib stops at a distance back past the start of the stream.
            if (dextra < 0 || uint32_t(DBASE[d] + dextra) > s.count)
                return INFLATE_UNREADABLE;
            len = uint32_t(LBASE[l] + extra);
        }
        if (add(s, len) == INFLATE_MORE)
            return INFLATE_MORE;
    }
}

InflateResult fixed(Inflate &s) {
    Huffman lengths, distances;
    short length[288];
    for (int symbol = 0; symbol < 288; ++symbol)
        length[symbol] = short(symbol < 144 ? 8 : symbol < 256 ? 9 : symbol < 280 ? 7 : 8);
    construct(lengths, length, 288);
    for (int symbol = 0; symbol < 30; ++symbol)
        length[symbol] = 5;
    construct(distances, length, 30);
    return codes(s, lengths, distances);
}

// Whether zlib takes the code `h`, which `construct` built and left `left` codes of: a complete
// code, or an incomplete one only when it is a single code of one bit (zlib's "invalid literal/
// lengths set" and "invalid distances set" otherwise).
bool zlib_takes(const Huffman &h, int left) {
    if (left <= 0)
        return left == 0;
    int codes = 0;
    for (int len = 1; len <= MAXBITS; ++len)
        codes += h.count[len];
    return codes == 1 && h.count[1] == 1;
}

InflateResult dynamic(Inflate &s) {
    static const short ORDER[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                    11, 4,  12, 3, 13, 2, 14, 1, 15};
    const int nlen = next_bits(s, 5), ndist = next_bits(s, 5), ncode = next_bits(s, 4);
    if (nlen < 0 || ndist < 0 || ncode < 0 || nlen + 257 > 286 || ndist + 1 > 30)
        return INFLATE_UNREADABLE;
    short length[320];
    for (int i = 0; i < 19; ++i) {
        const int l = i < ncode + 4 ? next_bits(s, 3) : 0;
        if (l < 0)
            return INFLATE_UNREADABLE;
        length[ORDER[i]] = short(l);
    }
    Huffman lencode, distcode;
    if (construct(lencode, length, 19) != 0)
        return INFLATE_UNREADABLE;
    const int n = nlen + 257 + ndist + 1;
    for (int index = 0; index < n;) {
        int symbol = decode(s, lencode);
        if (symbol < 0)
            return INFLATE_UNREADABLE;
        if (symbol < 16) {
            length[index++] = short(symbol);
            continue;
        }
        short value = 0;
        int repeat;
        if (symbol == 16) {
            if (index == 0)
                return INFLATE_UNREADABLE;
            value = length[index - 1];
            repeat = next_bits(s, 2);
            repeat = repeat < 0 ? -1 : 3 + repeat;
        } else if (symbol == 17) {
            repeat = next_bits(s, 3);
            repeat = repeat < 0 ? -1 : 3 + repeat;
        } else {
            repeat = next_bits(s, 7);
            repeat = repeat < 0 ? -1 : 11 + repeat;
        }
        if (repeat < 0 || index + repeat > n)
            return INFLATE_UNREADABLE;
        while (repeat--)
            length[index++] = value;
    }
    if (length[256] == 0)
        return INFLATE_UNREADABLE;
    if (!zlib_takes(lencode, construct(lencode, length, nlen + 257)) ||
        !zlib_takes(distcode, construct(distcode, length + nlen + 257, ndist + 1)))
        return INFLATE_UNREADABLE;
    return codes(s, lencode, distcode);
}

// Counts what the image data from the chunk at `pos` on inflate to, up to `limit` bytes.
InflateResult inflate_count(SDL_RWops *file, uint32_t size, uint32_t pos, uint32_t limit) {
    Inflate state = {file, size, pos, 0, {0}, 0, 0, 0, 0, 0, limit};
    Inflate &s = state;
    const int cmf = next_byte(s), flg = next_byte(s);
    if (cmf < 0 || flg < 0 || (cmf & 0x0F) != 8 || (cmf >> 4) > 7 || (cmf << 8 | flg) % 31 != 0 ||
        (flg & 0x20) != 0)
        return INFLATE_UNREADABLE;
    int last;
    do {
        last = next_bits(s, 1);
        const int type = next_bits(s, 2);
        if (last < 0 || type < 0 || type == 3)
            return INFLATE_UNREADABLE;
        const InflateResult r = type == 0 ? stored(s) : type == 1 ? fixed(s) : dynamic(s);
        if (r != INFLATE_WITHIN)
            return r;
    } while (!last);
    return INFLATE_WITHIN;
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

// Whether every pixel of a palette image loaded by SDL_image indexes a colour of its palette.
// libpng loads indices beyond the palette without a word, and the colours they then show are
// whatever each reader and SDL make of them, not anything the file says.
bool palette_indices_ok(const SDL_Surface *image, const char *name) {
    const SDL_Palette *palette = image->format->palette;
    if (image->format->BytesPerPixel != 1 || !palette || palette->ncolors >= 256)
        return true;
    for (int y = 0; y < image->h; ++y) {
        const Uint8 *row = static_cast<const Uint8 *>(image->pixels) + y * image->pitch;
        for (int x = 0; x < image->w; ++x)
            if (row[x] >= palette->ncolors) {
                SDL_SetError("%s: palette index %u beyond its %d colours", name, unsigned(row[x]),
                             palette->ncolors);
                return false;
            }
    }
    return true;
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
        inflate_count(file, uint32_t(size), first_image_data, raw) == INFLATE_MORE) {
        SDL_SetError("%s: image data that inflate to more than %ux%u needs", name, unsigned(w),
                     unsigned(h));
        return false;
    }
    return SDL_RWseek(file, 0, RW_SEEK_SET) == 0;
}

void video_set_palette(SDL_Surface *surface) {
    SDL_Color colors[256];
    for (unsigned i = 0; i < 256; ++i) {
        const unsigned r3 = i >> 5, g3 = (i >> 2) & 7, b2 = i & 3;
        colors[i].r = uint8_t(r3 * 36 + (r3 >> 1));
        colors[i].g = uint8_t(g3 * 36 + (g3 >> 1));
        colors[i].b = uint8_t(b2 * 85);
    }
    SDL_SetColors(surface, colors, 0, 256);
}

SDL_Surface *video_init(uint8_t fullscreen) {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
        errno = 0;
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
            fatal(REPORT_VIDEO, REPORT_VIDEO_INIT);
        if (!display_registered) {
            display_registered = true;
            std::atexit(video_free);
        }
    }
    const Uint32 flags = fullscreen ? MODE_FLAGS | SDL_FULLSCREEN : MODE_FLAGS;
    errno = 0;
    video_screen = video_set_mode(SCREEN_WIDTH, SCREEN_HEIGHT, SCREEN_BPP, flags);
    if (!video_screen)
        fatal(REPORT_VIDEO, REPORT_VIDEO_MODE);
    if (video_screen->format->BytesPerPixel == 1)
        video_set_palette(video_screen);
    return video_screen;
}

int video_flip() {
    return video_present(video_screen);
}

void video_free() {
    if (!video_screen)
        return;
    // After a fatal signal SDL has already shut down and released the display surface.
    if (SDL_WasInit(SDL_INIT_VIDEO)) {
        SDL_FillRect(video_screen, NULL, 0);
        video_present(video_screen);
        SDL_FillRect(video_screen, NULL, 0);
        video_present(video_screen);
    }
    video_screen = NULL;
}

SDL_Surface *video_load_image(const char *name, int w, int h) {
    const char *path = data_path(name);
    SDL_RWops *file = path ? data_open(path, name) : NULL;
    if (!file)
        fatal(REPORT_VIDEO, REPORT_VIDEO_LOAD);
    if (!video_png_ok(file, name)) {
        SDL_RWclose(file);
        errno = 0;
        fatal(REPORT_VIDEO, REPORT_VIDEO_LOAD);
    }
    errno = 0;
    SDL_Surface *image = IMG_LoadPNG_RW(file);
    SDL_RWclose(file);
    // SDL_image says what is wrong, not with which file.
    if (!image)
        fatal_in(name, REPORT_VIDEO, REPORT_VIDEO_LOAD);
    if (!palette_indices_ok(image, name)) {
        SDL_FreeSurface(image);
        errno = 0;
        fatal(REPORT_VIDEO, REPORT_VIDEO_LOAD);
    }
    if (w <= 0)
        w = image->w;
    if (h <= 0)
        h = image->h;

    SDL_PixelFormat *format = video_screen->format;
    SDL_Surface *result;
    if (w == image->w && h == image->h) {
        errno = 0;
        result = SDL_ConvertSurface(image, format, SDL_HWSURFACE);
        if (!result)
            fatal(REPORT_VIDEO, REPORT_VIDEO_CONVERT);
    } else {
        errno = 0;
        result = SDL_CreateRGBSurface(SDL_HWSURFACE, w, h, format->BitsPerPixel, format->Rmask,
                                      format->Gmask, format->Bmask, format->Amask);
        if (!result)
            fatal(REPORT_VIDEO, REPORT_VIDEO_CREATE);
        // A palettized surface starts with an all-black palette; without the display's colours
        // every pixel would map to black.
        if (format->palette)
            SDL_SetColors(result, format->palette->colors, 0, format->palette->ncolors);
        video_scale(image, result);
    }
    SDL_FreeSurface(image);
    return result;
}
