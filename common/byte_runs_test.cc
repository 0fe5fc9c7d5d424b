#include "common/byte_runs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kit {
namespace {

// Sets of one to six members (memchr, the two vector widths, the table) find the first member
// wherever it stands, within a block of sixteen or across blocks, and whichever member it is,
// as a plain loop does; a buffer without a member gives its length.
TEST(ByteSet, FindsTheFirstMemberAtEveryPosition) {
  const std::vector<uint8_t> members = {',', '\r', '\n', 0x11, 0xFF, 0x00};
  for (size_t count = 1; count <= members.size(); ++count) {
    const std::vector<uint8_t> set(members.begin(), members.begin() + count);
    ByteSet bytes = count == 1   ? ByteSet{set[0]}
                    : count == 2 ? ByteSet{set[0], set[1]}
                    : count == 3 ? ByteSet{set[0], set[1], set[2]}
                    : count == 4 ? ByteSet{set[0], set[1], set[2], set[3]}
                    : count == 5 ? ByteSet{set[0], set[1], set[2], set[3], set[4]}
                                 : ByteSet{set[0], set[1], set[2], set[3], set[4], set[5]};
    for (uint8_t stop : set) {
      for (size_t at = 0; at <= 40; ++at) {
        for (size_t length : {at + 1, at + 17, size_t{48}}) {
          // Text around the stop that holds every non-member byte near the members' values.
          std::vector<uint8_t> buf(std::max(length, at + 1));
          for (size_t i = 0; i < buf.size(); ++i) {
            uint8_t b = static_cast<uint8_t>('a' + i % 26);
            if (i % 5 == 1) b = static_cast<uint8_t>(set[i % count] + 1);
            if (i % 7 == 3) b = static_cast<uint8_t>(set[i % count] - 1);
            bool member = false;
            for (uint8_t m : set) member = member || b == m;
            buf[i] = member ? 'x' : b;
          }
          buf[at] = stop;
          size_t want = 0;
          while (want < buf.size() && buf[want] != stop) ++want;
          ASSERT_EQ(bytes.find(buf.data(), buf.size()), want)
              << count << " members, stop " << int{stop} << " at " << at << " of " << buf.size();
          // Cut before the stop: no member at all.
          ASSERT_EQ(bytes.find(buf.data(), at), at) << count << " members, cut at " << at;
        }
      }
    }
  }
}

}  // namespace
}  // namespace kit
