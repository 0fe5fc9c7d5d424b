// Moving runs of bytes: a stage searches for the next byte that matters to it and copies or
// skips everything before that byte at once.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>

#include "common/byte_io.h"

namespace kit {

// A small set of bytes that end a run. One byte is searched with memchr, two to five sixteen
// bytes at a time, more through a 256-entry table.
class ByteSet {
 public:
  ByteSet(std::initializer_list<uint8_t> bytes);
  // Every byte but the ones listed.
  static ByteSet allBut(std::initializer_list<uint8_t> bytes);
  // Every byte b for which pred(b) holds.
  template <typename Pred>
  static ByteSet matching(Pred pred) {
    ByteSet set;
    for (int b = 0; b < 256; ++b) set.member_[b] = pred(static_cast<uint8_t>(b));
    set.settle();
    return set;
  }

  // The index of the first byte of p[0..n) in the set, or n when there is none.
  size_t find(const uint8_t* p, size_t n) const {
    if (single_ >= 0) {
      const void* hit = std::memchr(p, single_, n);
      return hit ? static_cast<size_t>(static_cast<const uint8_t*>(hit) - p) : n;
    }
    size_t i = 0;
    if (few_) {
#if defined(__GNUC__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
      // Sixteen bytes at a time, in the compiler's vector types (SSE2 on x86-64).
      typedef uint8_t Bytes __attribute__((vector_size(16)));
      typedef uint64_t Words __attribute__((vector_size(16)));
      Bytes m[kMaxFew];
      for (int k = 0; k < kMaxFew; ++k) std::memcpy(&m[k], repeated_[k], 16);
      auto first = [&](auto matches) -> size_t {
        for (; i + 16 <= n; i += 16) {
          Bytes x;
          std::memcpy(&x, p + i, 16);
          const Words hits = reinterpret_cast<Words>(matches(x));
          if (hits[0]) return i + static_cast<size_t>(__builtin_ctzll(hits[0])) / 8;
          if (hits[1]) return i + 8 + static_cast<size_t>(__builtin_ctzll(hits[1])) / 8;
        }
        return n;
      };
      // Most sets have three members or fewer: those need only three comparisons.
      size_t hit =
          fewCount_ <= 3
              ? first([&](Bytes x) { return (x == m[0]) | (x == m[1]) | (x == m[2]); })
              : first([&](Bytes x) {
                  return (x == m[0]) | (x == m[1]) | (x == m[2]) | (x == m[3]) | (x == m[4]);
                });
      if (hit < n) return hit;
#endif  // elsewhere the table does it all
    }
    while (i < n && !member_[p[i]]) ++i;
    return i;
  }

 private:
  ByteSet() = default;
  void settle();
  bool member_[256] = {};
  int single_ = -1;  // the only member, when there is just one
  static constexpr int kMaxFew = 5;
  bool few_ = false;  // two to five members
  int fewCount_ = 0;  // how many
  // Each of those members sixteen times over (the first again for the places left over).
  uint8_t repeated_[kMaxFew][16] = {};
};

constexpr int64_t kNoLimit = std::numeric_limits<int64_t>::max();

// Copies bytes from `in` to `out` until the next byte of `stops` (left unread), the end of
// the input, a failed write, or `limit` bytes, whichever comes first. Returns the count of
// bytes taken from `in`.
int64_t copyRun(ByteReader& in, ByteWriter& out, const ByteSet& stops, int64_t limit = kNoLimit);

// Moves past bytes of `in` until the next byte of `stops` (left unread) or the end. Returns
// the count skipped.
int64_t skipRun(ByteReader& in, const ByteSet& stops);

}  // namespace kit
