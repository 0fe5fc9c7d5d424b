#include "backfill/table_lookup.h"

#include <gtest/gtest.h>

#include <random>

#include "tests/support/test_support.h"

namespace kit {
namespace {

// The lookup as a search from the first byte each time: the reference that the remembering
// lookup must agree with. Gives the line's start, or -1.
int64_t searchFromStart(const std::string& table, int64_t index) {
  if (index == 0) return 0;
  int64_t count = 0;
  bool inRun = false;
  for (size_t i = 0; i < table.size(); ++i) {
    bool lineEnd = table[i] == '\r' || table[i] == '\n';
    if (!inRun) {
      inRun = lineEnd;
    } else if (!lineEnd) {
      inRun = false;
      if (++count == index) return static_cast<int64_t>(i);
    }
  }
  return -1;
}

// Lines separated by CR LF, lone CR, lone LF and runs with empty lines; the table begins with
// a line end, so line 0 is empty.
std::string mixedTable() {
  const char* ends[] = {"\r\n", "\r", "\n", "\r\n\r\n", "\n\n\r"};
  std::string t = "\r\n";
  for (int i = 0; i < 3000; ++i) t += "line" + std::to_string(i) + ends[i % 5];
  return t;
}

TEST(TableLookup, AgreesWithASearchFromTheFirstByteInAnyOrder) {
  const std::string table = mixedTable();
  std::vector<std::vector<int64_t>> orders(4);
  for (int64_t i = 0; i <= 3002; ++i) orders[0].push_back(i);    // increasing, past the end
  for (int64_t i = 3002; i >= 0; --i) orders[1].push_back(i);    // decreasing
  for (int64_t i = 0; i < 600; ++i) orders[2].push_back(i / 3);  // repeated
  std::mt19937 rng(7);
  for (int i = 0; i < 2000; ++i) orders[3].push_back(rng() % 3005);  // random
  for (size_t o = 0; o < orders.size(); ++o) {
    for (size_t chunk : {SIZE_MAX, size_t{7}}) {  // lines cut across the reader's blocks
      ByteReader reader = testing::memoryReader(table, chunk);
      TableLookup lookup(reader);
      for (int64_t index : orders[o]) {
        int64_t want = searchFromStart(table, index);
        bool found = lookup.find(index);
        ASSERT_EQ(found, want >= 0) << "order " << o << " index " << index;
        if (found) {
          ASSERT_EQ(reader.position(), want) << "order " << o << " index " << index;
          // The copy after a lookup moves the table on, within the line's text.
          for (int i = 0; i < 2 && reader.peek() != '\r' && reader.peek() != '\n'; ++i) {
            reader.get();
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace kit
