// The vector kernels of common/ against plain loops of their own, on random inputs of every
// length from 0 to 80 at every alignment: a byte set's search against a membership loop, and
// the UTF-8 check of a whole piece against the same bytes fed one at a time. In the scalar
// build the same tests hold the table and per-byte paths to the same answers.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "common/byte_runs.h"
#include "common/utf8_check.h"

namespace kit {
namespace {

TEST(Kernels, AByteSetFindsWhatALoopFinds) {
  std::mt19937 random(11);
  for (int members = 1; members <= 7; ++members) {
    std::vector<uint8_t> chosen;
    for (int k = 0; k < members; ++k) chosen.push_back(static_cast<uint8_t>(random()));
    const ByteSet set = ByteSet::matching([&](uint8_t b) {
      for (uint8_t c : chosen) {
        if (b == c) return true;
      }
      return false;
    });
    for (size_t n = 0; n <= 80; ++n) {
      for (size_t align = 0; align < 16; ++align) {
        std::vector<uint8_t> buffer(align + n + 1);  // never empty: its data is never null
        for (uint8_t& b : buffer) {
          // Mostly bytes of no member; now and then one.
          b = random() % 23 == 0 ? chosen[random() % chosen.size()]
                                 : static_cast<uint8_t>('a' + random() % 20);
        }
        const uint8_t* p = buffer.data() + align;
        auto member = [&](uint8_t b) {
          for (uint8_t c : chosen) {
            if (b == c) return true;
          }
          return false;
        };
        size_t want = 0;
        while (want < n && !member(p[want])) ++want;
        EXPECT_EQ(set.find(p, n), want) << members << " members, length " << n << ", align " << align;
      }
    }
  }
}

TEST(Kernels, TheUtf8CheckOfAPieceIsTheCheckOfItsBytes) {
  std::mt19937 random(12);
  // Bytes of every kind the rules tell apart.
  static const uint8_t kKinds[] = {'a', 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC2,
                                   0xDF, 0xE0, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF};
  for (size_t n = 0; n <= 80; ++n) {
    for (size_t align = 0; align < 16; ++align) {
      for (int trial = 0; trial < 30; ++trial) {
        std::vector<uint8_t> buffer(align + n + 1);
        for (uint8_t& b : buffer) b = kKinds[random() % sizeof kKinds];
        // Now and then a well-formed text, which must pass both ways.
        if (trial % 3 == 0) {
          static const char kText[] = "\xE6\x9D\xB1\xE4\xBA\xAC\xC3\xA9\xF0\x9F\x97\xBC" "ab";
          for (size_t i = 0; i < n; ++i) buffer[align + i] = static_cast<uint8_t>(kText[i % 14]);
        }
        const uint8_t* p = buffer.data() + align;
        const size_t split = n == 0 ? 0 : random() % (n + 1);
        Utf8Check whole, bytes;
        whole.feed(p, split);
        whole.feed(p + split, n - split);
        for (size_t i = 0; i < n; ++i) bytes.feed(p[i]);
        EXPECT_EQ(whole.end(), bytes.end()) << "length " << n << ", align " << align;
      }
    }
  }
}

}  // namespace
}  // namespace kit
