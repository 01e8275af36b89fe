/*
 * Assembles WAV files in memory as byte strings. The number writers append byte by byte, least
 * significant first, so the result does not depend on the host's byte order; the file builders put
 * chunk headers and payloads together from them.
 */
#include "wav.h"

namespace {

void put16(std::string &s, uint32_t v) {
    s += char(v & 0xFF);
    s += char(v >> 8 & 0xFF);
}

void put32(std::string &s, uint32_t v) {
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
}

} // namespace

std::string wav_file(uint16_t channels, uint32_t rate, uint16_t bits, const std::string &data) {
    // Bytes per frame: 2 channels of 16 bits make 4, so a rate of 44100 declares 176400 bytes a
    // second.
    const uint32_t block = uint32_t(channels) * (bits / 8);
    std::string s = "RIFF";
    // Counts what follows this field: "WAVE", the fmt chunk's header and 16 bytes, the data
    // chunk's header and the data.
    put32(s, uint32_t(4 + 8 + 16 + 8 + data.size()));
    s += "WAVEfmt ";
    put32(s, 16);
    put16(s, 1); // PCM
    put16(s, channels);
    put32(s, rate);
    put32(s, rate * block);
    put16(s, block);
    put16(s, bits);
    s += "data";
    put32(s, uint32_t(data.size()));
    return s + data;
}

std::string s16le(const std::vector<int16_t> &values) {
    std::string s;
    for (int16_t v : values)
        put16(s, uint16_t(v));
    return s;
}

std::string riff_file(const std::vector<std::pair<std::string, std::string>> &chunks, bool pad) {
    std::string body = "WAVE";
    for (const auto &c : chunks) {
        body += c.first;
        // The chunk's size leaves out the pad byte, while the RIFF size below, taken from the
        // whole body, includes it.
        put32(body, uint32_t(c.second.size()));
        body += c.second;
        if (pad && c.second.size() % 2 != 0)
            body += '\0';
    }
    std::string s = "RIFF";
    put32(s, uint32_t(body.size()));
    return s + body;
}

std::string fmt_payload(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits,
                        uint16_t align, const std::string &extension) {
    std::string s;
    put16(s, tag);
    put16(s, channels);
    put32(s, rate);
    put32(s, rate * align);
    put16(s, align);
    put16(s, bits);
    // Without an extension the size field is left out too, which gives the plain 16-byte payload.
    if (!extension.empty()) {
        put16(s, uint16_t(extension.size()));
        s += extension;
    }
    return s;
}
