// Moving runs of bytes: a stage searches for the next byte that matters to it and copies or
// skips everything before that byte at once.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>

#include "common/byte_io.h"
#include "common/byte_vector.h"

namespace kit {

// A small set of bytes that end a run. One byte is searched with memchr, two to five sixteen
// bytes at a time (common/byte_vector.h), more through a 256-entry table.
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
#if KIT_VECTOR
    if (few_) {
      // Most sets have three members or fewer: those need only three comparisons.
      const size_t hit = fewCount_ <= 3 ? findFew<3>(p, n, &i) : findFew<kMaxFew>(p, n, &i);
      if (hit < n) return hit;
    }
#endif  // the table does the rest, and all of it in a scalar build
    while (i < n && !member_[p[i]]) ++i;
    return i;
  }

 private:
  ByteSet() = default;
  void settle();
#if KIT_VECTOR
  // Searches blocks of sixteen bytes for the first `members` members (a set of fewer repeats
  // its first member in the places left over), the last block ending with the bytes. Returns
  // the index of the first hit, or n with *next at the first byte not searched (n when all
  // were).
  template <int members>
  size_t findFew(const uint8_t* p, size_t n, size_t* next) const {
    const vec::Bytes* m = fewVectors_;
    size_t i = 0;
    auto hitsAt = [&](size_t at) {
      const vec::Bytes x = vec::load(p + at);
      auto hits = x == m[0];
      for (int k = 1; k < members; ++k) hits |= x == m[k];
      return hits;
    };
    for (; i + vec::kLanes <= n; i += vec::kLanes) {
      auto hits = hitsAt(i);
      if (vec::any(hits)) return i + vec::firstLane(hits);
    }
    if (i < n && n >= vec::kLanes) {
      // The rest as the last sixteen: the bytes before `i` among them hold no member.
      auto hits = hitsAt(n - vec::kLanes);
      *next = n;
      return vec::any(hits) ? n - vec::kLanes + vec::firstLane(hits) : n;
    }
    *next = i;
    return n;
  }
#endif
  bool member_[256] = {};
  int single_ = -1;  // the only member, when there is just one
  static constexpr int kMaxFew = 5;
  bool few_ = false;  // two to five members
  int fewCount_ = 0;  // how many
#if KIT_VECTOR
  // Each of those members in every lane (the first again for the places left over).
  vec::Bytes fewVectors_[kMaxFew] = {};
#endif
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
