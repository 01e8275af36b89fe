// The PNG check's counter on the page, whose build has no zlib: what a PNG's compressed image
// data inflate to, counted as zlib reads them (a zlib header, then deflate blocks, stored or of
// fixed or dynamic Huffman codes, up to the last one) without keeping any of it. The programs
// that link zlib count with zlib's own inflate instead (video_inflate.cpp).
//
// ALTERED SOURCE. The decoder below (next_bits, decode, construct, stored, codes, fixed, dynamic)
// is an altered version of Mark Adler's puff.c, the reference inflater that comes with zlib, not
// the original: it counts the bytes it would write instead of writing them, reads from the image
// data chunks, stops at a limit, and gives up where zlib would. Its notice:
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
#include "video.h"

#include <cstring>

namespace {

uint32_t big_endian32(const Uint8 *p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

struct Inflate {
    SDL_RWops *file;
    uint32_t size, pos, chunk_left; // the file's size, the next chunk, what is left of this one
    Uint8 buf[4096];
    uint32_t have, next;
    uint32_t bitbuf;
    unsigned bitcnt;
    uint32_t count, limit; // bytes inflated so far; counting stops once they pass `limit`
};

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
VideoInflate add(Inflate &s, uint32_t len) {
    if (len > s.limit - s.count)
        return VIDEO_INFLATE_MORE;
    s.count += len;
    return VIDEO_INFLATE_WITHIN;
}

VideoInflate stored(Inflate &s) {
    s.bitbuf = 0;
    s.bitcnt = 0;
    int b[4];
    for (int i = 0; i < 4; ++i)
        if ((b[i] = next_byte(s)) < 0)
            return VIDEO_INFLATE_UNREADABLE;
    const uint32_t len = uint32_t(b[0] | b[1] << 8);
    if (len != (~uint32_t(b[2] | b[3] << 8) & 0xFFFF))
        return VIDEO_INFLATE_UNREADABLE;
    // zlib copies what is there: a block that declares more than the data hold inflates to what
    // they hold, and only then does zlib stop.
    for (uint32_t i = 0; i < len; ++i) {
        if (next_byte(s) < 0)
            return VIDEO_INFLATE_UNREADABLE;
        if (add(s, 1) == VIDEO_INFLATE_MORE)
            return VIDEO_INFLATE_MORE;
    }
    return VIDEO_INFLATE_WITHIN;
}

VideoInflate codes(Inflate &s, const Huffman &lengths, const Huffman &distances) {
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
            return VIDEO_INFLATE_UNREADABLE;
        if (symbol == 256)
            return VIDEO_INFLATE_WITHIN;
        uint32_t len = 1;
        if (symbol > 256) {
            const int l = symbol - 257;
            if (l >= 29)
                return VIDEO_INFLATE_UNREADABLE;
            const int extra = next_bits(s, unsigned(LEXT[l]));
            const int d = decode(s, distances);
            if (extra < 0 || d < 0 || d >= 30)
                return VIDEO_INFLATE_UNREADABLE;
            const int dextra = next_bits(s, unsigned(DEXT[d]));
            // zlib stops at a distance back past the start of the stream.
            if (dextra < 0 || uint32_t(DBASE[d] + dextra) > s.count)
                return VIDEO_INFLATE_UNREADABLE;
            len = uint32_t(LBASE[l] + extra);
        }
        if (add(s, len) == VIDEO_INFLATE_MORE)
            return VIDEO_INFLATE_MORE;
    }
}

VideoInflate fixed(Inflate &s) {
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

VideoInflate dynamic(Inflate &s) {
    static const short ORDER[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                    11, 4,  12, 3, 13, 2, 14, 1, 15};
    const int nlen = next_bits(s, 5), ndist = next_bits(s, 5), ncode = next_bits(s, 4);
    if (nlen < 0 || ndist < 0 || ncode < 0 || nlen + 257 > 286 || ndist + 1 > 30)
        return VIDEO_INFLATE_UNREADABLE;
    short length[320];
    for (int i = 0; i < 19; ++i) {
        const int l = i < ncode + 4 ? next_bits(s, 3) : 0;
        if (l < 0)
            return VIDEO_INFLATE_UNREADABLE;
        length[ORDER[i]] = short(l);
    }
    Huffman lencode, distcode;
    if (construct(lencode, length, 19) != 0)
        return VIDEO_INFLATE_UNREADABLE;
    const int n = nlen + 257 + ndist + 1;
    for (int index = 0; index < n;) {
        int symbol = decode(s, lencode);
        if (symbol < 0)
            return VIDEO_INFLATE_UNREADABLE;
        if (symbol < 16) {
            length[index++] = short(symbol);
            continue;
        }
        short value = 0;
        int repeat;
        if (symbol == 16) {
            if (index == 0)
                return VIDEO_INFLATE_UNREADABLE;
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
            return VIDEO_INFLATE_UNREADABLE;
        while (repeat--)
            length[index++] = value;
    }
    if (length[256] == 0)
        return VIDEO_INFLATE_UNREADABLE;
    if (!zlib_takes(lencode, construct(lencode, length, nlen + 257)) ||
        !zlib_takes(distcode, construct(distcode, length + nlen + 257, ndist + 1)))
        return VIDEO_INFLATE_UNREADABLE;
    return codes(s, lencode, distcode);
}

} // namespace

extern const char video_inflater[] = "puff";

VideoInflate video_inflate_count(SDL_RWops *file, uint32_t size, uint32_t pos, uint32_t limit) {
    Inflate state = {file, size, pos, 0, {0}, 0, 0, 0, 0, 0, limit};
    Inflate &s = state;
    const int cmf = next_byte(s), flg = next_byte(s);
    if (cmf < 0 || flg < 0 || (cmf & 0x0F) != 8 || (cmf >> 4) > 7 || (cmf << 8 | flg) % 31 != 0 ||
        (flg & 0x20) != 0)
        return VIDEO_INFLATE_UNREADABLE;
    int last;
    do {
        last = next_bits(s, 1);
        const int type = next_bits(s, 2);
        if (last < 0 || type < 0 || type == 3)
            return VIDEO_INFLATE_UNREADABLE;
        const VideoInflate r = type == 0 ? stored(s) : type == 1 ? fixed(s) : dynamic(s);
        if (r != VIDEO_INFLATE_WITHIN)
            return r;
    } while (!last);
    return VIDEO_INFLATE_WITHIN;
}
