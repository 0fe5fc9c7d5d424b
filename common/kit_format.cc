#include "common/kit_format.h"

namespace kit {
namespace format {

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
    uint8_t b = bytes[i];
    value *= 10;
    if (b >= '0' && b <= '9') {
      value += b - '0';
      ++digits;
    } else if (b >= 'a' && b <= 'j') {
      value += b - 'a';
      ++letters;
    }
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
