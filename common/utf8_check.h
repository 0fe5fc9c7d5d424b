// Tells whether bytes are well-formed UTF-8, fed in pieces as a stream delivers them.
//
// Well-formed means the Unicode standard's definition: each character is one of
//   00..7F
//   C2..DF 80..BF
//   E0 A0..BF 80..BF      E1..EC 80..BF 80..BF   ED 80..9F 80..BF   EE..EF 80..BF 80..BF
//   F0 90..BF 80..BF 80..BF   F1..F3 80..BF 80..BF 80..BF   F4 80..8F 80..BF 80..BF
// so overlong forms, surrogates (U+D800..U+DFFF) and values above U+10FFFF are refused, and
// so is a sequence that the end of the text cuts short.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kit {

class Utf8Check {
 public:
  void feed(uint8_t b) {
    if (bad_) return;
    if (pending_ == 0) {
      if (b >= 0x80) start(b);
    } else if (b < low_ || b > high_) {
      bad_ = true;
    } else {
      --pending_;
      low_ = 0x80;
      high_ = 0xBF;
    }
  }
  void feed(const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i) feed(p[i]);
  }
  // True when every byte fed since the last end formed whole, well-formed characters. Starts
  // afresh for the next text.
  bool end() {
    bool ok = !bad_ && pending_ == 0;
    bad_ = false;
    pending_ = 0;
    return ok;
  }

 private:
  void start(uint8_t lead);

  bool bad_ = false;
  int pending_ = 0;     // continuation bytes still due
  uint8_t low_ = 0x80;  // the range of the next continuation byte
  uint8_t high_ = 0xBF;
};

}  // namespace kit
