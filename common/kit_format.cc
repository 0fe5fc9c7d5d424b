#include "common/kit_format.h"

#include <cstring>

namespace kit {
namespace format {

uint64_t textFingerprint(const uint8_t* text, size_t n) {
  uint64_t h = 0xCBF29CE484222325ull ^ static_cast<uint64_t>(n);
  size_t k = 0;
  for (; k + 8 <= n; k += 8) {
    uint64_t w;
    std::memcpy(&w, text + k, 8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    w = __builtin_bswap64(w);
#endif
    h = (h ^ w) * 0x100000001B3ull;
  }
  if (k < n) {  // the last word, padded with zero bytes
    uint64_t w = 0;
    for (size_t j = n; j-- > k;) w = w << 8 | text[j];
    h = (h ^ w) * 0x100000001B3ull;
  }
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 33;
  return h;
}

void fingerprintLetters(uint64_t h, uint8_t letters[32]) {
  for (int i = 0; i < 16; ++i) {
    letters[i] = letters[i + 16] = static_cast<uint8_t>('A' + ((h >> (4 * i)) & 15));
  }
}

void writePlaceholderCode(int32_t number, CodeKind kind, uint8_t code[kCodeLength]) {
  const uint8_t zero = kind == CodeKind::kLetters ? 'a' : '0';
  for (int i = kCodeLength - 1; i >= 0; --i) {
    code[i] = static_cast<uint8_t>(zero + number % 10);
    number /= 10;
  }
}

PlaceholderCode parsePlaceholderCode(const uint8_t bytes[kCodeLength]) {
  int digits = 0;
  int letters = 0;
  int32_t value = 0;
  for (int i = 0; i < kCodeLength; ++i) {
    const unsigned digit = bytes[i] - unsigned{'0'};
    const unsigned letter = bytes[i] - unsigned{'a'};
    const bool isDigit = digit < 10, isLetter = letter < 10;
    digits += isDigit;
    letters += isLetter;
    value = value * 10 + static_cast<int32_t>(isDigit ? digit : isLetter ? letter : 0);
  }
  PlaceholderCode code;
  if (value == 0) return code;
  if (digits == kCodeLength) code.kind = CodeKind::kDigits;
  if (letters == kCodeLength) code.kind = CodeKind::kLetters;
  if (code.kind != CodeKind::kNone) code.number = value;
  return code;
}

}  // namespace format
}  // namespace kit
