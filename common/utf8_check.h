// Tells whether bytes are well-formed UTF-8, fed in pieces as a stream delivers them.
//
// Well-formed means the Unicode standard's definition: each character is one of
//   00..7F
//   C2..DF 80..BF
//   E0 A0..BF 80..BF      E1..EC 80..BF 80..BF   ED 80..9F 80..BF   EE..EF 80..BF 80..BF
//   F0 90..BF 80..BF 80..BF   F1..F3 80..BF 80..BF 80..BF   F4 80..8F 80..BF 80..BF
// so overlong forms, surrogates (U+D800..U+DFFF) and values above U+10FFFF are refused, and
// so is a sequence that the end of the text cuts short.
//
// Each byte is judged by itself and the three bytes before it, which makes the check the
// same for every byte and lets it run sixteen bytes at a time: a byte must be a continuation
// byte (80..BF) exactly when one of those three is a lead byte whose character reaches it; no
// byte may be C0, C1 or F5..FF; and the second byte after E0, ED, F0 and F4 has its narrower
// range.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kit {

class Utf8Check {
 public:
  void feed(uint8_t b);
  void feed(const uint8_t* p, size_t n);
  // True when every byte fed since the last end formed whole, well-formed characters. Starts
  // afresh for the next text.
  bool end();

 private:
  bool bad_ = false;
  uint8_t back1_ = 0, back2_ = 0, back3_ = 0;  // the last three bytes fed, back1_ the last
};

}  // namespace kit
