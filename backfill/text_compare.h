// The comparison at the heart of backfill's check: positions of a table line against the same
// positions of a GPI text. Where the line holds a byte of 0x80 or above or a blank, the text
// must hold the fingerprint's letter for that position (common/kit_format.h); where it holds an
// ASCII letter or digit, that same byte; other bytes are not compared. The line's escape bytes
// are noted on the way, since they are decoded when the line is written, and so are its line
// ends, which tell that the line is shorter than the text (its end is then searched for).
//
// compareText runs sixteen positions at a time where the build has vector code
// (common/byte_vector.h) and is the plain loop otherwise; both are built where vector code is,
// so that tests can hold them side by side.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/byte_vector.h"
#include "common/kit_format.h"

namespace kit {

// What the comparison of a run of positions found.
struct TextDifferences {
  bool letter = false;         // a compared letter differs from the fingerprint's
  bool notA = false;           // a compared letter is not "A"
  bool anyLetter = false;      // some position compares a letter
  bool letterOrDigit = false;  // a compared ASCII letter or digit differs
  bool escape = false;         // the line holds an escape byte at one of the positions
  bool lineEnd = false;        // the line holds a CR or LF at one of the positions
};

// Whether a byte of a table line is an escape byte (0x11 to 0x13).
inline bool isEscapeByte(uint8_t b) { return b >= 0x11 && b <= 0x13; }

namespace text_compare_detail {

// The letter of position r (0 to 15) of a fingerprint's words.
inline uint8_t letterAt(const uint64_t words[2], size_t r) {
  return static_cast<uint8_t>(words[r / 8] >> (8 * (r % 8)));
}

#if KIT_VECTOR
// The sixteen letters of a fingerprint's words from position r (0 to 15) on, built in
// registers (a load from letters just stored would wait for the stores).
inline vec::Bytes lettersFrom(const uint64_t words[2], size_t r) {
  const uint64_t a = words[r / 8], b = words[1 - r / 8];
  const unsigned shift = 8 * (r % 8);
  if (shift == 0) return vec::fromWords(a, b);
  return vec::fromWords(a >> shift | b << (64 - shift), b >> shift | a << (64 - shift));
}
#endif

}  // namespace text_compare_detail

// Compares positions [from, to) of a line `l` and a GPI text `t` against fingerprint `h`, and
// sets in *d what it found (it only ever sets fields). Both hold at least `to` bytes. Defined
// here, so that the check's loop inlines them.
inline void compareTextPlain(const uint8_t* l, const uint8_t* t, size_t from, size_t to, uint64_t h,
                             TextDifferences* d) {
  uint64_t words[2];
  format::fingerprintWords(h, words);
  for (size_t i = from; i < to; ++i) {
    const uint8_t b = l[i], have = t[i];
    d->escape = d->escape || isEscapeByte(b);
    d->lineEnd = d->lineEnd || b == '\r' || b == '\n';
    if (format::becomesFiller(b)) {
      d->anyLetter = true;
      d->letter = d->letter || have != text_compare_detail::letterAt(words, i % 16);
      d->notA = d->notA || have != format::kFiller;
    } else if ((b >= '0' && b <= '9') || ((b | 0x20) >= 'a' && (b | 0x20) <= 'z')) {
      d->letterOrDigit = d->letterOrDigit || have != b;
    }
  }
}

#if KIT_VECTOR
// Sixteen positions at a time, the last few through a block of their own.
inline void compareTextVector(const uint8_t* l, const uint8_t* t, size_t from, size_t to,
                              uint64_t h, TextDifferences* d) {
  uint64_t words[2];
  format::fingerprintWords(h, words);
  using vec::asBytes;
  using vec::Bytes;
  Bytes letter = vec::splat(0), notA = letter, anyLetter = letter, letterOrDigit = letter,
        escape = letter, lineEnd = letter;
  auto block = [&](Bytes b, Bytes have, size_t at) {
    const Bytes filler = asBytes(format::becomesFiller(b));
    const Bytes lower = b | 0x20;
    const Bytes alnum = asBytes(((b >= '0') & (b <= '9')) | ((lower >= 'a') & (lower <= 'z')));
    letter |= filler & asBytes(have != text_compare_detail::lettersFrom(words, at % 16));
    notA |= filler & asBytes(have != format::kFiller);
    anyLetter |= filler;
    letterOrDigit |= alnum & asBytes(have != b);
    escape |= asBytes((b >= format::kEscapedLineBreak) & (b <= format::kEscapedQuote));
    lineEnd |= asBytes((b == '\r') | (b == '\n'));
  };
  size_t i = from;
  for (; i + vec::kLanes <= to; i += vec::kLanes) block(vec::load(l + i), vec::load(t + i), i);
  if (i < to && to - from >= vec::kLanes) {
    // The rest as the last sixteen: comparing a position twice changes nothing.
    block(vec::load(l + to - vec::kLanes), vec::load(t + to - vec::kLanes), to - vec::kLanes);
  } else if (i < to) {  // fewer than sixteen in all, padded with what nothing compares
    uint8_t lineRest[vec::kLanes], textRest[vec::kLanes];
    std::memset(lineRest, '.', sizeof lineRest);
    std::memset(textRest, '.', sizeof textRest);
    std::memcpy(lineRest, l + i, to - i);
    std::memcpy(textRest, t + i, to - i);
    block(vec::load(lineRest), vec::load(textRest), i);
  }
  d->letter = d->letter || vec::any(letter);
  d->notA = d->notA || vec::any(notA);
  d->anyLetter = d->anyLetter || vec::any(anyLetter);
  d->letterOrDigit = d->letterOrDigit || vec::any(letterOrDigit);
  d->escape = d->escape || vec::any(escape);
  d->lineEnd = d->lineEnd || vec::any(lineEnd);
}
#endif

inline void compareText(const uint8_t* l, const uint8_t* t, size_t from, size_t to, uint64_t h,
                        TextDifferences* d) {
#if KIT_VECTOR
  compareTextVector(l, t, from, to, h, d);
#else
  compareTextPlain(l, t, from, to, h, d);
#endif
}

}  // namespace kit
