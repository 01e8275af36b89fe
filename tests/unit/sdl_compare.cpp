// The same drawing, WAV files and files through SDL 1.2 and through the web build's own SDL
// (src/sdl_web): this program is built against each and prints what came out, and the test
// compares the two transcripts line by line. Pixel formats, colour mapping, fills and blits with
// clipping and colour keys, conversions of images to the display's format, sizes SDL refuses, WAV
// reading and files. Only what the game asks of SDL in the page: surfaces of 24 and 32 bits.
//   sdl_compare <scratch folder>
#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Puts SDL through a fixed series of calls and prints each outcome as text, without judging
// whether it is right. The drawing checks take their pixel layouts from one constant table, make
// surfaces, cover them with a computed picture or colour and reduce the bytes that result to a
// hash, so a difference in the pixels shows as a different number. The WAV checks build files byte
// by byte in memory, write them to the scratch folder and load them back. The checks pass nothing
// to each other, and nothing in them is random; the order of calls in main fixes the order of the
// printed lines.
struct Format {
    const char *name;
    int depth;
    Uint32 r, g, b, a;
};

// The display's formats on a desktop and in the page, SDL_image's without and with alpha, and one
// of 24 bits with red highest.
const Format FORMATS[] = {
    {"xrgb8888", 32, 0xFF0000, 0xFF00, 0xFF, 0},
    {"xbgr8888", 32, 0xFF, 0xFF00, 0xFF0000, 0},
    {"rgb888", 24, 0xFF, 0xFF00, 0xFF0000, 0},
    {"bgr888", 24, 0xFF0000, 0xFF00, 0xFF, 0},
    {"abgr8888", 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000},
};

// Carries a 32-bit FNV-1a hash on over n more bytes. Callers start from 2166136261 and pass the
// result back in to chain several pieces. The mask keeps the low 32 bits where unsigned long is 64
// bits wide. With n at 0, h comes back unchanged.
unsigned long fnv(unsigned long h, const void *data, size_t n) {
    const Uint8 *p = static_cast<const Uint8 *>(data);
    for (size_t i = 0; i < n; ++i)
        h = ((h ^ p[i]) * 16777619ul) & 0xFFFFFFFFul;
    return h;
}

// Hashes row by row and only the bytes that hold pixels, because the padding up to the pitch has
// no defined content: a row of 37 pixels of 24 bits is 111 bytes in a pitch of 112. The unused
// fourth byte of the 32-bit formats without alpha does count. The pixels are read without a lock.
unsigned long digest(const SDL_Surface *s) {
    unsigned long h = 2166136261ul;
    for (int y = 0; y < s->h; ++y)
        h = fnv(h, static_cast<const Uint8 *>(s->pixels) + y * s->pitch,
                size_t(s->w) * s->format->BytesPerPixel);
    return h;
}

// Returns a std::string, so the text outlives the local buffer. SDL 1.2 keeps x and y as signed
// and w and h as unsigned 16-bit numbers, so even the longest text, 25 characters, fits.
std::string rect(const SDL_Rect *r) {
    if (!r)
        return "null";
    char text[64];
    std::snprintf(text, sizeof text, "%d,%d %ux%u", r->x, r->y, r->w, r->h);
    return text;
}

// A zero alpha mask gives a surface without an alpha channel. SDL's null for a refused size is
// passed on, which sizes() relies on. The caller frees the surface.
SDL_Surface *make(const Format &f, int w, int h) {
    return SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, f.depth, f.r, f.g, f.b, f.a);
}

// Takes a value already mapped to the surface's format and checks no bounds. Only 3 and 4 bytes
// per pixel are handled.
void put(SDL_Surface *s, int x, int y, Uint32 v) {
    Uint8 *p = static_cast<Uint8 *>(s->pixels) + y * s->pitch + x * s->format->BytesPerPixel;
    if (s->format->BytesPerPixel == 3) {
        // Lowest byte first, the order in which a little-endian machine stores the low three bytes
        // of v. Copying four bytes here would spill into the next pixel.
        p[0] = Uint8(v);
        p[1] = Uint8(v >> 8);
        p[2] = Uint8(v >> 16);
    } else {
        std::memcpy(p, &v, 4);
    }
}

