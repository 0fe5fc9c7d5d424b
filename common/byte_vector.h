// Sixteen bytes at a time: the one place where the kit uses vector code. Every kernel that
// has a vector path writes it with these helpers under `#if KIT_VECTOR`, beside its plain
// loop, which is what runs when KIT_VECTOR is 0. The compiler's vector types become SSE2 on
// x86-64 (NEON on ARM); a build with KIT_SCALAR defined (the CMake option KIT_SCALAR, the
// "scalar" preset) compiles the plain loops only, so that they are built and tested too.
//
// A comparison of two vectors gives a mask: each lane 0xFF where it holds, 0 where not.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if !defined(KIT_SCALAR) && defined(__GNUC__) && defined(__BYTE_ORDER__) && \
    __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define KIT_VECTOR 1
#else
#define KIT_VECTOR 0
#endif

#if KIT_VECTOR
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kit {
namespace vec {

constexpr size_t kLanes = 16;
typedef uint8_t Bytes __attribute__((vector_size(16)));

inline Bytes load(const uint8_t* p) {
  Bytes v;
  std::memcpy(&v, p, kLanes);
  return v;
}
inline void store(uint8_t* p, Bytes v) { std::memcpy(p, &v, kLanes); }
// A mask as bytes, for masking with & and |.
template <typename Mask>
inline Bytes asBytes(Mask mask) {
  return (Bytes)mask;
}
// Every lane `b`.
inline Bytes splat(uint8_t b) {
  Bytes v;
  std::memset(&v, b, kLanes);
  return v;
}

// The sixteen bytes of two words, the low word's first (little-endian), built in registers.
inline Bytes fromWords(uint64_t low, uint64_t high) {
  typedef uint64_t Words __attribute__((vector_size(16)));
  const Words w = {low, high};
  return (Bytes)w;
}

// Lane by lane, the smaller and the larger of two bytes.
inline Bytes min(Bytes a, Bytes b) {
#if defined(__SSE2__)
  return (Bytes)_mm_min_epu8((__m128i)a, (__m128i)b);
#else
  const Bytes less = asBytes(a < b);
  return (a & less) | (b & ~less);
#endif
}
inline Bytes max(Bytes a, Bytes b) {
#if defined(__SSE2__)
  return (Bytes)_mm_max_epu8((__m128i)a, (__m128i)b);
#else
  const Bytes less = asBytes(a < b);
  return (b & less) | (a & ~less);
#endif
}
// The same sixteen bytes read as signed: SSE2 compares bytes as signed only, so a comparison
// of these is one instruction where one of Bytes is several.
typedef int8_t SignedBytes __attribute__((vector_size(16)));
inline SignedBytes asSigned(Bytes b) { return (SignedBytes)b; }
// The lanes whose byte is `lo` to `hi` (lo <= hi < 255), and those whose byte is 0x80 or
// above, through comparisons of signed bytes.
inline Bytes inRange(Bytes b, uint8_t lo, uint8_t hi) {
  return asBytes(asSigned((b - lo) ^ 0x80) < static_cast<int8_t>(((hi - lo) ^ 0x80) + 1));
}
inline Bytes highBitSet(Bytes b) { return asBytes(asSigned(b) < 0); }
// The lanes' own indexes, 0 to 15.
inline Bytes laneIndexes() { return Bytes{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}; }

// Whether any lane of a mask (the result of a comparison, of any lane type) is set.
template <typename Mask>
inline bool any(Mask mask) {
  static_assert(sizeof mask == kLanes, "a mask of sixteen lanes");
  uint64_t w[2];
  std::memcpy(w, &mask, kLanes);
  return (w[0] | w[1]) != 0;
}
// A mask (of bytes) as sixteen bits, lane i's as bit i.
inline uint32_t laneBits(Bytes mask) {
#if defined(__SSE2__)
  return static_cast<uint32_t>(_mm_movemask_epi8((__m128i)mask));
#else
  uint32_t bits = 0;
  for (size_t i = 0; i < kLanes; ++i) bits |= static_cast<uint32_t>(mask[i] >> 7) << i;
  return bits;
#endif
}
// The index of the first lane of a mask that is set, or kLanes when none is.
template <typename Mask>
inline size_t firstLane(Mask mask) {
  static_assert(sizeof mask == kLanes, "a mask of sixteen lanes");
  uint64_t w[2];
  std::memcpy(w, &mask, kLanes);
  if (w[0]) return static_cast<size_t>(__builtin_ctzll(w[0])) / 8;
  if (w[1]) return 8 + static_cast<size_t>(__builtin_ctzll(w[1])) / 8;
  return kLanes;
}

}  // namespace vec
}  // namespace kit
#endif  // KIT_VECTOR

namespace kit {
namespace vec {

// Asks the processor to bring the cache line that holds `p` in, without waiting for it: the
// memory latency of a lookup to come then overlaps the work on the ones before it. A hint
// only (also in the scalar build, where it changes no result): x86-64 gets the instruction
// itself, since a compiler may drop its builtin; elsewhere the builtin, or nothing.
inline void prefetch(const void* p) {
#if defined(__GNUC__) && defined(__x86_64__)
  __asm__ volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(p)));
#elif defined(__GNUC__)
  __builtin_prefetch(p);
#else
  (void)p;
#endif
}

}  // namespace vec
}  // namespace kit
