// The check at the heart of backfill: a GPI text against the table line it names. Where the
// line holds a byte of 0x80 or above or a blank, the text must hold the fingerprint's letter
// for that position (common/kit_format.h); where it holds an ASCII letter or digit, that same
// byte; other bytes, and the code's six, are not compared. The line's escape bytes are noted
// on the way, since they are decoded when the line is written, and so are its line ends, which
// tell that the line is shorter than the text.
//
// The fingerprint is of the line itself, so it is known only once the line has been read; the
// check still reads each byte once. For each of the sixteen letter positions (the position
// modulo 16) it keeps the smallest and the largest text byte found where the line holds a
// filler: all of them are that position's letter exactly when both are. The letters are
// compared with those two once the fingerprint is known.
//
// checkLine runs sixteen positions at a time where the build has vector code
// (common/byte_vector.h) and is the plain loop otherwise; both are built where vector code is,
// so that tests can hold them side by side.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/byte_vector.h"
#include "common/kit_format.h"

// The check runs once for each text: inlined into its caller, whatever the compiler's own
// measure of its size says (called out of line, backfill took about a quarter more user time).
#if defined(__GNUC__)
#define KIT_CHECK_INLINE __attribute__((always_inline)) inline
#else
#define KIT_CHECK_INLINE inline
#endif

