/*
 * Recognises UTF-16 text by its mark and converts it to UTF-8 as it is read. Both the judging pass
 * and the converting source feed single bytes to one decoder, which keeps half-read units and
 * pairs between calls, so the raw views may split a character anywhere. The source also keeps
 * UTF-8 bytes that overflowed the caller's buffer, and hands them out before decoding more.
 */
#include "common/utf16.h"

#include <cstring>

namespace kit {

namespace {

constexpr bool isHigh(uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
constexpr bool isLow(uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// The order that the two bytes at `in`'s position mark, moving past them; kNone (nothing read)
// when they mark none.
Utf16Order readMark(ByteReader& in) {
  uint8_t mark[2];
  // Peeking leaves the position alone, so input without a mark can still be read from its first
  // byte.
  if (in.peek(mark, 2) < 2) return Utf16Order::kNone;
  Utf16Order order = Utf16Order::kNone;
  if (mark[0] == 0xFF && mark[1] == 0xFE) order = Utf16Order::kLittleEndian;
  if (mark[0] == 0xFE && mark[1] == 0xFF) order = Utf16Order::kBigEndian;
  if (order != Utf16Order::kNone) in.skip(2);
  return order;
}

// U+3042 takes the three-byte form: 3, 1 and 2 are its bit groups, giving E3 81 82.
size_t encodeUtf8(uint32_t c, uint8_t out[4]) {
  if (c < 0x80) {
    out[0] = static_cast<uint8_t>(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<uint8_t>(0xC0 | c >> 6);
    out[1] = static_cast<uint8_t>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    out[0] = static_cast<uint8_t>(0xE0 | c >> 12);
    out[1] = static_cast<uint8_t>(0x80 | (c >> 6 & 0x3F));
    out[2] = static_cast<uint8_t>(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = static_cast<uint8_t>(0xF0 | c >> 18);
  out[1] = static_cast<uint8_t>(0x80 | (c >> 12 & 0x3F));
  out[2] = static_cast<uint8_t>(0x80 | (c >> 6 & 0x3F));
  out[3] = static_cast<uint8_t>(0x80 | (c & 0x3F));
  return 4;
}

}  // namespace

Utf16Decoder::Result Utf16Decoder::take(uint8_t b, uint32_t* character) {
  if (byte_ < 0) {
    byte_ = b;
    return kMore;
  }
  const uint32_t first = static_cast<uint32_t>(byte_);
  const uint32_t unit = bigEndian_ ? (first << 8 | b) : (static_cast<uint32_t>(b) << 8 | first);
  byte_ = -1;
  // D83D then DE00 gives 10000 + F400 + 200 = 1F600 (hex).
  if (high_ != 0) {
    if (!isLow(unit)) return kBroken;
    *character = 0x10000 + ((high_ - 0xD800) << 10) + (unit - 0xDC00);
    high_ = 0;
    return kCharacter;
  }
  // Callers must stop at kBroken: after a lone low surrogate nothing is pending, so whole() would
  // still be true.
  if (isLow(unit)) return kBroken;
  if (isHigh(unit)) {
    high_ = unit;
    return kMore;
  }
  *character = unit;
  return kCharacter;
}

Utf16Order savedAsUtf16(ByteReader& in) {
  const Utf16Order order = readMark(in);
  if (order == Utf16Order::kNone) return order;
  Utf16Decoder decoder(order == Utf16Order::kBigEndian);
  for (ByteSpan v = in.view(); !v.empty(); v = in.view()) {
    uint32_t character;
    for (size_t i = 0; i < v.size; ++i) {
      if (decoder.take(v.data[i], &character) == Utf16Decoder::kBroken) return Utf16Order::kNone;
    }
    in.skip(static_cast<int64_t>(v.size));
  }
  // A mark with nothing after it counts as UTF-16.
  return decoder.whole() ? order : Utf16Order::kNone;
}

bool Utf16Source::restart() {
  started_ = true;
  position_ = 0;
  decoder_ = Utf16Decoder(bigEndian_);
  // Bytes held from the old position must not leak into the new one.
  heldCount_ = heldFrom_ = 0;
  if (!raw_.seek(0)) return false;
  return readMark(raw_) != Utf16Order::kNone && !raw_.failed();
}

long long Utf16Source::read(uint8_t* buf, size_t n) {
  if (!started_ && !restart()) return -1;
  size_t out = 0;
  while (heldFrom_ < heldCount_ && out < n) buf[out++] = held_[heldFrom_++];
  while (out < n) {
    const ByteSpan v = raw_.view();
    if (v.empty()) {
      // A unit or a pair cut short at the very end does not decode.
      if (raw_.failed() || !decoder_.whole()) return -1;
      break;
    }
    size_t i = 0;
    while (i < v.size && out < n) {
      uint32_t character;
      const Utf16Decoder::Result r = decoder_.take(v.data[i++], &character);
      if (r == Utf16Decoder::kBroken) return -1;
      if (r == Utf16Decoder::kMore) continue;
      uint8_t utf8[4];
      const size_t length = encodeUtf8(character, utf8);
      // With one byte of room, E3 81 82 puts E3 in the buffer and holds 81 82 for the next read.
      // Nothing held is overwritten, since decoding starts only once the held bytes are used up.
      const size_t fits = length < n - out ? length : n - out;
      std::memcpy(buf + out, utf8, fits);
      out += fits;
      std::memcpy(held_, utf8 + fits, length - fits);
      heldCount_ = length - fits;
      heldFrom_ = 0;
    }
    // Skips just the bytes decoded; the rest of the view comes again on the next read.
    raw_.skip(static_cast<int64_t>(i));
  }
  position_ += static_cast<int64_t>(out);
  return static_cast<long long>(out);
}

}  // namespace kit
