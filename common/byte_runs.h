// Moving runs of bytes: a stage searches for the next byte that matters to it and copies or
// skips everything before that byte at once.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>

#include "common/byte_io.h"

namespace kit {

// A small set of bytes that end a run. One byte is searched with memchr, more through a
// 256-entry table.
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

  bool has(uint8_t b) const { return member_[b]; }
  // The index of the first byte of p[0..n) in the set, or n when there is none.
  size_t find(const uint8_t* p, size_t n) const {
    if (single_ >= 0) {
      const void* hit = std::memchr(p, single_, n);
      return hit ? static_cast<size_t>(static_cast<const uint8_t*>(hit) - p) : n;
    }
    size_t i = few_ ? findFew(p, n) : 0;
    while (i < n && !member_[p[i]]) ++i;
    return i;
  }

 private:
  ByteSet() = default;
  void settle();
  // For two or three members: an index at or before the first member, found many bytes at a
  // time; the table finishes the search from there.
  size_t findFew(const uint8_t* p, size_t n) const;

  bool member_[256] = {};
  int single_ = -1;       // the only member, when there is just one
  bool few_ = false;      // two or three members
  uint8_t few3_[3] = {};  // those members, the first repeated when there are two
};

constexpr int64_t kNoLimit = std::numeric_limits<int64_t>::max();

// Copies bytes from `in` to `out` until the next byte of `stops` (left unread), the end of
// the input, a failed write, or `limit` bytes, whichever comes first. With `map`, each byte b
// is written as (*map)[b]. Returns the count of bytes taken from `in`.
int64_t copyRun(ByteReader& in, ByteWriter& out, const ByteSet& stops, int64_t limit = kNoLimit,
                const uint8_t (*map)[256] = nullptr);

// Moves past bytes of `in` until the next byte of `stops` (left unread) or the end. Returns
// the count skipped.
int64_t skipRun(ByteReader& in, const ByteSet& stops);

}  // namespace kit
