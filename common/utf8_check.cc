#include "common/utf8_check.h"

#include <cstring>

#include "common/byte_vector.h"

namespace kit {

namespace {

// Whether byte b, after the bytes back1 (just before it), back2 and back3, breaks the rules.
inline bool breaksRules(uint8_t b, uint8_t back1, uint8_t back2, uint8_t back3) {
  const bool continuation = (b & 0xC0) == 0x80;
  const bool expected = back1 >= 0xC0 || back2 >= 0xE0 || back3 >= 0xF0;
  return continuation != expected || b == 0xC0 || b == 0xC1 || b >= 0xF5 ||
         (back1 == 0xE0 && b < 0xA0) || (back1 == 0xED && b > 0x9F) ||
         (back1 == 0xF0 && b < 0x90) || (back1 == 0xF4 && b > 0x8F);
}

#if KIT_VECTOR
// The lanes of the sixteen bytes from window + 3 on that break the rules, each judged with the
// three bytes before it, by the rules of breaksRules. Unsigned ranges become bit tests and
// comparisons of signed bytes (the ones that SSE2 has); a range that only matters for a
// continuation byte is tested as if the byte were one, since any other byte there is an error
// already.
inline vec::Bytes blockErrors(const uint8_t* window) {
  using vec::asBytes;
  using vec::Bytes;
  const Bytes b = vec::load(window + 3), back1 = vec::load(window + 2),
              back2 = vec::load(window + 1), back3 = vec::load(window);
  const vec::SignedBytes s = vec::asSigned(b);
  const Bytes continuation = asBytes((b & 0xC0) == 0x80);
  const Bytes expected =
      asBytes(((back1 & 0xC0) == 0xC0) | ((back2 & 0xE0) == 0xE0) | ((back3 & 0xF0) == 0xF0));
  Bytes errors = continuation ^ expected;
  // C0, C1 and F5 to FF
  errors |= asBytes(((b & 0xFE) == 0xC0) | ((s > -12) & (s < 0)));
  // after E0 below A0, after ED above 9F, after F0 below 90, after F4 above 8F
  errors |= asBytes(((back1 == 0xE0) & (s < -96)) | ((back1 == 0xED) & (s > -97)));
  errors |= asBytes(((back1 == 0xF0) & (s < -112)) | ((back1 == 0xF4) & (s > -113)));
  return errors;
}
#endif

// Judges `count` bytes (1 to 16) of a window of 19: three bytes of what came before, then the
// bytes to judge, then anything. True when one of them breaks the rules.
bool blockBreaksRules(const uint8_t* window, size_t count) {
#if KIT_VECTOR
  return vec::any(blockErrors(window) &
                  vec::asBytes(vec::laneIndexes() < static_cast<uint8_t>(count)));
#else
  bool bad = false;
  for (size_t k = 0; k < count; ++k)
    bad = bad || breaksRules(window[k + 3], window[k + 2], window[k + 1], window[k]);
  return bad;
#endif
}

}  // namespace

void Utf8Check::feed(uint8_t b) {
  bad_ = bad_ || breaksRules(b, back1_, back2_, back3_);
  back3_ = back2_;
  back2_ = back1_;
  back1_ = b;
}

void Utf8Check::feed(const uint8_t* p, size_t n) {
  if (n == 0 || bad_) return;
  // The first window looks back into the pieces before, so it is copied: their last three
  // bytes, then the piece's first bytes (the lanes past the piece are not judged).
  uint8_t window[19] = {back3_, back2_, back1_};
  const size_t head = n < 16 ? n : 16;
  std::memcpy(window + 3, p, head);
  bool bad = blockBreaksRules(window, head);
  // The rest in place. A last window that would go past the piece is moved back to end with
  // it: judging a byte twice changes nothing.
  size_t k = 16;
#if KIT_VECTOR
  // The whole blocks, their errors gathered and looked at every 256 bytes.
  vec::Bytes errors = vec::splat(0);
  for (; k + 16 <= n && !bad; k += 16) {
    errors |= blockErrors(p + k - 3);
    if (k % 256 == 0) bad = vec::any(errors);
  }
  bad = bad || vec::any(errors);
#endif
  for (; k < n && !bad; k += 16) {
    if (k + 16 > n) k = n >= 19 ? n - 16 : k;
    if (k + 16 <= n) {
      bad = blockBreaksRules(p + k - 3, 16);
    } else {  // 17 or 18 bytes: the window would begin before the piece
      std::memcpy(window, p + k - 3, n - k + 3);
      bad = blockBreaksRules(window, n - k);
    }
  }
  bad_ = bad;
  const uint8_t before[3] = {back3_, back2_, back1_};
  auto at = [&](ptrdiff_t i) { return i >= 0 ? p[i] : before[3 + i]; };
  const ptrdiff_t last = static_cast<ptrdiff_t>(n) - 1;
  back1_ = at(last);
  back2_ = at(last - 1);
  back3_ = at(last - 2);
}

bool Utf8Check::end() {
  // A lead byte among the last three whose character would go on past the end.
  const bool cutShort = back1_ >= 0xC0 || back2_ >= 0xE0 || back3_ >= 0xF0;
  const bool ok = !bad_ && !cutShort;
  bad_ = false;
  back1_ = back2_ = back3_ = 0;
  return ok;
}

}  // namespace kit