// A picture with runs of magenta (the colour key) of every length between its colours; with an
// alpha channel, every alpha from transparent to opaque.
void paint(SDL_Surface *s) {
    const SDL_PixelFormat *f = s->format;
    for (int y = 0; y < s->h; ++y)
        for (int x = 0; x < s->w; ++x) {
            // In any 11 neighbouring pixels of a row, x * 7 gives each remainder once, so y % 5 of
            // them are the key: none in row 0, one in row 1. At x 9, y 1 the sum is 66, the
            // remainder 0, and 0 < 1 makes it magenta.
            const bool key = (x * 7 + y * 3) % 11 < (y % 5);
            Uint32 v = key ? SDL_MapRGB(f, 255, 0, 255)
                           : SDL_MapRGB(f, Uint8(x * 37 + y), Uint8(y * 53 + 11), Uint8(x * y));
            // SDL_MapRGB sets the alpha to opaque, so those bits are cleared and replaced, in key
            // pixels too. Sums above 255 wrap: x 7, y 0 gives 287, whose top bit is lost in the
            // shift, leaving 31.
            if (f->Amask)
                v = (v & ~f->Amask) | ((Uint32(x * 41 + y * 13) << f->Ashift) & f->Amask);
            put(s, x, y, v);
        }
}

void colours() {
    static const Uint8 LEVELS[] = {0, 1, 7, 8, 31, 127, 128, 200, 254, 255};
    for (size_t k = 0; k < sizeof FORMATS / sizeof FORMATS[0]; ++k) {
        // One pixel is enough: the surface is made only for its format.
        SDL_Surface *s = make(FORMATS[k], 1, 1);
        unsigned long mapped = 2166136261ul, back = 2166136261ul;
        // LEVELS holds single bytes, so sizeof is also its count; the three loops cover 10 * 10 *
        // 10 = 1000 colours.
        for (size_t i = 0; i < sizeof LEVELS; ++i)
            for (size_t j = 0; j < sizeof LEVELS; ++j)
                for (size_t m = 0; m < sizeof LEVELS; ++m) {
                    const Uint32 v = SDL_MapRGB(s->format, LEVELS[i], LEVELS[j], LEVELS[m]);
                    Uint8 rgb[3];
                    SDL_GetRGB(v, s->format, &rgb[0], &rgb[1], &rgb[2]);
                    // Two hashes tell the directions apart: one covers the pixel values SDL makes,
                    // the other the colours it reads back from them.
                    mapped = fnv(mapped, &v, sizeof v);
                    back = fnv(back, rgb, 3);
                }
        std::printf("colours %s: mapped %08lx, back %08lx\n", FORMATS[k].name, mapped, back);
        SDL_FreeSurface(s);
    }
}

void fills() {
    const SDL_Rect rects[] = {{-5, -5, 10, 10}, {30, 20, 20, 20}, {50, 50, 5, 5},
                              {3, 4, 0, 7},     {10, 5, 12, 8},   {-40, 2, 200, 3}};
    for (size_t k = 0; k < sizeof FORMATS / sizeof FORMATS[0]; ++k) {
        SDL_Surface *s = make(FORMATS[k], 37, 23);
        // Painted first, so that a pixel missed by the whole fill changes the digest.
        paint(s);
        int result = SDL_FillRect(s, NULL, SDL_MapRGB(s->format, 10, 20, 30));
        std::printf("fill %s whole: %d %08lx\n", FORMATS[k].name, result, digest(s));
        for (size_t i = 0; i < sizeof rects / sizeof rects[0]; ++i) {
            // A copy, because SDL writes the clipped rectangle back into it. On the 37 by 23
            // surface {-5,-5,10,10} becomes 0,0 5x5 and {30,20,20,20} becomes 30,20 7x3. The line
            // prints the rectangle before and after.
            SDL_Rect r = rects[i];
            // Odd entries fill with 0 and even ones with a colour, so that overlapping fills stay
            // distinguishable. The surface is not reset between them: each digest also covers the
            // fills before it.
            result = SDL_FillRect(s, &r, i % 2 ? 0 : SDL_MapRGB(s->format, 200, 100, 50));
            std::printf("fill %s %s: %d -> %s %08lx\n", FORMATS[k].name, rect(&rects[i]).c_str(),
                        result, rect(&r).c_str(), digest(s));
        }
        SDL_FreeSurface(s);
    }
}

