#include "common/utf8_check.h"

namespace kit {

void Utf8Check::start(uint8_t lead) {
  low_ = 0x80;
  high_ = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    pending_ = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    pending_ = 2;
    if (lead == 0xE0) low_ = 0xA0;   // below is overlong
    if (lead == 0xED) high_ = 0x9F;  // above are the surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    pending_ = 3;
    if (lead == 0xF0) low_ = 0x90;   // below is overlong
    if (lead == 0xF4) high_ = 0x8F;  // above is past U+10FFFF
  } else {
    bad_ = true;  // a continuation byte without a lead, C0, C1 or F5..FF
  }
}

}  // namespace kit
