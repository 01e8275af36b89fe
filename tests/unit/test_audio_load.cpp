// Sample loading: the conversion of every accepted format called directly with an SDL_AudioSpec
// and bytes, and whole loads of WAV files that the tests write, with their output and failure
// reports.
#include "audio.h"
#include "path.h"
#include "support.h"
#include "wav.h"

#include <algorithm>
#include <cstdlib>
#include <errno.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Checks how WAV data becomes a Sample, in three layers: audio_convert on raw bytes,
// audio_wav_header_ok on files built in memory, and audio_load on files in a scratch game
// directory. The header tests hand each accepted stream on to SDL's own reader and compare the
// frames it yields. Conversion depends on the global audio_spec, so tests that change it put it
// back. Inputs that end the program run in a child process, whose exit status and output are then
// compared.
std::string prog() {
    return program_invocation_name;
}

// Appends byte by byte, so zero bytes are kept where a string literal would stop at the first.
// Values up to 0xFF keep their bit pattern when narrowed to char.
std::string bytes(std::initializer_list<int> list) {
    std::string s;
    for (int b : list)
        s += char(b);
    return s;
}

// The remaining fields are zero; the tests describe a file by format, channels and rate alone.
SDL_AudioSpec file_spec(Uint16 format, Uint8 channels, int freq) {
    SDL_AudioSpec spec{};
    spec.format = format;
    spec.channels = channels;
    spec.freq = freq;
    return spec;
}

// Samples made by audio_convert belong to the caller until they are filed in the cache.
void release(Sample *s) {
    // The frames go first, since their pointer is read from the Sample. Both blocks are released
    // with free, so audio_convert has to allocate them the C way.
    std::free(s->buf);
    std::free(s);
}

// Copies the frames, so the result can be compared as a whole. A sample of length 0 gives an empty
// vector.
std::vector<int16_t> frames_of(const Sample *s) {
    return std::vector<int16_t>(s->buf, s->buf + s->len);
}

// Covers decoding, mixing down to mono and the step together. The step is 256 * file rate / device
// rate, rounded down: 8000 Hz on a 44100 Hz device gives 46.4, so 46, and 48000 Hz gives 278.
TEST(AudioConvert, FormatsChannelsAndSteps) {
    struct Case {
        const char *what;
        Uint16 format;
        Uint8 channels;
        int freq;
        std::string data;
        std::vector<int16_t> frames;
        uint16_t step;
        // Last and with a default, so only the cases about another device rate need to name it.
        int device_freq = 44100;
    };
    // An 8-bit value becomes the high byte, and its lowest bit fills the low byte: unsigned 0x81
    // becomes 0x81FF, less 32768 is 511, while 0x82 becomes 0x8200 and gives 512. That way 0xFF
    // reaches the full 32767. Channels are summed and divided toward zero: -3 and 0 give -1, and
    // the U8 pair 0x00, 0xFF gives -1 / 2 = 0.
    const Case cases[] = {
        {"S16LSB mono is copied",
         AUDIO_S16LSB,
         1,
         44100,
         s16le({1, -2, 32767, -32768}),
         {1, -2, 32767, -32768},
         256},
        {"stereo truncates toward zero",
         AUDIO_S16LSB,
         2,
         22050,
         s16le({1, 2, -3, 0, -3, -4}),
         {1, -1, -3},
         128},
        {"U8",
         AUDIO_U8,
         1,
         11025,
         bytes({0x00, 0x01, 0x7F, 0x80, 0x81, 0x82, 0xFE, 0xFF}),
         {-32768, -32257, -1, 0, 511, 512, 32256, 32767},
         64},
        {"S8",
         AUDIO_S8,
         1,
         8000,
         bytes({0x00, 0x01, 0x7F, 0x80, 0x81, 0xFF}),
         {0, 511, 32767, -32768, -32257, -1},
         46},
        {"U8 stereo", AUDIO_U8, 2, 48000, bytes({0x80, 0x81, 0x00, 0xFF}), {255, 0}, 278},
        {"U16LSB",
         AUDIO_U16LSB,
         1,
         44100,
         bytes({0x00, 0x00, 0x00, 0x80, 0xFF, 0xFF}),
         {-32768, 0, 32767},
         256},
        {"U16MSB",
         AUDIO_U16MSB,
         1,
         44100,
         bytes({0x00, 0x00, 0x80, 0x00, 0xFF, 0xFF}),
         {-32768, 0, 32767},
         256},
        {"S16MSB", AUDIO_S16MSB, 1, 44100, bytes({0x01, 0x2C, 0x80, 0x00}), {300, -32768}, 256},
        {"odd last byte dropped",
         AUDIO_S16LSB,
         1,
         44100,
         s16le({1, 2, 3, 4, 5}) + '\x7F',
         {1, 2, 3, 4, 5},
         256},
        {"three channels, partial frame dropped",
         AUDIO_S16LSB,
         3,
         44100,
         s16le({1, 2, 3, 4, 5, 6, 7}),
         {2, 5},
         256},
        {"no frames", AUDIO_S16LSB, 2, 44100, "", {}, 256},
        {"a 22 050 Hz device", AUDIO_S16LSB, 1, 44100, s16le({7}), {7}, 512, 22050},
        {"a 22 050 Hz device, 8 kHz file", AUDIO_U8, 1, 8000, bytes({0x80}), {0}, 92, 22050},
    };
    // The module's global is changed for each case. The checks in the loop are EXPECTs, which do
    // not leave the test, so the restore after it is reached even when a case fails.
    const SDL_AudioSpec device = audio_spec;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        audio_spec.freq = c.device_freq;
        const auto *p = reinterpret_cast<const uint8_t *>(c.data.data());
        Sample *s =
            audio_convert("t.wav", file_spec(c.format, c.channels, c.freq), p, c.data.size());
        EXPECT_EQ(s->len, c.frames.size());
        EXPECT_EQ(frames_of(s), c.frames);
        EXPECT_EQ(s->step, c.step);
        release(s);
    }
    audio_spec = device;
}