void blits() {
    const SDL_Rect from[] = {{5, 5, 20, 10}, {-3, -4, 20, 20}, {30, 25, 20, 20}, {0, 0, 0, 5}};
    const SDL_Rect to[] = {{0, 0, 0, 0}, {-7, 3, 0, 0}, {25, 15, 0, 0}, {-30, -30, 0, 0}};
    // Sources with an alpha channel are blended by SDL, which the game never asks for: it converts
    // its images to the display's format before it draws them.
    for (size_t a = 0; a < sizeof FORMATS / sizeof FORMATS[0]; ++a) {
        if (FORMATS[a].a)
            continue;
        for (size_t b = 0; b < sizeof FORMATS / sizeof FORMATS[0]; ++b) {
            for (int keyed = 0; keyed < 2; ++keyed) {
                SDL_Surface *src = make(FORMATS[a], 40, 30);
                paint(src);
                // The key comes after paint, since a surface that asks for RLE must be locked
                // before its pixels are touched, and put() does not lock.
                if (keyed)
                    SDL_SetColorKey(src, SDL_SRCCOLORKEY | SDL_RLEACCEL,
                                    SDL_MapRGB(src->format, 255, 0, 255));
                SDL_Surface *dst = make(FORMATS[b], 37, 23);
                // A known background, so that pixels skipped for the key show through in the
                // digest.
                SDL_FillRect(dst, NULL, SDL_MapRGB(dst->format, 40, 80, 120));
                unsigned long h = 2166136261ul;
                std::string rects;
                int result = SDL_UpperBlit(src, NULL, dst, NULL);
                h = fnv(h, &result, sizeof result);
                for (size_t i = 0; i < sizeof from / sizeof from[0]; ++i)
                    for (size_t j = 0; j < sizeof to / sizeof to[0]; ++j) {
                        // Copies again: SDL writes the clipped place and size into t. From
                        // {5,5,20,10} to -7,3, seven columns fall off the left and t ends as 0,3
                        // 13x10; to 25,15 it ends as 25,15 12x8.
                        SDL_Rect f = from[i], t = to[j];
                        result = SDL_UpperBlit(src, &f, dst, &t);
                        // The rectangles are printed in full while results and pixels go into the
                        // hash, so a clipping difference can be read straight from the transcript.
                        rects += " " + rect(&t);
                        h = fnv(h, &result, sizeof result);
                        const unsigned long d = digest(dst);
                        h = fnv(h, &d, sizeof d);
                    }
                std::printf("blit %s to %s%s: %08lx%s\n", FORMATS[a].name, FORMATS[b].name,
                            keyed ? " keyed" : "", h, rects.c_str());
                SDL_FreeSurface(src);
                SDL_FreeSurface(dst);
            }
        }
    }
}

// Images, as SDL_image gives them, converted to the display's format, which has no alpha channel:
// the alpha is left behind, not blended.
void conversions() {
    for (size_t a = 0; a < sizeof FORMATS / sizeof FORMATS[0]; ++a)
        for (size_t b = 0; b < sizeof FORMATS / sizeof FORMATS[0]; ++b) {
            if (FORMATS[b].a)
                continue;
            SDL_Surface *src = make(FORMATS[a], 19, 7);
            paint(src);
            // Only lends its format to the conversion. The converted image is a surface of its
            // own, so all three are freed.
            SDL_Surface *like = make(FORMATS[b], 1, 1);
            SDL_Surface *out = SDL_ConvertSurface(src, like->format, SDL_SWSURFACE);
            std::printf("convert %s to %s: %dx%d %08lx\n", FORMATS[a].name, FORMATS[b].name, out->w,
                        out->h, digest(out));
            SDL_FreeSurface(src);
            SDL_FreeSurface(like);
            SDL_FreeSurface(out);
        }
}

