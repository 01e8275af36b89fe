// The PNG check's counter where the program links zlib (through libpng: every target but the
// page): what a PNG's compressed image data inflate to, counted by zlib's own inflate into a
// scratch buffer whose bytes are thrown away. zlib keeps the window that distances reach back
// into itself.
#include "video.h"

#include "fatal.h"
#include "reports.h"

#include <cstring>
#include <zlib.h>

namespace {

uint32_t big_endian32(const Uint8 *p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// The image data chunks from the one at `pos` on, read in pieces.
struct ImageData {
    SDL_RWops *file;
    uint32_t size, pos, chunk_left; // the file's size, the next chunk, what is left of this one
};

// Reads the next piece of image data into `buf`, crossing into the next image data chunk; the
// bytes read, 0 at their end.
uint32_t next_piece(ImageData &d, Bytef *buf, uint32_t room) {
    while (d.chunk_left == 0) {
        Uint8 chunk[8];
        if (d.size - d.pos < 12 || SDL_RWseek(d.file, int(d.pos), RW_SEEK_SET) < 0 ||
            SDL_RWread(d.file, chunk, 1, 8) != 8 || std::memcmp(chunk + 4, "IDAT", 4) != 0)
            return 0;
        d.chunk_left = big_endian32(chunk);
        d.pos += 12 + d.chunk_left;
    }
    const uint32_t n = d.chunk_left < room ? d.chunk_left : room;
    if (SDL_RWread(d.file, buf, 1, int(n)) != int(n))
        return 0;
    d.chunk_left -= n;
    return n;
}

} // namespace

extern const char video_inflater[] = "zlib";

VideoInflate video_inflate_count(SDL_RWops *file, uint32_t size, uint32_t pos, uint32_t limit) {
    ImageData data = {file, size, pos, 0};
    Bytef in[4096], out[8192];
    uint32_t have = 0;
    while (have < 2) {
        const uint32_t n = next_piece(data, in + have, uint32_t(sizeof in) - have);
        if (n == 0)
            return VIDEO_INFLATE_UNREADABLE;
        have += n;
    }
    // The zlib header, checked as zlib checks it (deflate, a window of at most 32 KiB, its check
    // bits, no preset dictionary: zlib stops at any other). The deflate data after it are inflated
    // raw: the checksum at their end, which zlib checks only once all is out, decides nothing
    // here, and computing it would cost as much again as the rest.
    const unsigned cmf = in[0], flg = in[1];
    if ((cmf & 0x0F) != 8 || (cmf >> 4) > 7 || (cmf << 8 | flg) % 31 != 0 || (flg & 0x20) != 0)
        return VIDEO_INFLATE_UNREADABLE;
    z_stream z;
    std::memset(&z, 0, sizeof z);
    const int init = inflateInit2(&z, -15);
    if (init == Z_MEM_ERROR)
        fatal_oom(REPORT_VIDEO, REPORT_VIDEO_LOAD);
    if (init != Z_OK)
        return VIDEO_INFLATE_UNREADABLE;
    z.next_in = in + 2;
    z.avail_in = have - 2;
    VideoInflate result = VIDEO_INFLATE_UNREADABLE;
    for (;;) {
        if (z.avail_in == 0) {
            z.next_in = in;
            z.avail_in = next_piece(data, in, sizeof in);
            // At the end of the data zlib has inflated what was there; libpng stops there too.
            if (z.avail_in == 0)
                break;
        }
        // Never more room than one byte past the limit: counting stops as soon as it is passed.
        const uLong counted = z.total_out;
        const uLong room = uLong(limit) - counted + 1;
        z.next_out = out;
        z.avail_out = uInt(room < sizeof out ? room : sizeof out);
        const int ret = inflate(&z, Z_NO_FLUSH);
        if (z.total_out > limit) {
            result = VIDEO_INFLATE_MORE;
            break;
        }
        if (ret == Z_STREAM_END) {
            result = VIDEO_INFLATE_WITHIN;
            break;
        }
        if (ret == Z_MEM_ERROR) {
            inflateEnd(&z);
            fatal_oom(REPORT_VIDEO, REPORT_VIDEO_LOAD);
        }
        // Anything else is a stream zlib stops in, and libpng reports why. (Each call has input
        // and room, so zlib always moves on: Z_BUF_ERROR, no progress, cannot come.)
        if (ret != Z_OK)
            break;
    }
    inflateEnd(&z);
    return result;
}
