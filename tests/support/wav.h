// WAV files for the sound tests: a RIFF/WAVE container with a PCM format chunk around raw data.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The bytes of a PCM WAV file declaring `channels`, `rate` and `bits` per value, holding `data`.
std::string wav_file(uint16_t channels, uint32_t rate, uint16_t bits, const std::string &data);

// A RIFF/WAVE file of the chunks (four-character id, payload) in order.
// With `pad`, a chunk of odd length is followed by RIFF's pad byte (0), as writers put it.
std::string riff_file(const std::vector<std::pair<std::string, std::string>> &chunks,
                      bool pad = false);

// The payload of a fmt chunk: format tag, channels, rate, bits per value and block align, then,
// when `extension` is not empty, its size and bytes (ADPCM's samples per block and coefficients).
std::string fmt_payload(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits,
                        uint16_t align, const std::string &extension = "");

// Little-endian bytes of signed 16-bit values.
std::string s16le(const std::vector<int16_t> &values);
