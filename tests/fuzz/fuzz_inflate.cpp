// Fuzz target: arbitrary bytes as the compressed image data of a grey 8-bit PNG whose size the
// first two bytes give. The PNG check refuses image data that inflate to more than the rows need
// exactly when zlib, given the whole stream at once, inflates them to more, and its counter finds
// more exactly then too: it stops where zlib stops. The stream is cut into image data chunks of a
// size the first byte also gives, from 1 byte to more than the counter reads at once.
#include "video.h"

#include <SDL.h>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <zlib.h>

namespace {

std::string chunk(const char *type, const std::string &payload) {
    std::string s;
    const uint32_t n = uint32_t(payload.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        s += char(n >> shift);
    s += std::string(type, 4) + payload;
    const uLong crc = crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef *>(s.data() + 4),
                            uInt(4 + payload.size()));
    for (int shift = 24; shift >= 0; shift -= 8)
        s += char(crc >> shift);
    return s;
}

// Whether zlib inflates `stream` to more than `limit` bytes before it stops.
bool zlib_inflates_more(const uint8_t *stream, size_t size, uint32_t limit) {
    z_stream z;
    std::memset(&z, 0, sizeof z);
    if (inflateInit(&z) != Z_OK)
        std::abort();
    std::vector<Bytef> out(size_t(limit) + 1);
    z.next_in = const_cast<Bytef *>(stream);
    z.avail_in = uInt(size);
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    int ret;
    do
        ret = inflate(&z, Z_NO_FLUSH);
    while (ret == Z_OK && z.avail_out > 0);
    const bool more = z.total_out > limit;
    inflateEnd(&z);
    return more;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2)
        return 0;
    const uint32_t w = 1u + data[0], h = 1u + data[1];
    const std::string stream(reinterpret_cast<const char *>(data + 2), size - 2);
    std::string header;
    for (uint32_t v : {w, h})
        for (int shift = 24; shift >= 0; shift -= 8)
            header += char(v >> shift);
    header += std::string("\x08\0\0\0\0", 5); // 8-bit grey, not interlaced
    std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header);
    const size_t piece = data[0] < 128 ? 1 + data[0] / 8 : 1 + size_t(data[0]) * 37;
    for (size_t at = 0; at < stream.size(); at += piece)
        png += chunk("IDAT", stream.substr(at, piece));
    png += chunk("IEND", "");
    const uint32_t limit = h * (w + 1);
    const bool more = zlib_inflates_more(data + 2, size - 2, limit);
    SDL_RWops *rw = SDL_RWFromConstMem(png.data(), int(png.size()));
    // The image data chunk follows the signature and the header chunk.
    const uint32_t image_data = 8 + 12 + 13;
    if ((video_inflate_count(rw, uint32_t(png.size()), image_data, limit) == VIDEO_INFLATE_MORE) !=
        more)
        std::abort();
    SDL_RWseek(rw, 0, RW_SEEK_SET);
    SDL_SetError("no refusal");
    const bool ok = video_png_ok(rw, "x.png");
    SDL_RWclose(rw);
    const std::string error = SDL_GetError();
    // Image data larger than any encoder writes for the rows are refused before counting.
    if (!ok && error.find("inflate to more") == std::string::npos)
        return 0;
    if (ok == more)
        std::abort();
    return 0;
}
