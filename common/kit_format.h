// The bytes on which csvmask and backfill agree, written once for both.
//
// Escape bytes. In the source table a backslash escapes the next byte, and csvmask turns
// what would otherwise split a record into one byte below 0x20 that the later passes take for
// text; backfill turns it back when it writes the text into the ".gpi" file:
//   0x11  a line break   written for backslash "n"      decoded as LF (0x0A)
//   0x12  a comma        written for backslash ","      decoded as ","
//   0x13  a double quote written for a double quote      decoded as a double quote
//         of the text (escaped, doubled in quotes, or
//         standing in the text), so that the masked CSV
//         holds no double quote
// A backslash before any other byte stands for that byte.
//
// Placeholder codes. Six ASCII characters carry a record number N from 1 to 999999: the
// digit code is N as "%06d" ("000042"), the letter code the same digits each plus 0x31
// ("aaaaec"); the first character is the most significant. Six characters of one kind that
// give 0 are no code: record numbers start at 1.
//
// Fields. The third and fourth fields of every record are at least kMinFieldBytes long, so
// that a code always fits inside its field.
//
// Records. "," separates fields; CR and LF end a record (kFieldEnds holds all three).
//
// Line breaks. CR and LF end a line (kLineEnds); a run of line-end bytes in any mix is one
// line break.
//
// Fillers. In the masked CSV every blank and every byte from 0x80 up stands as a filler letter,
// so that the outside tool sees plain ASCII without blanks: "A" in the first and second fields;
// in the third and fourth, past the code, a letter "A" to "P" of the text's fingerprint.
//
// Fingerprint. For a text T of n bytes (a field as the normalised copy holds it, which is its
// table line), h is computed modulo 2^64: h = 0xCBF29CE484222325 XOR n; then for each k with
// 8k < n, with w the bytes T[8k..8k+7] as a little-endian number (bytes past the end 0),
// h = (h XOR w) * 0x100000001B3; then h ^= h >> 33, h *= 0xFF51AFD7ED558CCD, h ^= h >> 33,
// h *= 0xC4CEB9FE1A85EC53, h ^= h >> 33. The filler at position i (from 0 in the field) is
// "A" + ((h >> (4 * (i mod 16))) AND 15). backfill checks these letters, and the ASCII letters
// and digits, against the table line before it puts the line back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "common/byte_io.h"
#include "common/byte_runs.h"

