// The master volume is the one value that the main thread and the audio thread share without a
// lock: a 16-bit value written whole by one thread and read whole by the other. These two calls
// are the only way either thread touches it.
#pragma once

#include <stdint.h>

#if defined(__ATOMIC_RELAXED)
// GCC 4.7 and later, and clang: a relaxed atomic load or store, which the compiler may neither
// split, merge nor drop, and which is one plain access to an aligned halfword on every target.
inline uint16_t atomic16_load(const uint16_t *p) {
    return __atomic_load_n(p, __ATOMIC_RELAXED);
}
inline void atomic16_store(uint16_t *p, uint16_t v) {
    __atomic_store_n(p, v, __ATOMIC_RELAXED);
}
#else
// The handheld's GCC 4.x has no atomic builtins. A volatile access to an aligned halfword is one
// ldrh or strh there, which the single-core ARM920T cannot tear, and volatile keeps the compiler
// from splitting, merging or dropping it.
inline uint16_t atomic16_load(const uint16_t *p) {
    return *static_cast<const volatile uint16_t *>(p);
}
inline void atomic16_store(uint16_t *p, uint16_t v) {
    *static_cast<volatile uint16_t *>(p) = v;
}
#endif
