// The PNG check's counter: what a PNG's compressed image data inflate to, found by decoding their
// deflate codes (a zlib header, then stored blocks and blocks of fixed or dynamic Huffman codes)
// and adding up the lengths they stand for, without writing a byte. It stops wherever zlib's
// inflate stops (a code zlib refuses, a distance back past the start, the end of the data) and
// counts what zlib would have written by then, so both find the same; tests/fuzz/fuzz_inflate
// holds it to zlib. Writing nothing is what makes it cheap: zlib would copy every byte of the
// rows once more before libpng inflates them again.
#include "video.h"

#include <cstring>

namespace {

uint32_t big_endian32(const Uint8 *p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// The bits not yet decoded, least significant first: 64 of them where the machine has 64-bit
// registers, 32 on the handheld.
typedef unsigned long BitBuffer;
const unsigned BUFFER_BITS = sizeof(BitBuffer) * 8;

// The image data chunks from one on, read a piece at a time, and the bits taken from them.
struct Input {
    SDL_RWops *file;
    uint32_t size, pos, chunk_left; // the file's size, the next chunk, what is left of this one
    bool ended;                     // no image data chunk follows
    const Uint8 *next, *end;        // the piece read and not yet taken
    BitBuffer bits;
    unsigned have; // bits in `bits`
    Uint8 piece[4096];
};

// Reads the next piece of image data, crossing into the next image data chunk; false at their end.
bool read_piece(Input &in) {
    while (in.chunk_left == 0) {
        Uint8 chunk[8];
        if (in.ended || in.size - in.pos < 12 ||
            SDL_RWseek(in.file, int(in.pos), RW_SEEK_SET) < 0 ||
            SDL_RWread(in.file, chunk, 1, 8) != 8 || std::memcmp(chunk + 4, "IDAT", 4) != 0) {
            in.ended = true;
            return false;
        }
        in.chunk_left = big_endian32(chunk);
        in.pos += 12 + in.chunk_left;
    }
    const uint32_t n = in.chunk_left < sizeof in.piece ? in.chunk_left : uint32_t(sizeof in.piece);
    if (SDL_RWread(in.file, in.piece, 1, int(n)) != int(n)) {
        in.ended = true;
        return false;
    }
    in.chunk_left -= n;
    in.next = in.piece;
    in.end = in.piece + n;
    return true;
}

// Fills the bit buffer `bits`, holding `have` bits, from the whole buffer's worth of data at
// `next`: the bytes beyond the last whole one that fits go in too, above `have`. Since every read
// puts each byte at the same place, they are read again and kept as they are until `have` takes
// them in. (Anything that moves `next` by hand clears them first.)
inline void refill_word(BitBuffer &bits, unsigned &have, const Uint8 *&next) {
    BitBuffer word = 0;
    if (SDL_BYTEORDER == SDL_LIL_ENDIAN)
        std::memcpy(&word, next, sizeof word);
    else
        for (unsigned i = 0; i < sizeof word; ++i)
            word |= BitBuffer(next[i]) << (8 * i);
    bits |= word << have;
    next += (BUFFER_BITS - 1 - have) / 8;
    have |= BUFFER_BITS - 8;
}

// Fills the bit buffer as far as whole bytes go, or to the end of the data.
void refill(Input &in) {
    if (in.end - in.next >= int(sizeof(BitBuffer))) {
        refill_word(in.bits, in.have, in.next);
        return;
    }
    while (in.have <= BUFFER_BITS - 8) {
        if (in.next == in.end && !read_piece(in))
            return;
        in.bits |= BitBuffer(*in.next++) << in.have;
        in.have += 8;
    }
}

// Takes `n` bits (at most 16) into `value`; false if the data end first.
inline bool take(Input &in, unsigned n, unsigned &value) {
    if (in.have < n) {
        refill(in);
        if (in.have < n)
            return false;
    }
    value = unsigned(in.bits & ((BitBuffer(1) << n) - 1));
    in.bits >>= n;
    in.have -= n;
    return true;
}

const unsigned MAX_BITS = 15;        // the longest code deflate has
const uint32_t MAX_DISTANCE = 32768; // the farthest back a match reaches

// What a code stands for: a literal byte, the end of the block, a code zlib refuses, a code too
// long for the table's index (decoded a bit at a time), or below OP_LITERAL, a length or a
// distance of `value` plus that many extra bits.
const unsigned OP_LITERAL = 16, OP_END = 17, OP_BAD = 18, OP_LONG = 19;

struct Code {
    Uint16 value;
    Uint8 bits; // the bits of the code itself
    Uint8 op;
};

// A canonical Huffman code, decoded through a table indexed by its next `root` bits; codes longer
// than that are found from how many codes each length has and the symbols in code order.
struct Huffman {
    unsigned root;
    Code *table;         // 1 << root entries
    const Code *meaning; // what each symbol stands for, without its bits
    Uint16 count[MAX_BITS + 1];
    Uint16 sorted[288];
    unsigned long_first, long_index; // the first code longer than `root`, and its symbol's index
};

// What each literal/length symbol stands for, and each distance symbol, and each symbol of the
// code of code lengths; each byte's bits in reverse order: filled once.
Code literal_length_meaning[288], distance_meaning[32], code_length_meaning[19];
Uint8 reversed_byte[256];

// The low `n` bits, for n up to 13 extra bits.
const Uint16 LOW_BITS[14] = {0, 1, 3, 7, 15, 31, 63, 127, 255, 511, 1023, 2047, 4095, 8191};

void fill_meanings() {
    if (literal_length_meaning[0].op == OP_LITERAL)
        return;
    static const Uint16 BASE[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                    31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
    static const Uint8 EXTRA[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                    2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    for (unsigned symbol = 0; symbol < 288; ++symbol) {
        Code &c = literal_length_meaning[symbol];
        c.bits = 0;
        c.value = Uint16(symbol < 257 || symbol > 285 ? symbol : BASE[symbol - 257]);
        // The fixed code has 286 and 287 too, and zlib refuses them.
        c.op = Uint8(symbol < 256    ? OP_LITERAL
                     : symbol == 256 ? OP_END
                     : symbol > 285  ? OP_BAD
                                     : EXTRA[symbol - 257]);
    }
    for (unsigned symbol = 0; symbol < 32; ++symbol) {
        // Distances 1 to 4, then two codes for each number of extra bits from 1 to 13. The fixed
        // code has 30 and 31 too, and zlib refuses them.
        Code &c = distance_meaning[symbol];
        const unsigned extra = symbol < 4 ? 0 : (symbol - 2) / 2;
        c.bits = 0;
        c.value = Uint16(symbol < 4 ? symbol + 1 : ((2u + (symbol & 1)) << extra) + 1);
        c.op = Uint8(symbol < 30 ? extra : OP_BAD);
    }
    for (unsigned byte = 0; byte < 256; ++byte)
        for (unsigned bit = 0; bit < 8; ++bit)
            reversed_byte[byte] |= Uint8((byte >> bit & 1) << (7 - bit));
    for (unsigned symbol = 0; symbol < 19; ++symbol) {
        code_length_meaning[symbol].value = Uint16(symbol);
        code_length_meaning[symbol].bits = 0;
        code_length_meaning[symbol].op = OP_LITERAL;
    }
}

// What zlib makes of a set of code lengths.
enum Lengths { LENGTHS_COMPLETE, LENGTHS_NONE, LENGTHS_ONE_BIT, LENGTHS_REFUSED };

// Builds `h` from the lengths of its `n` symbols. Returns LENGTHS_COMPLETE when every string of
// bits starts a code; LENGTHS_NONE when no symbol has a code (every entry decodes as refused);
// LENGTHS_ONE_BIT when the only code is one bit long (the other bit is refused); otherwise
// LENGTHS_REFUSED (more codes than the lengths allow, or any other incomplete code), and `h` is
// not to be used.
Lengths build(Huffman &h, const Uint8 *lengths, unsigned n) {
    for (unsigned len = 0; len <= MAX_BITS; ++len)
        h.count[len] = 0;
    for (unsigned symbol = 0; symbol < n; ++symbol)
        ++h.count[lengths[symbol]];
    int left = 1; // codes of the current length not yet given out
    unsigned codes = 0;
    for (unsigned len = 1; len <= MAX_BITS; ++len) {
        left = (left << 1) - h.count[len];
        if (left < 0)
            return LENGTHS_REFUSED;
        codes += h.count[len];
    }
    const Lengths kind = left == 0                       ? LENGTHS_COMPLETE
                         : codes == 0                    ? LENGTHS_NONE
                         : h.count[1] == 1 && codes == 1 ? LENGTHS_ONE_BIT
                                                         : LENGTHS_REFUSED;
    if (kind == LENGTHS_REFUSED)
        return kind;

    // A complete code fills every entry; an incomplete one leaves some that start no code.
    const unsigned size = 1u << h.root;
    const Code refused = {0, 0, OP_BAD};
    for (unsigned i = 0; kind != LENGTHS_COMPLETE && i < size; ++i)
        h.table[i] = refused;
    // Codes are given out in order of length, then of symbol: `next` is the next code of each
    // length, `index` where its symbols start in `sorted`.
    unsigned next[MAX_BITS + 1], index[MAX_BITS + 1];
    unsigned code = 0, at = 0;
    for (unsigned len = 1; len <= MAX_BITS; ++len) {
        if (len == h.root + 1) {
            h.long_first = code;
            h.long_index = at;
        }
        next[len] = code;
        index[len] = at;
        code = (code + h.count[len]) << 1;
        at += h.count[len];
    }
    for (unsigned symbol = 0; symbol < n; ++symbol) {
        const unsigned len = lengths[symbol];
        if (len == 0)
            continue;
        h.sorted[index[len]++] = Uint16(symbol);
        // The code goes most significant bit first, the buffer least significant first.
        const unsigned c = next[len]++;
        const unsigned reversed =
            (unsigned(reversed_byte[c & 0xFF]) << 8 | reversed_byte[c >> 8]) >> (16 - len);
        if (len > h.root) {
            const Code long_code = {0, 0, OP_LONG};
            h.table[reversed & (size - 1)] = long_code;
            continue;
        }
        Code entry = h.meaning[symbol];
        entry.bits = Uint8(len);
        for (unsigned i = reversed; i < size; i += 1u << len)
            h.table[i] = entry;
    }
    return kind;
}

// The symbol of a code longer than the table's index: its first `root` bits, then a bit at a time
// from the first code of the next length on; false if the data end first or the bits start no
// code.
bool decode_long(Input &in, const Huffman &h, Code &out) {
    if (in.have < h.root)
        return false;
    // The code is read most significant bit first.
    const unsigned prefix = unsigned(in.bits) & ((1u << h.root) - 1);
    unsigned code =
        (unsigned(reversed_byte[prefix & 0xFF]) << 8 | reversed_byte[prefix >> 8]) >> (16 - h.root);
    in.bits >>= h.root;
    in.have -= h.root;
    unsigned first = h.long_first, index = h.long_index;
    for (unsigned len = h.root + 1; len <= MAX_BITS; ++len) {
        unsigned bit;
        if (!take(in, 1, bit))
            return false;
        code = code << 1 | bit;
        if (code - first < h.count[len]) {
            out = h.meaning[h.sorted[index + code - first]];
            return true;
        }
        index += h.count[len];
        first = (first + h.count[len]) << 1;
    }
    return false;
}

// The next code of `h`; false if the data end before it does or zlib refuses it.
inline bool decode(Input &in, const Huffman &h, Code &out) {
    if (in.have < MAX_BITS)
        refill(in);
    out = h.table[in.bits & ((BitBuffer(1) << h.root) - 1)];
    if (out.op >= OP_BAD)
        return out.op == OP_LONG && decode_long(in, h, out) && out.op != OP_BAD;
    if (out.bits > in.have)
        return false;
    in.bits >>= out.bits;
    in.have -= out.bits;
    return true;
}

// Codes of up to 11 bits for literals and lengths, and of up to 8 for distances, are found in one
// look: nearly all of them, at a cost of 2048 and 256 entries to fill for each block. (Counted
// over the game's images, 11 costs least: 12 fills more, 10 decodes more codes the long way.)
const unsigned LENGTH_ROOT = 11, DISTANCE_ROOT = 8;

struct Counter {
    Input in;
    uint32_t count, limit; // bytes inflated so far; counting stops once they pass `limit`
    Huffman lengths, distances;
    Code length_table[1 << LENGTH_ROOT], distance_table[1 << DISTANCE_ROOT];
};

// What one more symbol of a block of Huffman codes did: nothing more to say, or how the block ends.
enum Step { STEP_ON, STEP_END, STEP_MORE, STEP_UNREADABLE };

// One symbol of a block of Huffman codes and what it adds, read with every check on the bits at
// hand: near the end of the data, or where the bit buffer has too few bits for a whole match.
Step careful_symbol(Counter &s) {
    Input &in = s.in;
    Code c;
    if (!decode(in, s.lengths, c))
        return STEP_UNREADABLE;
    if (c.op == OP_LITERAL) {
        if (s.count == s.limit)
            return STEP_MORE;
        ++s.count;
        return STEP_ON;
    }
    if (c.op == OP_END)
        return STEP_END;
    unsigned extra, distance;
    Code d;
    if (!take(in, c.op, extra) || !decode(in, s.distances, d) || !take(in, d.op, distance))
        return STEP_UNREADABLE;
    const unsigned length = c.value + extra;
    distance += d.value;
    // zlib stops at a distance back past the start of the stream.
    if (distance > s.count)
        return STEP_UNREADABLE;
    if (length > s.limit - s.count)
        return STEP_MORE;
    s.count += length;
    return STEP_ON;
}

// The fast loop's copies of the input's state, handed back to `in` for a step taken with care,
// and taken again after it.
struct Local {
    BitBuffer bits;
    unsigned have;
    const Uint8 *next, *end;
};

inline void hand_back(Input &in, const Local &l) {
    in.bits = l.bits;
    in.have = l.have;
    in.next = l.next;
}

inline void take_again(const Input &in, Local &l) {
    l.bits = in.bits;
    l.have = in.have;
    l.next = in.next;
    l.end = in.end;
}

// Takes the code `c` that the fast loop looked up for `h` out of its copies: its bits, or for a
// code longer than the table's index the whole code, decoded with care. False if zlib refuses it.
inline bool take_code(Input &in, const Huffman &h, Local &l, Code &c) {
    if (c.op < OP_BAD) {
        l.bits >>= c.bits;
        l.have -= c.bits;
        return true;
    }
    if (c.op == OP_BAD)
        return false;
    hand_back(in, l);
    // (Through a copy: `c` itself stays in a register.)
    Code long_code;
    if (!decode_long(in, h, long_code) || long_code.op == OP_BAD)
        return false;
    c = long_code;
    take_again(in, l);
    return true;
}

// The bytes of a block of Huffman codes. While the piece holds two whole bit buffers' worth of
// data, the symbols are read from local copies of the buffer and the count, with a refill a word
// at a time wherever the bits at hand may fall short of what comes next (a literal/length code
// and its extra bits, 20 at most; a distance code, 15; its extra bits, 13): once a symbol with a
// 64-bit buffer, up to three times with the handheld's 32 bits. The rest is read a symbol at a
// time with every check. The count is held to the limit at each refill of a new symbol and where
// the block ends, not at each symbol: it only grows, so it is past the limit where counting stops
// exactly when it passed it on the way, and between two such refills (at most 64 bits) it grows
// by at most 64 matches of 258 bytes.
VideoInflate codes(Counter &s) {
    Input &in = s.in;
    const Code *const lengths = s.lengths.table, *const distances = s.distances.table;
    const BitBuffer length_mask = (BitBuffer(1) << LENGTH_ROOT) - 1;
    const BitBuffer distance_mask = (BitBuffer(1) << DISTANCE_ROOT) - 1;
    const uint32_t limit = s.limit;
    const int WORD = int(sizeof(BitBuffer));
    // A 64-bit buffer refilled before a distance code holds its extra bits as well.
    const bool narrow = BUFFER_BITS < 64;
    const unsigned before_distance = narrow ? MAX_BITS : MAX_BITS + 13;
    for (;;) {
        if (in.end - in.next < WORD) {
            const Step step = careful_symbol(s);
            if (step == STEP_ON)
                continue;
            return step == STEP_END    ? VIDEO_INFLATE_WITHIN
                   : step == STEP_MORE ? VIDEO_INFLATE_MORE
                                       : VIDEO_INFLATE_UNREADABLE;
        }
        Local l;
        take_again(in, l);
        uint32_t count = s.count;
        VideoInflate end = VIDEO_INFLATE_UNREADABLE;
        bool low = false; // the piece ran low: on with care
        for (;;) {
            if (l.have < MAX_BITS + 5) {
                if (count > limit)
                    break;
                if (l.end - l.next < WORD) {
                    low = true;
                    break;
                }
                refill_word(l.bits, l.have, l.next);
            }
            Code c = lengths[l.bits & length_mask];
            if (c.op == OP_LITERAL) {
                l.bits >>= c.bits;
                l.have -= c.bits;
                ++count;
                continue;
            }
            if (!take_code(in, s.lengths, l, c))
                break;
            if (c.op >= OP_LITERAL) { // the end of the block, or a literal of a long code
                if (c.op == OP_END) {
                    end = VIDEO_INFLATE_WITHIN;
                    break;
                }
                ++count;
                continue;
            }
            const unsigned length = c.value + unsigned(l.bits & LOW_BITS[c.op]);
            l.bits >>= c.op;
            l.have -= c.op;
            // The distance: its code and extra bits.
            unsigned distance = 0;
            if (l.have < MAX_BITS + 13 && l.end - l.next < 2 * WORD) {
                // The piece may run out within this match: the distance with every check.
                hand_back(in, l);
                Code d;
                unsigned extra;
                if (!decode(in, s.distances, d) || !take(in, d.op, extra))
                    break;
                distance = d.value + extra;
                take_again(in, l);
            } else {
                if (l.have < before_distance)
                    refill_word(l.bits, l.have, l.next);
                Code d = distances[l.bits & distance_mask];
                if (!take_code(in, s.distances, l, d))
                    break;
                if (narrow && l.have < d.op)
                    refill_word(l.bits, l.have, l.next);
                // Only the first 32 KiB can meet a distance back past the start.
                if (count < MAX_DISTANCE)
                    distance = d.value + unsigned(l.bits & LOW_BITS[d.op]);
                l.bits >>= d.op;
                l.have -= d.op;
            }
            // zlib stops at a distance back past the start of the stream.
            if (distance > count)
                break;
            count += length;
        }
        hand_back(in, l);
        s.count = count;
        if (count > limit)
            return VIDEO_INFLATE_MORE;
        if (!low)
            return end;
    }
}

// The bytes of a stored block. zlib copies what is there: a block that declares more than the
// data hold inflates to what they hold, and only then does zlib stop.
VideoInflate stored(Counter &s) {
    Input &in = s.in;
    unsigned skip, len, check;
    if (!take(in, in.have % 8, skip) || !take(in, 16, len) || !take(in, 16, check))
        return VIDEO_INFLATE_UNREADABLE;
    if (len != (~check & 0xFFFF))
        return VIDEO_INFLATE_UNREADABLE;
    // Whole bytes still in the bit buffer come first.
    for (; len > 0 && in.have > 0; --len) {
        if (s.count == s.limit)
            return VIDEO_INFLATE_MORE;
        ++s.count;
        in.bits >>= 8;
        in.have -= 8;
    }
    if (len > 0)
        in.bits = 0;
    while (len > 0) {
        if (in.next == in.end && !read_piece(in))
            return VIDEO_INFLATE_UNREADABLE;
        const uint32_t there = uint32_t(in.end - in.next), n = len < there ? len : there;
        if (n > s.limit - s.count)
            return VIDEO_INFLATE_MORE;
        s.count += n;
        in.next += n;
        len -= n;
    }
    return VIDEO_INFLATE_WITHIN;
}

VideoInflate fixed(Counter &s) {
    Uint8 lengths[288];
    for (unsigned symbol = 0; symbol < 288; ++symbol)
        lengths[symbol] = Uint8(symbol < 144 ? 8 : symbol < 256 ? 9 : symbol < 280 ? 7 : 8);
    build(s.lengths, lengths, 288);
    std::memset(lengths, 5, 32);
    build(s.distances, lengths, 32);
    return codes(s);
}

VideoInflate dynamic(Counter &s) {
    Input &in = s.in;
    // The order in which the lengths of the code of code lengths come.
    static const Uint8 ORDER[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                    11, 4,  12, 3, 13, 2, 14, 1, 15};
    unsigned nlen, ndist, ncode;
    if (!take(in, 5, nlen) || !take(in, 5, ndist) || !take(in, 4, ncode))
        return VIDEO_INFLATE_UNREADABLE;
    nlen += 257;
    ndist += 1;
    ncode += 4;
    if (nlen > 286 || ndist > 30) // zlib: "too many length or distance symbols"
        return VIDEO_INFLATE_UNREADABLE;
    Uint8 lengths[286 + 30];
    std::memset(lengths, 0, 19);
    for (unsigned i = 0; i < ncode; ++i) {
        unsigned len;
        if (!take(in, 3, len))
            return VIDEO_INFLATE_UNREADABLE;
        lengths[ORDER[i]] = Uint8(len);
    }
    // The code of code lengths must be complete. (zlib takes one of no codes at all and reads a
    // zero length from each bit, which ends in a refused block all the same.)
    Code table[1 << 7];
    Huffman code_lengths;
    code_lengths.root = 7;
    code_lengths.table = table;
    code_lengths.meaning = code_length_meaning;
    if (build(code_lengths, lengths, 19) != LENGTHS_COMPLETE)
        return VIDEO_INFLATE_UNREADABLE;
    const unsigned n = nlen + ndist;
    for (unsigned index = 0; index < n;) {
        Code c;
        if (!decode(in, code_lengths, c))
            return VIDEO_INFLATE_UNREADABLE;
        if (c.value < 16) {
            lengths[index++] = Uint8(c.value);
            continue;
        }
        // 16 repeats the last length 3 to 6 times, 17 a zero 3 to 10 times, 18 11 to 138 times.
        unsigned repeat, value = 0;
        if (c.value == 16) {
            if (index == 0 || !take(in, 2, repeat))
                return VIDEO_INFLATE_UNREADABLE;
            value = lengths[index - 1];
            repeat += 3;
        } else if (c.value == 17) {
            if (!take(in, 3, repeat))
                return VIDEO_INFLATE_UNREADABLE;
            repeat += 3;
        } else {
            if (!take(in, 7, repeat))
                return VIDEO_INFLATE_UNREADABLE;
            repeat += 11;
        }
        if (repeat > n - index)
            return VIDEO_INFLATE_UNREADABLE;
        std::memset(lengths + index, int(value), repeat);
        index += repeat;
    }
    // zlib wants an end of block, and complete codes but for a distance code of none or of one
    // code of one bit, and a literal/length code of one code of one bit (the end of block).
    if (lengths[256] == 0)
        return VIDEO_INFLATE_UNREADABLE;
    const Lengths l = build(s.lengths, lengths, nlen);
    if (l != LENGTHS_COMPLETE && l != LENGTHS_ONE_BIT)
        return VIDEO_INFLATE_UNREADABLE;
    if (build(s.distances, lengths + nlen, ndist) == LENGTHS_REFUSED)
        return VIDEO_INFLATE_UNREADABLE;
    return codes(s);
}

} // namespace

VideoInflate video_inflate_count(SDL_RWops *file, uint32_t size, uint32_t pos, uint32_t limit) {
    fill_meanings();
    Counter s;
    s.in.file = file;
    s.in.size = size;
    s.in.pos = pos;
    s.in.chunk_left = 0;
    s.in.ended = false;
    s.in.next = s.in.end = s.in.piece;
    s.in.bits = 0;
    s.in.have = 0;
    s.count = 0;
    s.limit = limit;
    s.lengths.root = LENGTH_ROOT;
    s.lengths.table = s.length_table;
    s.lengths.meaning = literal_length_meaning;
    s.distances.root = DISTANCE_ROOT;
    s.distances.table = s.distance_table;
    s.distances.meaning = distance_meaning;
    // The zlib header, checked as zlib checks it: deflate, a window of at most 32 KiB, its check
    // bits, no preset dictionary. The checksum after the last block, which zlib checks only once
    // all is out, decides nothing here.
    unsigned cmf, flg;
    if (!take(s.in, 8, cmf) || !take(s.in, 8, flg) || (cmf & 0x0F) != 8 || (cmf >> 4) > 7 ||
        (cmf << 8 | flg) % 31 != 0 || (flg & 0x20) != 0)
        return VIDEO_INFLATE_UNREADABLE;
    for (;;) {
        unsigned last, type;
        if (!take(s.in, 1, last) || !take(s.in, 2, type) || type == 3)
            return VIDEO_INFLATE_UNREADABLE;
        const VideoInflate r = type == 0 ? stored(s) : type == 1 ? fixed(s) : dynamic(s);
        if (r != VIDEO_INFLATE_WITHIN || last)
            return r;
    }
}