namespace kit {
namespace format {

constexpr uint8_t kEscapedLineBreak = 0x11;
constexpr uint8_t kEscapedComma = 0x12;
constexpr uint8_t kEscapedQuote = 0x13;

// The bytes that a backslash escapes in the source table. A backslash before any other byte,
// before a line end or at the end of the table escapes nothing: it stays a backslash, and the
// byte after it is read as if no backslash came before it.
constexpr bool meantForEscape(uint8_t b) { return b == ',' || b == 'n' || b == '\\' || b == '"'; }

// The byte that csvmask writes for the byte that follows an escaping backslash.
constexpr uint8_t escapeAfterBackslash(uint8_t b) {
  return b == ',' ? kEscapedComma : b == 'n' ? kEscapedLineBreak : b == '"' ? kEscapedQuote : b;
}
// The byte that backfill writes for a byte of a table line.
constexpr uint8_t decodeEscapeByte(uint8_t b) {
  return b == kEscapedLineBreak ? '\n' : b == kEscapedComma ? ',' : b == kEscapedQuote ? '"' : b;
}

constexpr int kCodeLength = 6;
constexpr int64_t kMinFieldBytes = kCodeLength;
constexpr int32_t kMaxRecordNumber = 999999;

enum class CodeKind : uint8_t { kNone, kDigits, kLetters };

// The six characters of record `number`'s code (1 to kMaxRecordNumber).
void writePlaceholderCode(int32_t number, CodeKind kind, uint8_t code[kCodeLength]);

// Turns a digit code into the letter code of the same record number, in place.
inline void digitCodeToLetterCode(uint8_t code[kCodeLength]) {
  for (int i = 0; i < kCodeLength; ++i) code[i] = static_cast<uint8_t>(code[i] - '0' + 'a');
}

struct PlaceholderCode {
  CodeKind kind = CodeKind::kNone;
  int32_t number = 0;  // the record number, 1 or more, when kind is not kNone
};
// Reads six bytes as a code: digits, or letters "a" to "j", and not 0. Inline, since backfill
// reads every record's code twice (once to look ahead).
inline PlaceholderCode parsePlaceholderCode(const uint8_t bytes[kCodeLength]) {
  PlaceholderCode code;
  // The kind from the first byte; every byte must then be of that kind.
  const uint8_t zero = bytes[0] >= 'a' ? 'a' : '0';
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  // The six bytes as one word, the first lowest. Each byte as (b | 0x80) - zero, which never
  // borrows from the next: b is of the kind exactly when b is below 0x80, that value's high
  // bit is set (b >= zero) and its low seven bits are below 10.
  constexpr uint64_t kOnes = 0x0000010101010101ull, kHigh = 0x80 * kOnes, kLow = 0x7F * kOnes;
  uint64_t w = 0;
  std::memcpy(&w, bytes, kCodeLength);
  const uint64_t x = (w | kHigh) - zero * kOnes;
  if ((w & kHigh) != 0 || (x & kHigh) != kHigh || (((x & kLow) + 0x76 * kOnes) & kHigh) != 0)
    return code;
  // The six digits, the first the highest, as a number: two leading zero digits make eight,
  // joined in pairs, then fours, then all eight.
  uint64_t v = (x & (0x0F * kOnes)) << 16;
  v = (v * 10 + (v >> 8)) & 0x00FF00FF00FF00FFull;
  v = (v * 100 + (v >> 16)) & 0x0000FFFF0000FFFFull;
  const int32_t value = static_cast<int32_t>((v * 10000 + (v >> 32)) & 0xFFFFFFFFull);
#else
  int32_t value = 0;
  for (int i = 0; i < kCodeLength; ++i) {
    const unsigned digit = bytes[i] - unsigned{zero};
    if (digit >= 10) return code;
    value = value * 10 + static_cast<int32_t>(digit);
  }
#endif
  if (value == 0) return code;
  code.kind = zero == 'a' ? CodeKind::kLetters : CodeKind::kDigits;
  code.number = value;
  return code;
}

constexpr bool isLineEnd(int b) { return b == '\r' || b == '\n'; }

// A UTF-8 byte-order mark at the start of the source table or the category file belongs to no
// text: both tools pass over it.
inline constexpr uint8_t kByteOrderMark[3] = {0xEF, 0xBB, 0xBF};
// Moves `in` past a byte-order mark at its current position; true when there was one. The
// bytes of a part of one stay unread.
bool skipByteOrderMark(ByteReader& in);
inline const ByteSet kLineEnds = {'\r', '\n'};
inline const ByteSet kFieldEnds = {',', '\r', '\n'};

constexpr uint8_t kFiller = 'A';

// The bytes of a category file's first line that are kept: more than either tool takes (a
// category record holds at most 256 bytes, csvmask's name at most 259), converted or not, with
// the byte after them.
constexpr size_t kCategoryBytesKept = 514;

// The category file's first line, after a byte-order mark: as saved, and in UTF-8 when it was
// saved as Shift-JIS (it is not UTF-8 and decodes whole as code page 932). The whole line is
// judged, though only its first kCategoryBytesKept bytes are kept. A file saved as UTF-16
// (common/utf16.h) is converted whole first, then read so: `asSaved` is then its UTF-8.
struct CategoryLine {
  std::string asSaved;     // its first kCategoryBytesKept bytes
  int64_t savedBytes = 0;  // the bytes of the whole line
  bool marked = false;     // a byte-order mark came before it
  bool utf8 = true;        // the line as saved is well-formed UTF-8
  bool shiftJis = false;   // ... or else it was saved as Shift-JIS
  bool utf16 = false;      // the file was saved as UTF-16, and has been converted
  std::string converted;   // with shiftJis: its first characters kept, in UTF-8
};
// Reads the category file's first line from its first byte; the caller checks
// category.failed().
CategoryLine readCategoryLine(ByteReader& category);

// The longest category name that csvmask takes, in bytes.
constexpr int64_t kMaxCategoryBytes = 259;
// The category name's length as csvmask counts it for the ruler digits: in UTF-8 when it was
// converted, unless it is longer than kMaxCategoryBytes as saved (then refused whatever it is,
// so its length as saved stands).
inline int64_t rulerLength(const CategoryLine& line) {
  return line.shiftJis && line.savedBytes <= kMaxCategoryBytes
             ? static_cast<int64_t>(line.converted.size())
             : line.savedBytes;
}

// The fingerprint's steps: its start for a text of n bytes, the mixing in of each word, and
// its end.
constexpr uint64_t fingerprintStart(uint64_t n) { return 0xCBF29CE484222325ull ^ n; }
constexpr uint64_t fingerprintMix(uint64_t h, uint64_t word) {
  return (h ^ word) * 0x100000001B3ull;
}
constexpr uint64_t fingerprintEnd(uint64_t h) {
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  return h ^ (h >> 33);
}
// The eight bytes at p as a little-endian word.
inline uint64_t littleEndianWord(const uint8_t* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  w = __builtin_bswap64(w);
#endif
  return w;
}

// Mixes the words of the n bytes at `text` into h, the last one padded with zero bytes: the
// fingerprint's loop, from a word boundary of the text on. `readable` bytes from `text` on may
// be read (n or more): with 8 past the last whole word, the last word is read at once.
inline uint64_t fingerprintMixText(uint64_t h, const uint8_t* text, size_t n, size_t readable) {
  size_t k = 0;
  for (; k + 8 <= n; k += 8) h = fingerprintMix(h, littleEndianWord(text + k));
  if (k < n) {  // the last word, padded with zero bytes
    uint64_t w = 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    if (readable >= k + 8) {
      std::memcpy(&w, text + k, 8);
      w &= (uint64_t{1} << (8 * (n - k))) - 1;
    } else
#endif
    {
      for (size_t j = n; j-- > k;) w = w << 8 | text[j];
    }
    h = fingerprintMix(h, w);
  }
  return h;
}
inline uint64_t textFingerprint(const uint8_t* text, size_t n, size_t readable = 0) {
  return fingerprintEnd(fingerprintMixText(fingerprintStart(n), text, n, readable));
}
// The fingerprint of a text of `n` bytes fed in pieces of any length (a whole file, as it is
// written): the same value as textFingerprint over the whole.
class FingerprintStream : public ByteTap {
 public:
  explicit FingerprintStream(int64_t n) : h_(fingerprintStart(static_cast<uint64_t>(n))) {}
  void take(const uint8_t* p, size_t n) override {
    size_t i = 0;
    for (; held_ > 0 && i < n; ++i) addByte(p[i]);
    // Whole words at once while the word begun is empty.
    for (; i + 8 <= n; i += 8) h_ = fingerprintMix(h_, littleEndianWord(p + i));
    for (; i < n; ++i) addByte(p[i]);
  }
  // The fingerprint, once every byte has been fed.
  uint64_t value() {
    if (held_ > 0) mix();
    return fingerprintEnd(h_);
  }

