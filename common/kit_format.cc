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
