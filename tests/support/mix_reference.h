// The mixer written the obvious way, frame by frame with every test inside the loop: what the
// real mixer must match value for value, and the baseline of the benchmarks.
#pragma once

#include "audio.h"

#include <cstdint>

// Every frame's position comes from the stored one; the tests are made per frame and voice.
// The sum is kept in 64 bits so voice volumes above 32 768 cannot overflow it.
inline void reference_mix(Voice (&v)[2], uint8_t &active, int16_t *out, int len, uint16_t master) {
    if (!active)
        return;
    const int32_t n = len >> 1;
    for (int32_t i = 0; i < n; ++i) {
        int64_t sum = 0;
        for (Voice &w : v) {
            if (w.len == 0)
                continue;
            uint32_t p = w.pos + uint32_t(i) * w.step;
            if (p >= w.len && !w.loop) {
                w.buf = nullptr;
                w.len = 0;
                continue;
            }
            if (p >= w.len)
                p %= w.len;
            sum += int64_t(w.buf[p >> 16]) * w.vol;
        }
        const int32_t c = sum < -0x800000 ? -32768 : sum > 0x7FFF00 ? 32767 : int32_t(sum >> 8);
        out[i] = static_cast<int16_t>((c * int32_t(master)) >> 8);
    }
    for (Voice &w : v) {
        if (w.len == 0)
            continue;
        const uint32_t p = w.pos + uint32_t(n) * w.step;
        if (p < w.len)
            w.pos = p;
        else if (w.loop)
            w.pos = p - w.len;
        else
            w = Voice{nullptr, 0, w.pos, w.step, w.vol, w.loop};
    }
    active = v[0].len != 0 || v[1].len != 0;
}
