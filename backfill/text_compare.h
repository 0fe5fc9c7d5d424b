// The comparison at the heart of backfill's check: positions of a table line against the same
// positions of a GPI text. Where the line holds a byte of 0x80 or above or a blank, the text
// must hold the fingerprint's letter for that position (common/kit_format.h); where it holds an
// ASCII letter or digit, that same byte; other bytes are not compared. The line's escape bytes
// are noted on the way, since they are decoded when the line is written.
//
// compareText runs sixteen positions at a time where the build has vector code
// (common/byte_vector.h) and is the plain loop otherwise; both are built where vector code is,
// so that tests can hold them side by side.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/byte_vector.h"

namespace kit {

// What the comparison of a run of positions found.
struct TextDifferences {
  bool letter = false;         // a compared letter differs from the fingerprint's
  bool notA = false;           // a compared letter is not "A"
  bool anyLetter = false;      // some position compares a letter
  bool letterOrDigit = false;  // a compared ASCII letter or digit differs
  bool escape = false;         // the line holds an escape byte at one of the positions
};

// Compares positions [from, to) of a line `l` and a GPI text `t` against fingerprint `h`, and
// sets in *d what it found (it only ever sets fields). Both hold at least `to` bytes.
void compareTextPlain(const uint8_t* l, const uint8_t* t, size_t from, size_t to, uint64_t h,
                      TextDifferences* d);
#if KIT_VECTOR
void compareTextVector(const uint8_t* l, const uint8_t* t, size_t from, size_t to, uint64_t h,
                       TextDifferences* d);
#endif

inline void compareText(const uint8_t* l, const uint8_t* t, size_t from, size_t to, uint64_t h,
                        TextDifferences* d) {
#if KIT_VECTOR
  compareTextVector(l, t, from, to, h, d);
#else
  compareTextPlain(l, t, from, to, h, d);
#endif
}

// Whether a byte of a table line is an escape byte (0x11 to 0x13).
inline bool isEscapeByte(uint8_t b) { return b >= 0x11 && b <= 0x13; }

}  // namespace kit