// The copy path and the conversion agree on the format the device takes.
TEST(AudioConvert, CopyAndConversionAgree) {
    // Both ends of the 16-bit range and the values around zero, where a scaling or rounding step
    // in the conversion would show.
    const std::string data = s16le({-32768, -1, 0, 1, 32767, 1234});
    const auto *p = reinterpret_cast<const uint8_t *>(data.data());
    const SDL_AudioSpec device = audio_spec;
    Sample *copied = audio_convert("a", file_spec(AUDIO_S16LSB, 1, 44100), p, data.size());
    audio_spec.channels = 2; // no longer the device's channel count: the values are converted
    Sample *converted = audio_convert("b", file_spec(AUDIO_S16LSB, 1, 44100), p, data.size());
    // Restored before the checks; both samples own their frames by now and no longer depend on it.
    audio_spec = device;
    EXPECT_EQ(frames_of(copied), frames_of(converted));
    release(copied);
    release(converted);
}

// Each refusal ends the process with status 1, hence a child for every case. The unsupported
// formats are reported by a bare message, the others with program name, source file and line.
TEST(AudioConvert, RefusedInputsEndTheProgram) {
    struct Case {
        const char *what;
        Uint16 format;
        Uint8 channels;
        size_t bytes;
        std::string err; // after the program name, or whole when it starts with no ':'
        int freq = 44100;
    };
    // The limit counts frames, not bytes: 131072 bytes are 65536 frames both as 16-bit mono and as
    // 8-bit stereo, one more than allowed.
    const Case cases[] = {
        {"unknown format", 0x0020, 1, 4, "Unsupported audio format\n"},
        {"32-bit float", 0x8120, 1, 4, "Unsupported audio format\n"},
        {"no channels", AUDIO_S16LSB, 0, 4, ":src/audio:198: x.wav declares no audio channels\n"},
        {"65 536 frames", AUDIO_S16LSB, 1, 2 * 65536,
         ":src/audio:198: x.wav is longer than the 65535 frames a voice can play\n"},
        {"65 536 stereo frames", AUDIO_U8, 2, 2 * 65536,
         ":src/audio:198: x.wav is longer than the 65535 frames a voice can play\n"},
        {"no rate", AUDIO_S16LSB, 1, 4, ":src/audio:198: x.wav declares no sample rate\n", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Zero bytes will do, because these inputs are refused for their format, size or declared
        // values and not for their content.
        const std::vector<uint8_t> data(c.bytes);
        const ChildResult r = run_child(
            [&] {
                errno = ENOENT; // a stale error number must not reach the report
                audio_convert("x.wav", file_spec(c.format, c.channels, c.freq), data.data(),
                              data.size());
            },
            true);
        EXPECT_EQ(r.status, 1);
        // A leading ':' marks the reports that start with the program's name. That name depends on
        // how the test was started, so it is added here and not stored in the table.
        EXPECT_EQ(r.err, c.err[0] == ':' ? prog() + c.err : c.err);
        EXPECT_EQ(r.out, "");
    }
    // The longest playable sample is accepted.
    const std::vector<uint8_t> longest(2 * 65535);
    Sample *s =
        audio_convert("x.wav", file_spec(AUDIO_S16LSB, 1, 44100), longest.data(), longest.size());
    EXPECT_EQ(s->len, 65535u);
    release(s);
}

// ADPCM fmt extensions: IMA's samples per block; MS's samples per block and its seven
// coefficient pairs.
std::string ima_extension(uint16_t per_block) {
    // Low byte first, as WAV files store numbers: 505 is 0x01F9 and becomes F9 01.
    return bytes({per_block & 0xFF, per_block >> 8});
}

// Lays out the samples per block, the number of coefficient pairs and then the pairs, 2 + 2 + 28 =
// 32 bytes. The count's high byte is written as 0, so it must stay below 256, and the seven pairs
// follow whatever count is given.
std::string ms_extension(uint16_t per_block, uint16_t coefficients = 7) {
    std::string s = bytes({per_block & 0xFF, per_block >> 8, coefficients & 0xFF, 0});
    // Negative coefficients are stored in two's complement, low byte first: -208 is 0xFF30 and
    // becomes 30 FF.
    const int pairs[7][2] = {{256, 0}, {512, -256}, {0, 0},     {192, 64},
                             {240, 0}, {460, -208}, {392, -232}};
    for (const auto &p : pairs)
        for (int v : p)
            s += bytes({v & 0xFF, (v >> 8) & 0xFF});
    return s;
}

// The header check bounds what SDL's reader reads, allocates and decodes: every file it lets
// through is read by SDL into at most 65535 frames, and every file it refuses would have cost SDL
// more than the game can keep (or made it read or write out of bounds).
TEST(AudioWavHeader, BoundsWhatSdlsReaderReads) {
    using Chunks = std::vector<std::pair<std::string, std::string>>;
    // A plain fmt payload of 16 bytes: PCM, mono, 44100 Hz, 16 bits, block align 2. The cases
    // about chunk sizes and counts use it so that nothing else in the file can be refused.
    const std::string pcm = fmt_payload(1, 1, 44100, 16, 2);
    // One byte past the 64 KiB limit, and exactly on it.
    const std::string big(65537, '\0'), limit(65536, '\0');
    // The fmt chunk counts too: 64 LIST chunks and fmt make 65 before the data, 63 and fmt make
    // 64.
    Chunks many(64, {"LIST", "INFO"}), most(63, {"LIST", "INFO"});
    many.push_back({"fmt ", pcm});
    many.push_back({"data", std::string(4, '\0')});
    most.push_back({"fmt ", pcm});
    most.push_back({"data", std::string(4, '\0')});
    struct Case {
        const char *what;
        std::string file;
        std::string refusal; // "" when the file is let through
        uint32_t frames;     // what SDL then reads, in frames of the file's channels
    };
    // Limits are tested from both sides where possible. IMA: 130 blocks * 505 = 65650 frames is
    // too long, 129 * 505 = 65145 fits, and the 100 bytes of a broken last block add none. MS: 132
    // * 500 = 66000 is too long, 131 * 500 = 65500 fits. The 33-channel file keeps to 65535
    // frames, but its 65535 * 66 = 4325310 bytes exceed 4 MiB, or 4194304.
    const Case cases[] = {
        // PCM frames by channels and sample size, whatever the block align says.
        {"PCM, block align 65535, 70 000 frames",
         riff_file(
             {{"fmt ", fmt_payload(1, 1, 44100, 16, 65535)}, {"data", std::string(140000, '\0')}}),
         "x.wav is longer than the 65535 frames a voice can play", 0},
        {"PCM, block align 65535, 65535 frames",
         riff_file(
             {{"fmt ", fmt_payload(1, 1, 44100, 16, 65535)}, {"data", std::string(131070, '\0')}}),
         "", 65535},
        {"8-bit stereo, 65 536 frames",
         riff_file(
             {{"fmt ", fmt_payload(1, 2, 44100, 8, 2)}, {"data", std::string(131072, '\x80')}}),
         "x.wav is longer than the 65535 frames a voice can play", 0},
        {"256 channels, which SDL counts as none",
         riff_file(
             {{"fmt ", fmt_payload(1, 256, 44100, 8, 256)}, {"data", std::string(512, '\x80')}}),
         "x.wav declares no audio channels", 0},
        {"33 channels of 16 bits, 65535 frames: more than 4 MiB",
         riff_file({{"fmt ", fmt_payload(1, 33, 44100, 16, 66)},
                    {"data", std::string(65535 * 66, '\0')}}),
         "x.wav has more than 4 MiB of sound data", 0},
        // Chunks before the data, which SDL reads whole: at most 64 of 64 KiB each.
        {"LIST of 64 KiB + 1 before fmt", riff_file({{"LIST", big}, {"fmt ", pcm}, {"data", "ab"}}),
         "x.wav has a chunk of more than 64 KiB before its data", 0},
        {"fact of 64 KiB + 1 before fmt", riff_file({{"fact", big}, {"fmt ", pcm}, {"data", "ab"}}),
         "x.wav has a chunk of more than 64 KiB before its data", 0},
        {"chunk of 64 KiB + 1 between fmt and data",
         riff_file({{"fmt ", pcm}, {"JUNK", big}, {"data", "ab"}}),
         "x.wav has a chunk of more than 64 KiB before its data", 0},
        {"data of 64 KiB + 1 before fmt", riff_file({{"data", big}, {"fmt ", pcm}, {"data", "ab"}}),
         "x.wav has a chunk of more than 64 KiB before its data", 0},
        {"fmt of 64 KiB + 1", riff_file({{"fmt ", pcm + big.substr(16)}, {"data", "ab"}}),
         "x.wav has a chunk of more than 64 KiB before its data", 0},
        {"LIST of 64 KiB before fmt", riff_file({{"LIST", limit}, {"fmt ", pcm}, {"data", "ab"}}),
         "", 1},
        {"65 chunks before the data", riff_file(many),
         "x.wav has more than 64 chunks before its data", 0},
        {"64 chunks before the data", riff_file(most), "", 2},
        // IMA ADPCM: 505 samples in a block of 256 bytes (4 of header, then 8 samples in 4 bytes).
        {"IMA ADPCM, 130 blocks of 505",
         riff_file({{"fmt ", fmt_payload(0x11, 1, 22050, 4, 256, ima_extension(505))},
                    {"data", std::string(256 * 130, '\0')}}),
         "x.wav is longer than the 65535 frames a voice can play", 0},
        {"IMA ADPCM, 129 blocks of 505",
         riff_file({{"fmt ", fmt_payload(0x11, 1, 22050, 4, 256, ima_extension(505))},
                    {"data", std::string(256 * 129 + 100, '\0')}}),
         "", 129 * 505},
        {"IMA ADPCM stereo, 2 blocks of 505",
         riff_file({{"fmt ", fmt_payload(0x11, 2, 22050, 4, 512, ima_extension(505))},
                    {"data", std::string(512 * 2, '\0')}}),
         "", 2 * 505},
        {"IMA ADPCM, 513 samples in 256 bytes",
         riff_file({{"fmt ", fmt_payload(0x11, 1, 22050, 4, 256, ima_extension(513))},
                    {"data", std::string(256, '\0')}}),
         "x.wav declares ADPCM blocks its decoder cannot read", 0},
        {"IMA ADPCM, 500 samples a block (not 1 + 8n)",
         riff_file({{"fmt ", fmt_payload(0x11, 1, 22050, 4, 256, ima_extension(500))},
                    {"data", std::string(256, '\0')}}),
         "x.wav declares ADPCM blocks its decoder cannot read", 0},
        {"IMA ADPCM, 0 samples a block",
         riff_file({{"fmt ", fmt_payload(0x11, 1, 22050, 4, 256, ima_extension(0))},
                    {"data", std::string(256, '\0')}}),
         "x.wav declares ADPCM blocks its decoder cannot read", 0},
        {"IMA ADPCM, 3 channels",
         riff_file({{"fmt ", fmt_payload(0x11, 3, 22050, 4, 768, ima_extension(505))},
                    {"data", std::string(768, '\0')}}),
         "x.wav declares more than 2 channels of ADPCM", 0},
        {"IMA ADPCM without the extension",
         riff_file(
             {{"fmt ", fmt_payload(0x11, 1, 22050, 4, 256)}, {"data", std::string(256, '\0')}}),
         "x.wav has a fmt chunk too short for ADPCM", 0},
        // MS ADPCM: 500 samples in 256 bytes (7 of header holding 2, then 2 samples a byte).
        {"MS ADPCM, 132 blocks of 500",
         riff_file({{"fmt ", fmt_payload(2, 1, 22050, 4, 256, ms_extension(500))},
                    {"data", std::string(256 * 132, '\0')}}),
         "x.wav is longer than the 65535 frames a voice can play", 0},
        {"MS ADPCM, 131 blocks of 500",
         riff_file({{"fmt ", fmt_payload(2, 1, 22050, 4, 256, ms_extension(500))},
                    {"data", std::string(256 * 131, '\0')}}),
         "", 131 * 500},
        {"MS ADPCM stereo, 3 blocks of 500",
         riff_file({{"fmt ", fmt_payload(2, 2, 22050, 4, 512, ms_extension(500))},
                    {"data", std::string(512 * 3, '\0')}}),
         "", 3 * 500},
        {"MS ADPCM, 502 samples in 256 bytes",
         riff_file({{"fmt ", fmt_payload(2, 1, 22050, 4, 256, ms_extension(502))},
                    {"data", std::string(256, '\0')}}),
         "x.wav declares ADPCM blocks its decoder cannot read", 0},
        {"MS ADPCM mono, an odd number of samples a block",
         riff_file({{"fmt ", fmt_payload(2, 1, 22050, 4, 256, ms_extension(499))},
                    {"data", std::string(256, '\0')}}),
         "x.wav declares ADPCM blocks its decoder cannot read", 0},
        {"MS ADPCM, 1 sample a block",
         riff_file({{"fmt ", fmt_payload(2, 1, 22050, 4, 256, ms_extension(1))},
                    {"data", std::string(256, '\0')}}),
         "x.wav declares ADPCM blocks its decoder cannot read", 0},
        {"MS ADPCM without its coefficients",
         riff_file({{"fmt ", fmt_payload(2, 1, 22050, 4, 256, ima_extension(500))},
                    {"data", std::string(256, '\0')}}),
         "x.wav has a fmt chunk too short for ADPCM", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // SDL reads straight from the string without copying it, so the case's file must outlive
        // the stream.
        SDL_RWops *rw = SDL_RWFromConstMem(c.file.data(), int(c.file.size()));
        // A known text in SDL's error slot, so a refusal that sets no message of its own cannot
        // pass on one left by an earlier case.
        SDL_SetError("no refusal");
        // The same stream goes to SDL's reader next, so on success the check has to leave it
        // positioned at the start of the file.
        const bool ok = audio_wav_header_ok(rw, "x.wav");
        EXPECT_EQ(ok, c.refusal.empty());
        if (!ok) {
            // The expected side is a std::string, so this compares the characters and not the
            // pointers.
            EXPECT_EQ(SDL_GetError(), c.refusal);
        } else {
            SDL_AudioSpec spec;
            Uint8 *data = nullptr;
            Uint32 length = 0;
            // The 0 tells SDL not to close the stream, so one SDL_RWclose at the end of the loop
            // serves refused and accepted files alike.
            if (!SDL_LoadWAV_RW(rw, 0, &spec, &data, &length)) {
                ADD_FAILURE() << "SDL refuses it: " << SDL_GetError();
            } else {
                EXPECT_NE(spec.channels, 0);
                // Keeps the division below from stopping the whole test binary if SDL reads a
                // channel count of 0.
                if (spec.channels != 0) {
                    // The low byte of an SDL 1.2 format is its bits per sample. 131070 bytes at 16
                    // bits mono are 131070 / 2 / 1 = 65535 frames. For ADPCM, length is the
                    // decoded size, not the size in the file.
                    EXPECT_EQ(length / ((spec.format & 0xFF) / 8) / spec.channels, c.frames);
                }
                SDL_FreeWAV(data);
            }
        }
        SDL_RWclose(rw);
    }
}

// Chunks of odd length before the data, each followed by RIFF's pad byte, in the layouts that
// editors and converters write. SDL 1.2's own reader does not skip the pad byte (it would read the
// next chunk's header from it): there the check refuses such a file in words that say so. Where
// SDL 1.2 is sdl12-compat, which reads them (CTest runs this test over it as well,
// sdl12_compat.AudioWavHeader), the check lets them through and SDL reads every frame.
TEST(AudioWavHeader, PadBytesAfterOddChunksAsTheLinkedReaderReadsThem) {
    // The version of the library loaded at run time, not of the headers compiled against: the same
    // binary may run over either implementation.
    const SDL_version *linked = SDL_Linked_Version();
    // SDL_VERSIONNUM turns 1.2.50 into 1250, so a 1.2.15 library, 1215, counts as one that does
    // not skip pad bytes.
    const bool pads =
        SDL_VERSIONNUM(linked->major, linked->minor, linked->patch) >= SDL_VERSIONNUM(1, 2, 50);
    // 200 bytes of sound are 100 frames, both as 16-bit mono and as the 8-bit stereo used in the
    // last case.
    const std::string pcm = fmt_payload(1, 1, 22050, 16, 2), sound(200, '\x11');
    const std::string pcm8 = fmt_payload(1, 1, 22050, 8, 1),
                      stereo8 = fmt_payload(1, 2, 22050, 8, 2);
    // The length is passed explicitly, since the constructor would otherwise stop at the first
    // zero byte and leave a chunk of one byte.
    const std::string fact("\x64\0\0\0", 4); // the frames, which SDL does not read
    // INFO, ISFT, a size field and 5 bytes of text make 17, an odd chunk whose inner size is odd
    // as well. The even version below has 6 bytes of text and comes to 18.
    const std::string info_odd = std::string("INFO") + "ISFT" + bytes({5, 0, 0, 0}) + "abcd" + '\0';
    const std::string info_even =
        std::string("INFO") + "ISFT" + bytes({6, 0, 0, 0}) + "Lavf5" + '\0';
    struct Case {
        const char *what;
        std::vector<std::pair<std::string, std::string>> chunks;
        // Only chunks ahead of the data count. An odd data chunk leaves this false, since the
        // reader has its sound before the pad byte matters.
        bool odd;        // a chunk of odd length comes before the data
        uint32_t frames; // what SDL reads
    };
    // The odd payloads are odd by their text: "<BWFXML/>" has 9 bytes and "take 12" has 7. JUNK of
    // 65535 bytes stays just under the 64 KiB limit, so only its odd length can get it refused.
    const Case cases[] = {
        {"fmt, data", {{"fmt ", pcm}, {"data", sound}}, false, 100},
        {"fmt of 18 bytes", {{"fmt ", pcm + std::string(2, '\0')}, {"data", sound}}, false, 100},
        {"fact before fmt", {{"fact", fact}, {"fmt ", pcm}, {"data", sound}}, false, 100},
        {"fact between fmt and data", {{"fmt ", pcm}, {"fact", fact}, {"data", sound}}, false, 100},
        {"LIST/INFO of even length before fmt",
         {{"LIST", info_even}, {"fmt ", pcm}, {"data", sound}},
         false,
         100},
        {"bext of 602 bytes",
         {{"fmt ", pcm}, {"bext", std::string(602, ' ')}, {"data", sound}},
         false,
         100},
        {"cue with one point",
         {{"fmt ", pcm}, {"cue ", std::string(28, '\0')}, {"data", sound}},
         false,
         100},
        {"data of odd length, then LIST/INFO",
         {{"fmt ", pcm8}, {"data", std::string(101, 'x')}, {"LIST", info_odd}},
         false,
         101},
        {"LIST/INFO of odd length between fmt and data",
         {{"fmt ", pcm}, {"LIST", info_odd}, {"data", sound}},
         true,
         100},
        {"LIST/INFO of odd length before fmt",
         {{"LIST", info_odd}, {"fmt ", pcm}, {"data", sound}},
         true,
         100},
        {"iXML of odd length", {{"fmt ", pcm}, {"iXML", "<BWFXML/>"}, {"data", sound}}, true, 100},
        {"note of odd length", {{"fmt ", pcm}, {"note", "take 12"}, {"data", sound}}, true, 100},
        {"note of one byte", {{"fmt ", pcm}, {"note", "x"}, {"data", sound}}, true, 100},
        {"two odd chunks in a row",
         {{"fmt ", pcm}, {"LIST", info_odd}, {"iXML", "<BWFXML/>"}, {"data", sound}},
         true,
         100},
        {"odd chunks before and after fmt",
         {{"LIST", info_odd}, {"fmt ", pcm}, {"note", "abc"}, {"data", sound}},
         true,
         100},
        {"JUNK of 65 535 bytes",
         {{"fmt ", pcm}, {"JUNK", std::string(65535, '\0')}, {"data", sound}},
         true,
         100},
        {"8-bit stereo, fact, odd LIST",
         {{"fmt ", stereo8}, {"fact", fact}, {"LIST", info_odd}, {"data", sound}},
         true,
         100},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The second argument asks for the pad bytes, which the previous test's files are built
        // without.
        const std::string file = riff_file(c.chunks, true);
        SDL_RWops *rw = SDL_RWFromConstMem(file.data(), int(file.size()));
        const bool ok = audio_wav_header_ok(rw, "x.wav");
        // The expected result depends on the library as well as the file. Files without an odd
        // chunk ahead of the data must load everywhere, so for those any refusal is a failure.
        if (c.odd && !pads) {
            EXPECT_FALSE(ok);
            EXPECT_STREQ(SDL_GetError(), "x.wav has a chunk of odd length before its data, which "
                                         "this SDL's WAV reader cannot read");
        } else if (!ok) {
            ADD_FAILURE() << "refused: " << SDL_GetError();
        } else {
            SDL_AudioSpec spec;
            Uint8 *data = nullptr;
            Uint32 length = 0;
            if (!SDL_LoadWAV_RW(rw, 0, &spec, &data, &length)) {
                ADD_FAILURE() << "SDL refuses it: " << SDL_GetError();
            } else {
                EXPECT_EQ(length / ((spec.format & 0xFF) / 8) / spec.channels, c.frames);
                SDL_FreeWAV(data);
            }
        }
        SDL_RWclose(rw);
    }
}

// A game directory in a scratch directory: the executable link points into it, so data names
// resolve the way the game's do.
struct GameDir {
    // Must stay the first member: the two paths below are initialized from it, in declaration
    // order. It is also destroyed last.
    ScratchDir scratch;
    std::string data = scratch.path + "/game/data";
    std::string link = scratch.path + "/exe";
    GameDir() {
        std::filesystem::create_directories(data);
        // The link's target is never created. A symbolic link may dangle, and the loads in these
        // tests need only the path it holds.
        std::filesystem::create_symlink(scratch.path + "/game/quartone", link);
    }
    // Hands out a pointer into link, so this object must outlive every load that resolves a name.
    // The tests call it inside the child, which leaves the parent's setting alone.
    void use() { path_exe_link = link.c_str(); }
};

// Puts length, step and all frames on one line, so a whole load can be compared as text.
std::string describe(const Sample *s) {
    std::string line = std::to_string(s->len) + " frames, step " + std::to_string(s->step) + ":";
    for (uint32_t f = 0; f < s->len; ++f)
        line += " " + std::to_string(s->buf[f]);
    return line + "\n";
}

// Runs the whole path from file name to Sample, then checks that a repeated name is served from
// the cache and that the exit handler lists every sample once.
TEST(AudioLoad, WavFilesOncePerNameFreedInCacheOrder) {
    GameDir dir;
    struct File {
        const char *name;
        std::string wav;
        const char *loaded;
    };
    // Together these cover 8 and 16 bits, one to three channels and five rates. In the last file
    // the third frame is (-7 - 8 - 8) / 3, which truncates to -7, and the step is 256 * 8000 /
    // 44100 = 46.
    const File files[] = {
        {"data/g4.wav", wav_file(1, 44100, 16, s16le({1, -2, 32767, -32768})),
         "4 frames, step 256: 1 -2 32767 -32768\n"},
        {"data/a3.wav", wav_file(2, 22050, 16, s16le({1, 2, -3, 0, -3, -4})),
         "3 frames, step 128: 1 -1 -3\n"},
        {"data/d4.wav", wav_file(1, 11025, 8, bytes({0x00, 0x01, 0x7F, 0x80, 0x81, 0xFF})),
         "6 frames, step 64: -32768 -32257 -1 0 511 32767\n"},
        {"data/a4.wav", wav_file(2, 48000, 8, bytes({0x80, 0x81, 0x00, 0xFF})),
         "2 frames, step 278: 255 0\n"},
        {"data/gameover.wav", wav_file(3, 8000, 16, s16le({1, 2, 3, 4, 5, 6, -7, -8, -8})),
         "3 frames, step 46: 2 5 -7\n"},
    };
    std::string expected;
    for (const File &f : files) {
        write_file(dir.scratch.path + "/game/" + f.name, f.wav);
        expected += std::string("Loading sample: ") + f.name + "\n" + f.loaded;
    }
    // The names are freed in the cache's own order, which is neither load order nor alphabetical:
    // d4 was loaded after a3 but comes before it. A change to how the cache stores names can
    // change this text.
    expected += "again: same\n"
                "Free samples:\n\tdata/g4.wav\n\tdata/d4.wav\n\tdata/a3.wav\n\tdata/a4.wav\n"
                "\tdata/gameover.wav\n";
    const ChildResult r = run_child([&] {
        dir.use();
        for (const File &f : files)
            std::printf("%s", describe(audio_load(f.name)).c_str());
        // Already cached by the loop above, so this prints no further loading line, and the
        // expected text has none.
        const Sample *first = audio_load("data/g4.wav");
        unlink((dir.data + "/g4.wav").c_str()); // a second load must not read the file
        // Comparing pointers shows that the same Sample comes back and not an equal copy. With the
        // file gone, an attempt to read it again would end the child with a failure.
        std::printf("again: %s\n", audio_load("data/g4.wav") == first ? "same" : "other");
        // std::exit runs the registered exit handlers, and one of them prints the list of freed
        // samples that the expected text ends with.
        std::exit(0);
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, expected);
}

// A failed load must print its loading line, then one report, then the exit handler's heading, and
// end with status 1. The damaged files are made by patching or cutting a good one.
TEST(AudioLoad, FailuresReportAtLine198AfterTheLoadingLine) {
    GameDir dir;
    write_file(dir.data + "/text.wav", "this is not a WAV file");
    write_file(dir.data + "/none.wav", wav_file(0, 44100, 16, s16le({1, 2})));
    write_file(dir.data + "/many.wav", wav_file(256, 44100, 8, std::string(512, '\x80')));
    write_file(dir.data + "/long.wav", wav_file(1, 44100, 16, std::string(2 * 65536, '\0')));
    write_file(dir.data + "/w24.wav", wav_file(1, 44100, 24, std::string(6, '\0')));
    // Headers that SDL 1.2's reader mishandles (reads out of bounds, divides by 0, allocates what
    // a chunk declares), refused before it sees them.
    const std::string good = wav_file(1, 44100, 16, s16le({1, 2, 3, 4}));
    std::string short_fmt = good; // a fmt chunk of 14 bytes
    // Offset 16 is the low byte of the fmt chunk's size, 16 in a good file.
    short_fmt[16] = 14;
    std::string adpcm = good; // IMA ADPCM, block align 0
    // Offset 20 holds the format tag and offsets 32 and 33 the block align. All other fields stay
    // those of a PCM file, so the block align has to be rejected before the missing ADPCM
    // extension.
    adpcm[20] = 0x11;
    adpcm[32] = adpcm[33] = 0;
    std::string longer = good; // a data chunk declaring 0x7FFFFFFF bytes
    // Offset 40 is the data chunk's size field. The bytes are given low byte first, and the real
    // data stays 8 bytes long.
    longer.replace(40, 4, std::string("\xff\xff\xff\x7f", 4));
    write_file(dir.data + "/short-fmt.wav", short_fmt);
    write_file(dir.data + "/adpcm.wav", adpcm);
    // 36 bytes are the RIFF header, 12, and the whole fmt chunk, 8 + 16: a well-formed start with
    // no data chunk. Cutting at 24 leaves 4 of the 16 bytes that fmt declares.
    write_file(dir.data + "/no-data.wav", good.substr(0, 36));
    write_file(dir.data + "/cut.wav", good.substr(0, 24));
    write_file(dir.data + "/longer.wav", longer);
    // Just outside the range of steps: 256 * 172 / 44100 is 0.998, which rounds down to 0, and 256
    // * 11289600 / 44100 is exactly 65536, one more than 16 bits hold.
    write_file(dir.data + "/slow.wav", wav_file(1, 172, 16, s16le({1, 2})));
    write_file(dir.data + "/fast.wav", wav_file(1, 11289600, 16, s16le({1, 2})));
    const std::string missing = dir.scratch.path + "/game/data/missing.wav";
    // Far longer than a path may be, so the load fails while the path is being built and SDL never
    // gets to open it.
    const std::string too_long = std::string(5000, 'x') + ".wav";
    struct Case {
        std::string name;
        std::string report; // what the line after "prog:src/audio:198: " starts with
        std::string end;    // and ends with: the error number's text, if any, is SDL's business
    };
    // The missing file is asked for by a relative and by an absolute name. Both must report the
    // same full path, which shows that an absolute name is not put under the game directory.
    const Case cases[] = {
        {"data/missing.wav", "Couldn't open " + missing, ": No such file or directory"},
        {missing, "Couldn't open " + missing, ": No such file or directory"},
        {"data/text.wav", "data/text.wav is not a WAVE file", ""},
        {"data/short-fmt.wav", "data/short-fmt.wav has a fmt chunk shorter than 16 bytes", ""},
        {"data/adpcm.wav", "data/adpcm.wav declares a block align of 0", ""},
        {"data/no-data.wav", "data/no-data.wav has no data chunk", ""},
        {"data/cut.wav", "data/cut.wav declares a chunk longer than the file", ""},
        {"data/longer.wav", "data/longer.wav declares a chunk longer than the file", ""},
        // A step of 0 would never end the voice; one beyond 16 bits would wrap.
        {"data/slow.wav", "data/slow.wav declares a sample rate the mixer cannot play", ""},
        {"data/fast.wav", "data/fast.wav declares a sample rate the mixer cannot play", ""},
        // SDL's reader does not name the file; the report does.
        {"data/w24.wav", "data/w24.wav: Unknown 24-bit PCM data format", ""},
        {"data/none.wav", "data/none.wav declares no audio channels", ""},
        {"data/many.wav", "data/many.wav declares no audio channels", ""},
        {"data/long.wav", "data/long.wav is longer than the 65535 frames a voice can play", ""},
        // SDL shortens long error texts; the start names the file.
        {too_long, "Path of xxxxxxxxxx", ": File name too long"},
    };
    for (const Case &c : cases) {
        // Shortened so that the name of 5004 characters does not flood the failure output.
        SCOPED_TRACE(c.name.substr(0, 40));
        // One stream: the loading line comes first, and the exit handler registered by the first
        // load still frees the (empty) cache after the report.
        const ChildResult r = run_child([&] {
            dir.use();
            audio_load(c.name.c_str());
        });
        EXPECT_EQ(r.status, 1);
        const std::string head = "Loading sample: " + c.name + "\n" + prog() + ":src/audio:198: ";
        const std::string tail = c.end + "\nFree samples:\n";
        // Makes sure head, report and tail fit without overlapping. The substr calls below would
        // otherwise throw on a short output, or wrap around where the tail's length is subtracted.
        ASSERT_GE(r.output.size(), head.size() + c.report.size() + tail.size());
        EXPECT_EQ(r.output.substr(0, head.size()), head);
        EXPECT_EQ(r.output.substr(head.size(), c.report.size()), c.report);
        EXPECT_EQ(r.output.substr(r.output.size() - tail.size()), tail);
        // Exactly three lines: loading, report and the heading of the free list. A sample filed in
        // the cache before it was refused would add a line here, even with head and tail still
        // matching.
        EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 3);
    }
}

// The exit handler is registered by the first load, so a run that only uses other calls of the
// module must end silently, without even the "Free samples:" heading.
TEST(AudioLoad, NothingIsPrintedAtExitWithoutALoad) {
    const ChildResult r = run_child([] {
        audio_stop_all();
        std::exit(0);
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, "");
}

} // namespace