// Surfaces at the edges of what SDL 1.2 makes: a byte count past an int is refused as SDL runs out
// of memory for it, and empty surfaces convert to every format with nothing copied.
void sizes() {
    struct Size {
        int w, h;
        const Format &format;
    };
    // Picked by position, so reordering FORMATS changes what is tested here.
    const Format &xbgr = FORMATS[1], &rgb = FORMATS[2];
    // 16383 pixels of 4 bytes make a pitch of 65532, the widest that fits SDL 1.2's 16-bit pitch.
    // Times 65535 rows that is 4294639620 bytes, and the 24-bit case, with a pitch of 49152, needs
    // 3221176320; both exceed an int's 2147483647. With 16 rows the same width needs only 1048512.
    const Size SIZES[] = {{16383, 65535, xbgr}, {16383, 65535, rgb}, {16383, 16, xbgr},
                          {0, 7, xbgr},         {19, 0, rgb},        {0, 0, xbgr}};
    for (const Size &z : SIZES) {
        SDL_SetError("");
        SDL_Surface *s = make(z.format, z.w, z.h);
        if (!s) {
            std::printf("surface %dx%d %s: refused: %s\n", z.w, z.h, z.format.name, SDL_GetError());
            continue;
        }
        std::printf("surface %dx%d %s: pitch %u\n", z.w, z.h, z.format.name, unsigned(s->pitch));
        SDL_FreeSurface(s);
    }
    const int EMPTY[][2] = {{0, 7}, {19, 0}};
    for (const auto &e : EMPTY)
        for (size_t a = 0; a < sizeof FORMATS / sizeof FORMATS[0]; ++a)
            for (size_t b = 0; b < sizeof FORMATS / sizeof FORMATS[0]; ++b) {
                if (FORMATS[b].a)
                    continue;
                SDL_Surface *src = make(FORMATS[a], e[0], e[1]);
                SDL_Surface *like = make(FORMATS[b], 1, 1);
                SDL_Surface *out = SDL_ConvertSurface(src, like->format, SDL_SWSURFACE);
                // Only the size is printed, as there are no pixels to hash.
                std::printf("convert %dx%d %s to %s: %dx%d\n", e[0], e[1], FORMATS[a].name,
                            FORMATS[b].name, out->w, out->h);
                SDL_FreeSurface(src);
                SDL_FreeSurface(like);
                SDL_FreeSurface(out);
            }
}

// Writes the low byte first, as WAV files store numbers, whatever the machine's own order. Bits
// above the sixteenth are dropped.
void le16(std::vector<Uint8> &v, unsigned x) {
    v.push_back(Uint8(x));
    v.push_back(Uint8(x >> 8));
}

// Low half first: 44100, which is 0xAC44, becomes the bytes 44 AC 00 00.
void le32(std::vector<Uint8> &v, unsigned long x) {
    le16(v, unsigned(x & 0xFFFF));
    le16(v, unsigned(x >> 16));
}

// Copies exactly four characters and no terminator, so shorter names need their space, as in "fmt
// ".
void tag(std::vector<Uint8> &v, const char *id) {
    for (int i = 0; i < 4; ++i)
        v.push_back(Uint8(id[i]));
}

// The size written is that of the body alone, without the 8 bytes of name and size. No pad byte
// follows an odd body; the 101 bytes of data come last in their files, so no chunk is shifted by
// it.
void chunk(std::vector<Uint8> &v, const char *id, const std::vector<Uint8> &body) {
    tag(v, id);
    le32(v, body.size());
    v.insert(v.end(), body.begin(), body.end());
}

// Builds the 16 bytes of a plain format chunk; here `tag` is the format number and hides the
// function of that name. Bytes per second and bytes per frame are derived: 44100 Hz, mono, 16 bits
// gives 88200 and 2.
std::vector<Uint8> fmt(unsigned tag, unsigned channels, unsigned long rate, unsigned bits) {
    std::vector<Uint8> f;
    le16(f, tag);
    le16(f, channels);
    le32(f, rate);
    le32(f, rate * channels * bits / 8);
    le16(f, channels * bits / 8);
    le16(f, bits);
    return f;
}

