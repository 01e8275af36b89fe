// WAV files for the sound tests: a RIFF/WAVE container with a PCM format chunk around raw data.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The bytes of a PCM WAV file declaring `channels`, `rate` and `bits` per value, holding `data`.
std::string wav_file(uint16_t channels, uint32_t rate, uint16_t bits, const std::string &data);

// Little-endian bytes of signed 16-bit values.
std::string s16le(const std::vector<int16_t> &values);