 private:
  void addByte(uint8_t b) {
    word_ |= static_cast<uint64_t>(b) << (8 * held_);
    if (++held_ == 8) mix();
  }
  void mix() {
    h_ = fingerprintMix(h_, word_);
    word_ = 0;
    held_ = 0;
  }
  uint64_t h_;
  uint64_t word_ = 0;  // the bytes of the word begun, the first lowest
  int held_ = 0;
};

// Sixteen lowercase hex digits of a 64-bit value, the highest first.
inline std::string hex16(uint64_t h) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text(16, '0');
  for (int i = 15; i >= 0; --i, h >>= 4) text[static_cast<size_t>(i)] = kDigits[h & 15];
  return text;
}

// Eight nibbles, the lowest first, spread into the eight bytes of a word, the lowest first.
constexpr uint64_t spreadNibbles(uint64_t x) {
  x = (x | x << 16) & 0x0000FFFF0000FFFFull;
  x = (x | x << 8) & 0x00FF00FF00FF00FFull;
  x = (x | x << 4) & 0x0F0F0F0F0F0F0F0Full;
  return x;
}

// The sixteen filler letters of fingerprint h as two little-endian words: the letters of
// positions 0 to 7 mod 16, then 8 to 15.
inline void fingerprintWords(uint64_t h, uint64_t words[2]) {
  // No byte carries into the next: a nibble plus "A" is at most "P".
  words[0] = spreadNibbles(h & 0xFFFFFFFFull) + 0x4141414141414141ull;
  words[1] = spreadNibbles(h >> 32) + 0x4141414141414141ull;
}

// The sixteen filler letters of fingerprint h, twice over: the letter of position i is
// letters[i % 16], and the sixteen from position i on start at letters + i % 16.
inline void fingerprintLetters(uint64_t h, uint8_t letters[32]) {
  uint64_t words[2];
  fingerprintWords(h, words);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  words[0] = __builtin_bswap64(words[0]);
  words[1] = __builtin_bswap64(words[1]);
#endif
  std::memcpy(letters, words, 16);
  std::memcpy(letters + 16, words, 16);
}

// The prefix of the names of the files that csvmask makes for a moment beside its outputs:
// the new outputs while they are written, the earlier ones kept aside while the new take their
// names ("old-"), and the plan that says which is which ("plan-"). A run that is killed may
// leave them; the next run of either tool in that folder puts the earlier outputs back, from
// the plan, and removes the rest.
inline constexpr char kTemporaryPrefix[] = ".csvmask-";
// Whether a byte stands as the filler in the masked CSV. B is uint8_t, or a vector of them
// (common/byte_vector.h), for which the result is a mask.
template <typename B>
constexpr auto becomesFiller(B b) {
  return (b == ' ') | (b >= 0x80);
}

// Follows a stream byte by byte (or run by run) and tells where each line break starts.
class LineBreaks {
 public:
  // Bytes that are no line end: a break that was going on has ended.
  void text() { inBreak_ = false; }
  // A line-end byte: true when it starts a line break, false when it continues one.
  bool lineEnd() {
    bool starts = !inBreak_;
    inBreak_ = true;
    return starts;
  }

 private:
  bool inBreak_ = false;  // the start of the stream is in no break
};

}  // namespace format
}  // namespace kit