void wav_files(const std::string &dir) {
    // 101 bytes are no whole number of 16-bit samples or of stereo frames, so the printed length
    // shows how a loader treats the remainder.
    std::vector<Uint8> data;
    for (int i = 0; i < 101; ++i)
        data.push_back(Uint8(i * 29 + 3));
    struct Case {
        const char *name;
        std::vector<Uint8> body; // after "RIFF" size "WAVE"
    };
    std::vector<Case> cases;
    Case c;
    c.name = "pcm16 mono, odd data";
    chunk(c.body, "fmt ", fmt(1, 1, 44100, 16));
    chunk(c.body, "data", data);
    cases.push_back(c);
    // push_back has stored a copy, so c is reused; without the clear the next case would begin
    // with this one's chunks.
    c.body.clear();
    c.name = "pcm8 stereo after a LIST chunk";
    chunk(c.body, "LIST", std::vector<Uint8>(6, 'x'));
    chunk(c.body, "fmt ", fmt(1, 2, 22050, 8));
    chunk(c.body, "data", data);
    cases.push_back(c);
    c.body.clear();
    c.name = "pcm16 stereo, fmt of 18 bytes";
    std::vector<Uint8> longer = fmt(1, 2, 8000, 16);
    // Two more bytes make the body 18 long, so a loader has to find the next chunk by the stated
    // size and not by assuming 16.
    le16(longer, 0);
    chunk(c.body, "fmt ", longer);
    chunk(c.body, "data", data);
    cases.push_back(c);
    c.body.clear();
    c.name = "pcm24";
    chunk(c.body, "fmt ", fmt(1, 1, 44100, 24));
    chunk(c.body, "data", data);
    cases.push_back(c);
    c.body.clear();
    c.name = "a chunk before fmt";
    chunk(c.body, "junk", std::vector<Uint8>(4, 0));
    chunk(c.body, "fmt ", fmt(1, 1, 44100, 16));
    chunk(c.body, "data", data);
    cases.push_back(c);
    c.body.clear();
    c.name = "no data chunk";
    chunk(c.body, "fmt ", fmt(1, 1, 44100, 16));
    cases.push_back(c);
    for (size_t i = 0; i < cases.size(); ++i) {
        std::vector<Uint8> file;
        tag(file, "RIFF");
        // The RIFF size counts the word "WAVE" and the chunks, but not its own 8 bytes: the first
        // case has 133 bytes of chunks, states 137 and is 145 long.
        le32(file, cases[i].body.size() + 4);
        tag(file, "WAVE");
        file.insert(file.end(), cases[i].body.begin(), cases[i].body.end());
        // Every case reuses this one name. Both arguments of 1 in the load below hand over
        // ownership, so SDL closes the file before the next case overwrites it.
        const std::string path = dir + "/case.wav";
        FILE *out = std::fopen(path.c_str(), "wb");
        std::fwrite(&file[0], 1, file.size(), out);
        std::fclose(out);
        SDL_AudioSpec spec;
        Uint8 *buf = NULL;
        Uint32 len = 0;
        // As the game reads its sounds: a file it has opened.
        if (!SDL_LoadWAV_RW(SDL_RWFromFP(std::fopen(path.c_str(), "rb"), 1), 1, &spec, &buf,
                            &len)) {
            // SDL's wording is part of the transcript, so both builds must refuse with the same
            // message. No buffer was handed out, so there is none to free.
            std::printf("wav %s: refused: %s\n", cases[i].name, SDL_GetError());
            continue;
        }
        std::printf("wav %s: %d Hz, format %04x, %u channels, %u samples, %u bytes %08lx\n",
                    cases[i].name, spec.freq, spec.format, spec.channels, spec.samples, len,
                    fnv(2166136261ul, buf, len));
        SDL_FreeWAV(buf);
    }
}

void files(const std::string &dir) {
    const std::string path = dir + "/ten.bin";
    FILE *out = std::fopen(path.c_str(), "wb");
    std::fwrite("0123456789", 1, 10, out);
    std::fclose(out);
    SDL_RWops *rw = SDL_RWFromFP(std::fopen(path.c_str(), "rb"), 1);
    // Zeroed and one byte longer than the 5 * 3 bytes asked for, so the text always ends for
    // printf.
    char text[16] = {0};
    const int end = SDL_RWseek(rw, 0, RW_SEEK_END);
    // Relative to the end just reached: 10 - 4 = 6, with four bytes left to read.
    const int back = SDL_RWseek(rw, -4, RW_SEEK_CUR);
    // The result counts whole items, not bytes: of five items of 3 bytes only one fits in the four
    // bytes left.
    const int got = SDL_RWread(rw, text, 3, 5);
    std::printf("file: end %d, back %d, read %d items '%s'\n", end, back, got, text);
    // Also closes the underlying file, because the stream was made with 1 as its second argument.
    SDL_RWclose(rw);
}

} // namespace

int main(int argc, char **argv) {
    // Without an argument the scratch files go to the current folder. The folder must exist, as
    // nothing here creates it.
    const std::string dir = argc > 1 ? argv[1] : ".";
    colours();
    fills();
    blits();
    conversions();
    sizes();
    wav_files(dir);
    files(dir);
    return 0;
}
