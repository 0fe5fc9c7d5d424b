#include "common/shift_jis.h"

#include <cstdint>
#include <cstring>

namespace kit {

namespace {

constexpr uint16_t kUndefined = 0xFFFF;
constexpr uint16_t kLeadByte = 0xFFFE;

#include "common/cp932_table.inc"

// The character of a lead byte and a trail byte, or kUndefined.
inline uint16_t pairOf(uint8_t lead, uint8_t trail) {
  const int row = kLeadRow[lead];
  if (row < 0 || trail < kTrailFirst || trail > kTrailLast) return kUndefined;
  return kPairs[row][trail - kTrailFirst];
}

// Writes the UTF-8 of a character of the Basic Multilingual Plane; returns its length.
inline size_t encodeUtf8(uint16_t c, uint8_t* out) {
  if (c < 0x80) {
    out[0] = static_cast<uint8_t>(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<uint8_t>(0xC0 | (c >> 6));
    out[1] = static_cast<uint8_t>(0x80 | (c & 0x3F));
    return 2;
  }
  out[0] = static_cast<uint8_t>(0xE0 | (c >> 12));
  out[1] = static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F));
  out[2] = static_cast<uint8_t>(0x80 | (c & 0x3F));
  return 3;
}

// One step of decoding: byte b after `*lead` (0 when none). Sets *character and returns true
// when b completes one; returns false with *character kUndefined when b breaks the text, and
// false with *lead set when b is a lead byte.
inline bool decodeStep(uint8_t b, uint8_t* lead, uint16_t* character) {
  if (*lead != 0) {
    *character = pairOf(*lead, b);
    *lead = 0;
    return *character != kUndefined;
  }
  const uint16_t single = kSingles[b];
  if (single == kLeadByte) {
    *lead = b;
    *character = 0;
    return false;
  }
  *character = single;
  return single != kUndefined;
}

}  // namespace

void ShiftJisCheck::feed(const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n && !bad_; ++i) {
    uint16_t character;
    if (!decodeStep(p[i], &lead_, &character)) bad_ = character == kUndefined;
  }
}

void Utf8Census::step(uint8_t b) {
  if (needed_ > 0) {
    if (b >= low_ && b <= high_) {
      ++taken_;
      low_ = 0x80;
      high_ = 0xBF;
      if (--needed_ == 0) {
        ++long_;
        taken_ = 0;
      }
      return;
    }
    // The character breaks off: its lead and the continuation bytes taken, none of which
    // begins a character, count one by one; b is judged afresh.
    invalid_ += 1 + taken_;
    needed_ = taken_ = 0;
    low_ = 0x80;
    high_ = 0xBF;
  }
  if (b < 0x80) return;
  if (b >= 0xC2 && b <= 0xDF) {
    needed_ = 1;
  } else if (b >= 0xE0 && b <= 0xEF) {
    needed_ = 2;
    if (b == 0xE0) low_ = 0xA0;   // no overlong form
    if (b == 0xED) high_ = 0x9F;  // no surrogate
  } else if (b >= 0xF0 && b <= 0xF4) {
    needed_ = 3;
    if (b == 0xF0) low_ = 0x90;   // no overlong form
    if (b == 0xF4) high_ = 0x8F;  // nothing above U+10FFFF
  } else {
    ++invalid_;  // a continuation byte, C0, C1 or F5 to FF
  }
}

void Utf8Census::feed(const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (p[i] < 0x80 && needed_ == 0) continue;
    step(p[i]);
  }
}

void Utf8Census::finish() {
  if (needed_ > 0) invalid_ += 1 + taken_;
  needed_ = taken_ = 0;
}

bool savedAsShiftJis(ByteReader& in) {
  ShiftJisCheck check;
  Utf8Census census;
  for (ByteSpan v = in.view(); !v.empty() && !check.broken(); v = in.view()) {
    check.feed(v.data, v.size);
    census.feed(v.data, v.size);
    in.skip(static_cast<int64_t>(v.size));
  }
  census.finish();
  return check.end() && census.invalidBytes() > census.longCharacters();
}

size_t shiftJisToUtf8(const uint8_t* p, size_t n, uint8_t* out, size_t capacity) {
  size_t written = 0;
  uint8_t lead = 0;
  for (size_t i = 0; i < n; ++i) {
    uint16_t character;
    if (decodeStep(p[i], &lead, &character)) {
      uint8_t utf8[3];
      const size_t length = encodeUtf8(character, utf8);
      if (capacity - written < length) return SIZE_MAX;
      for (size_t k = 0; k < length; ++k) out[written++] = utf8[k];
    } else if (character == kUndefined) {
      return SIZE_MAX;
    }
  }
  return lead == 0 ? written : SIZE_MAX;
}

bool shiftJisToUtf8(const uint8_t* p, size_t n, std::string* out) {
  // Each byte gives at most three: a half-width katakana.
  const size_t was = out->size();
  out->resize(was + 3 * n);
  const size_t written = shiftJisToUtf8(p, n, reinterpret_cast<uint8_t*>(&(*out)[was]), 3 * n);
  out->resize(written == SIZE_MAX ? was : was + written);
  return written != SIZE_MAX;
}

bool ShiftJisSource::restart() {
  started_ = true;
  position_ = 0;
  lead_ = 0;
  heldCount_ = heldFrom_ = 0;
  if (!raw_.seek(0)) return false;
  static const uint8_t kMark[3] = {0xEF, 0xBB, 0xBF};
  uint8_t head[3];
  if (raw_.peek(head, 3) == 3 && std::memcmp(head, kMark, 3) == 0) {
    raw_.skip(3);
    std::memcpy(held_, kMark, 3);
    heldCount_ = 3;
  }
  return !raw_.failed();
}

long long ShiftJisSource::read(uint8_t* buf, size_t n) {
  if (!started_ && !restart()) return -1;
  size_t out = 0;
  while (heldFrom_ < heldCount_ && out < n) buf[out++] = held_[heldFrom_++];
  while (out < n) {
    const ByteSpan v = raw_.view();
    if (v.empty()) {
      // A lead byte at the very end is a character cut short.
      if (raw_.failed() || lead_ != 0) return -1;
      break;
    }
    size_t i = 0;
    while (i < v.size && out < n) {
      // ASCII is itself: a run of it is copied at once.
      if (lead_ == 0 && v.data[i] < 0x80) {
        size_t run = 0;
        const size_t most = v.size - i < n - out ? v.size - i : n - out;
        while (run < most && v.data[i + run] < 0x80) ++run;
        std::memcpy(buf + out, v.data + i, run);
        out += run;
        i += run;
        continue;
      }
      uint16_t character;
      const bool complete = decodeStep(v.data[i++], &lead_, &character);
      if (!complete) {
        if (character == kUndefined) return -1;
        continue;
      }
      uint8_t utf8[3];
      const size_t length = encodeUtf8(character, utf8);
      const size_t fits = length < n - out ? length : n - out;
      std::memcpy(buf + out, utf8, fits);
      out += fits;
      std::memcpy(held_, utf8 + fits, length - fits);
      heldCount_ = length - fits;
      heldFrom_ = 0;
    }
    raw_.skip(static_cast<int64_t>(i));
  }
  position_ += static_cast<int64_t>(out);
  return static_cast<long long>(out);
}

}  // namespace kit
