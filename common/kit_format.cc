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
