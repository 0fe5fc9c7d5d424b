#include "common/kit_format.h"

#include <cstring>

namespace kit {
namespace format {

bool skipByteOrderMark(ByteReader& in) {
  uint8_t head[3];
  if (in.peek(head, 3) < 3 || std::memcmp(head, kByteOrderMark, 3) != 0) return false;
  in.skip(3);
  return true;
}

namespace {
// Eight nibbles, the lowest first, spread into the eight bytes of a word, the lowest first.
uint64_t spreadNibbles(uint64_t x) {
  x = (x | x << 16) & 0x0000FFFF0000FFFFull;
  x = (x | x << 8) & 0x00FF00FF00FF00FFull;
  x = (x | x << 4) & 0x0F0F0F0F0F0F0F0Full;
  return x;
}
}  // namespace

void fingerprintLetters(uint64_t h, uint8_t letters[32]) {
  // No byte carries into the next: a nibble plus "A" is at most "P".
  uint64_t words[2] = {spreadNibbles(h & 0xFFFFFFFFull) + 0x4141414141414141ull,
                       spreadNibbles(h >> 32) + 0x4141414141414141ull};
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  words[0] = __builtin_bswap64(words[0]);
  words[1] = __builtin_bswap64(words[1]);
#endif
  std::memcpy(letters, words, 16);
  std::memcpy(letters + 16, words, 16);
}

void writePlaceholderCode(int32_t number, CodeKind kind, uint8_t code[kCodeLength]) {
  const uint8_t zero = kind == CodeKind::kLetters ? 'a' : '0';
  for (int i = kCodeLength - 1; i >= 0; --i) {
    code[i] = static_cast<uint8_t>(zero + number % 10);
    number /= 10;
  }
}

PlaceholderCode parsePlaceholderCode(const uint8_t bytes[kCodeLength]) {
  PlaceholderCode code;
  // The kind from the first byte; every byte must then be of that kind.
  const uint8_t zero = bytes[0] >= 'a' ? 'a' : '0';
  int32_t value = 0;
  for (int i = 0; i < kCodeLength; ++i) {
    const unsigned digit = bytes[i] - unsigned{zero};
    if (digit >= 10) return code;
    value = value * 10 + static_cast<int32_t>(digit);
  }
  if (value == 0) return code;
  code.kind = zero == 'a' ? CodeKind::kLetters : CodeKind::kDigits;
  code.number = value;
  return code;
}

}  // namespace format
}  // namespace kit
