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
  int members[3];
  int count = 0;
  for (int b = 0; b < 256; ++b) {
    if (!member_[b]) continue;
    if (count < 3) members[count] = b;
    ++count;
  }
  single_ = count == 1 ? members[0] : -1;
  few_ = count == 2 || count == 3;
  for (int k = 0; few_ && k < 3; ++k) few3_[k] = static_cast<uint8_t>(members[k < count ? k : 0]);
}

#if defined(__GNUC__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__

// Sixteen bytes at a time, in the compiler's vector types (SSE2 on x86-64).
size_t ByteSet::findFew(const uint8_t* p, size_t n) const {
  typedef uint8_t Bytes __attribute__((vector_size(16)));
  typedef uint64_t Words __attribute__((vector_size(16)));
  const Bytes a = Bytes{} + few3_[0], b = Bytes{} + few3_[1], c = Bytes{} + few3_[2];
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    Bytes x;
    std::memcpy(&x, p + i, 16);
    Words hits = reinterpret_cast<Words>((x == a) | (x == b) | (x == c));
    if (hits[0]) return i + static_cast<size_t>(__builtin_ctzll(hits[0])) / 8;
    if (hits[1]) return i + 8 + static_cast<size_t>(__builtin_ctzll(hits[1])) / 8;
  }
  return i;
}

#else

// Eight bytes at a time: a word holds a member when (word ^ member repeated) has a zero byte.
size_t ByteSet::findFew(const uint8_t* p, size_t n) const {
  auto repeat = [](uint8_t b) { return 0x0101010101010101ULL * b; };
  auto hasZeroByte = [](uint64_t w) {
    return (w - 0x0101010101010101ULL) & ~w & 0x8080808080808080ULL;
  };
  const uint64_t a = repeat(few3_[0]), b = repeat(few3_[1]), c = repeat(few3_[2]);
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, p + i, 8);
    if (hasZeroByte(w ^ a) | hasZeroByte(w ^ b) | hasZeroByte(w ^ c)) break;
  }
  return i;
}

#endif

int64_t copyRun(ByteReader& in, ByteWriter& out, const ByteSet& stops, int64_t limit,
                const uint8_t (*map)[256]) {
  int64_t copied = 0;
  while (copied < limit && !out.failed()) {
    ByteSpan v = in.view();
    if (v.empty()) break;
    size_t n = static_cast<size_t>(std::min<int64_t>(limit - copied, static_cast<int64_t>(v.size)));
    size_t run = stops.find(v.data, n);
    if (map) {
      out.writeMapped(v.data, run, *map);
    } else {
      out.write(v.data, run);
    }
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