namespace kit {

// What the check of a text against its line found.
struct TextDifferences {
  bool letter = false;         // a compared letter differs from the fingerprint's
  bool notA = false;           // a compared letter is not "A" (told only with `letter`)
  bool anyLetter = false;      // some position compares a letter
  bool letterOrDigit = false;  // a compared ASCII letter or digit differs
  bool escape = false;         // the line holds an escape byte at one of the positions
  bool lineEnd = false;        // the line holds a CR or LF at one of the positions
};

// Whether a byte of a table line is an escape byte (0x11 to 0x13).
inline bool isEscapeByte(uint8_t b) { return b >= 0x11 && b <= 0x13; }
// Whether a byte of a table line is an ASCII letter or digit, which the text must repeat.
inline bool isLetterOrDigit(uint8_t b) {
  return (b >= '0' && b <= '9') || ((b | 0x20) >= 'a' && (b | 0x20) <= 'z');
}

namespace text_compare_detail {

// The letter of position r (0 to 15) of a fingerprint's words.
inline uint8_t letterAt(const uint64_t words[2], size_t r) {
  return static_cast<uint8_t>(words[r / 8] >> (8 * (r % 8)));
}

}  // namespace text_compare_detail

// Checks GPI text `t` (`length` bytes, at least the code's six) against table line `l` of `m`
// bytes (m >= length; `readable` bytes from l on may be read, m or more, or 0 for just m): the
// fingerprint is of the line's m bytes, the comparison of positions kCodeLength to `length`,
// and the escape bytes and line ends are noted over all `length` positions. The vector path
// also takes `textReadable`, the bytes from t on that may be read (length or more). Defined
// here, so that the substitution's loop inlines them.
KIT_CHECK_INLINE TextDifferences checkLinePlain(const uint8_t* l, size_t m, size_t readable,
                                                const uint8_t* t, size_t length) {
  (void)readable;
  TextDifferences d;
  uint8_t lo[16], hi[16];
  bool seen[16] = {};
  std::memset(lo, 0xFF, sizeof lo);
  std::memset(hi, 0, sizeof hi);
  uint64_t h = format::fingerprintStart(m), word = 0;
  auto addToWord = [&](size_t i, uint8_t b) {
    word |= static_cast<uint64_t>(b) << (8 * (i % 8));
    if (i % 8 == 7) {
      h = format::fingerprintMix(h, word);
      word = 0;
    }
  };
  for (size_t i = 0; i < length; ++i) {
    const uint8_t b = l[i], have = t[i];
    addToWord(i, b);
    d.escape = d.escape || isEscapeByte(b);
    d.lineEnd = d.lineEnd || format::isLineEnd(b);
    if (i < static_cast<size_t>(format::kCodeLength)) continue;
    if (format::becomesFiller(b)) {
      seen[i % 16] = true;
      lo[i % 16] = std::min(lo[i % 16], have);
      hi[i % 16] = std::max(hi[i % 16], have);
    } else if (isLetterOrDigit(b)) {
      d.letterOrDigit = d.letterOrDigit || have != b;
    }
  }
  for (size_t i = length; i < m; ++i) addToWord(i, l[i]);  // the line past the text
  if (m % 8 != 0) h = format::fingerprintMix(h, word);
  uint64_t words[2];
  format::fingerprintWords(format::fingerprintEnd(h), words);
  for (size_t r = 0; r < 16; ++r) {
    if (!seen[r]) continue;
    const uint8_t letter = text_compare_detail::letterAt(words, r);
    d.anyLetter = true;
    d.letter = d.letter || lo[r] != letter || hi[r] != letter;
    d.notA = d.notA || lo[r] != format::kFiller || hi[r] != format::kFiller;
  }
  return d;
}

#if KIT_VECTOR
namespace text_compare_detail {

// Whether the first n bytes at l hold an escape byte, and a line end: read again only for a
// line that the check found to hold a byte below 0x14 (both are, and few others).
inline void noteEscapesAndLineEnds(const uint8_t* l, size_t n, TextDifferences* d) {
  using vec::asBytes;
  using vec::Bytes;
  Bytes escape = vec::splat(0), lineEnd = escape;
  auto note = [&](Bytes b) {
    escape |= vec::inRange(b, format::kEscapedLineBreak, format::kEscapedQuote);
    lineEnd |= asBytes((b == '\r') | (b == '\n'));
  };
  size_t i = 0;
  for (; i + vec::kLanes <= n; i += vec::kLanes) note(vec::load(l + i));
  if (i < n) {
    uint8_t rest[vec::kLanes] = {};
    std::memcpy(rest, l + i, n - i);
    note(vec::load(rest));
  }
  d->escape = vec::any(escape);
  d->lineEnd = vec::any(lineEnd);
}

// Whether an ASCII letter or digit of the line past the code differs in the text: looked at
// only for a line whose text differs somewhere but at a filler.
inline bool letterOrDigitDiffers(const uint8_t* l, const uint8_t* t, size_t n) {
  for (size_t i = format::kCodeLength; i < n; ++i) {
    if (isLetterOrDigit(l[i]) && t[i] != l[i]) return true;
  }
  return false;
}

}  // namespace text_compare_detail

// Sixteen positions at a time from the line's first byte, so that each lane keeps one letter
// position; the last few as a block of their own, read in place where the bytes after them may
// be read (else copied), and masked. Where the line runs past the text, the fingerprint reads
// the words of the rest of the line from the last block on.
//
// Most texts match their line and hold no escape byte or line end, so the blocks are only
// asked what tells such a text: that the text holds the line's own byte wherever the line
// holds no filler, and which bytes are below 0x14 (the escape bytes and line ends are, and few
// others). Only a text that differs, or a line with such a byte, is looked at again for the
// differences themselves.
KIT_CHECK_INLINE TextDifferences checkLineVector(const uint8_t* l, size_t m, size_t readable,
                                                 const uint8_t* t, size_t length,
                                                 size_t textReadable) {
  using vec::asBytes;
  using vec::Bytes;
  const Bytes none = vec::splat(0), all = vec::splat(0xFF);
  Bytes lo = all, hi = none, agree = all, low = none;
  // Notes the bytes below 0x14 among a block's `inText` lanes; among its `compared` lanes,
  // keeps the filler lanes' text bytes and whether the others hold the line's own byte.
  auto note = [&](Bytes b, Bytes have, Bytes inText, Bytes compared) {
    low |= inText & vec::inRange(b, 0, 0x13);
    // format::becomesFiller, in the comparisons that the vector code has
    const Bytes filler = compared & (asBytes(b == ' ') | vec::highBitSet(b));
    agree &= asBytes(have == b) | filler | ~compared;
    lo = vec::min(lo, have | ~filler);
    hi = vec::max(hi, have & filler);
  };
  const Bytes pastCode = asBytes(vec::laneIndexes() >= format::kCodeLength);
  uint64_t h = format::fingerprintStart(m);
  auto mixBlock = [&](size_t at) {
    h = format::fingerprintMix(format::fingerprintMix(h, format::littleEndianWord(l + at)),
                               format::littleEndianWord(l + at + 8));
  };
  size_t i = 0;
  if (length >= vec::kLanes) {  // the first block apart, for its code's six
    mixBlock(0);
    note(vec::load(l), vec::load(t), all, pastCode);
    i = vec::kLanes;
  }
  for (; i + vec::kLanes <= length; i += vec::kLanes) {
    mixBlock(i);
    note(vec::load(l + i), vec::load(t + i), all, all);
  }
  if (i < length) {
    const size_t rest = length - i;
    Bytes b, have;
    if (readable >= i + vec::kLanes && textReadable >= i + vec::kLanes) {
      b = vec::load(l + i);
      have = vec::load(t + i);
    } else {
      uint8_t lineRest[vec::kLanes] = {}, textRest[vec::kLanes] = {};
      std::memcpy(lineRest, l + i, rest);
      std::memcpy(textRest, t + i, rest);
      b = vec::load(lineRest);
      have = vec::load(textRest);
    }
    const Bytes inText = asBytes(vec::laneIndexes() < static_cast<uint8_t>(rest));
    b &= inText;
    note(b, have, inText, i == 0 ? pastCode & inText : inText);
    if (m == length) {  // the line's last word or two, padded with zero bytes
      uint64_t w[2];
      std::memcpy(w, &b, sizeof w);
      h = format::fingerprintMix(h, w[0]);
      if (rest > 8) h = format::fingerprintMix(h, w[1]);
      i = m;
    }
  }
  h = format::fingerprintMixText(h, l + i, m - i, readable > i ? readable - i : 0);
  uint64_t words[2];
  format::fingerprintWords(format::fingerprintEnd(h), words);
  const Bytes letters = vec::fromWords(words[0], words[1]), a = vec::splat(format::kFiller);
  // A lane that kept a filler's text byte has lo <= hi; one that kept none, lo 0xFF and hi 0.
  const Bytes seen = asBytes(vec::min(lo, hi) == lo);
  const Bytes letter = seen & asBytes((lo != letters) | (hi != letters));
  const Bytes differs = ~agree;
  TextDifferences d;
  d.anyLetter = vec::any(seen);
  if (!vec::any(letter | differs | low)) return d;
  d.letter = vec::any(letter);
  d.notA = vec::any(seen & asBytes((lo != a) | (hi != a)));
  d.letterOrDigit = vec::any(differs) && text_compare_detail::letterOrDigitDiffers(l, t, length);
  if (vec::any(low)) text_compare_detail::noteEscapesAndLineEnds(l, length, &d);
  return d;
}
#endif

KIT_CHECK_INLINE TextDifferences checkLine(const uint8_t* l, size_t m, size_t readable,
                                           const uint8_t* t, size_t length, size_t textReadable) {
#if KIT_VECTOR
  return checkLineVector(l, m, readable, t, length, textReadable);
#else
  (void)textReadable;
  return checkLinePlain(l, m, readable, t, length);
#endif
}

}  // namespace kit
