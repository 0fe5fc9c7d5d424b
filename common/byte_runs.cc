/*
 * Builds byte sets and moves runs up to their members. Any change to a set's table must be
 * followed by settle, which picks the search find uses. The run functions search one view at a
 * time until a stop byte or an empty view.
 */
#include "common/byte_runs.h"

#include <algorithm>

namespace kit {

ByteSet::ByteSet(std::initializer_list<uint8_t> bytes) {
  for (uint8_t b : bytes) member_[b] = true;
  settle();
}

ByteSet ByteSet::allBut(std::initializer_list<uint8_t> bytes) {
  ByteSet set;
  for (bool& m : set.member_) m = true;
  for (uint8_t b : bytes) set.member_[b] = false;
  set.settle();
  return set;
}

void ByteSet::settle() {
  int members[kMaxFew];
  int count = 0;
  for (int b = 0; b < 256; ++b) {
    if (!member_[b]) continue;
    // Members past the fifth are counted but not stored; a count of six then selects the table.
    if (count < kMaxFew) members[count] = b;
    ++count;
  }
  single_ = count == 1 ? members[0] : -1;
  few_ = count >= 2 && count <= kMaxFew;
  fewCount_ = few_ ? count : 0;
#if KIT_VECTOR
  for (int k = 0; few_ && k < kMaxFew; ++k)
    fewVectors_[k] = vec::splat(static_cast<uint8_t>(members[k < count ? k : 0]));
#endif
}

int64_t copyRun(ByteReader& in, ByteWriter& out, const ByteSet& stops, int64_t limit) {
  int64_t copied = 0;
  while (copied < limit && !out.failed()) {
    ByteSpan v = in.view();
    if (v.empty()) break;
    // With limit 4 and seven bytes in view, only four are searched.
    size_t n = static_cast<size_t>(std::min<int64_t>(limit - copied, static_cast<int64_t>(v.size)));
    size_t run = stops.find(v.data, n);
    // The view shows bytes that `in` holds, so they are written before skip moves on.
    out.write(v.data, run);
    in.skip(static_cast<int64_t>(run));
    copied += static_cast<int64_t>(run);
    if (run < n) break;  // a stop byte is next
  }
  return copied;
}

int64_t skipRun(ByteReader& in, const ByteSet& stops) {
  int64_t skipped = 0;
  for (;;) {
    ByteSpan v = in.view();
    if (v.empty()) break;
    size_t run = stops.find(v.data, v.size);
    in.skip(static_cast<int64_t>(run));
    skipped += static_cast<int64_t>(run);
    if (run < v.size) break;
  }
  return skipped;
}

}  // namespace kit
