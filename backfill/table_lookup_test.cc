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

// Every line of each table, in increasing, decreasing, repeated and random order, once with
// an index line every 4 lines (so that lines K-1, K and K+1 of many spacings are looked up) and
// once at the default spacing; with the reader's blocks whole and cut every 7 bytes.
TEST(TableLookup, AgreesWithASearchFromTheFirstByteInAnyOrder) {
  const std::string tables[] = {
      mixedTable(),
      "",
      "\r\n",
      "only line",
      "a\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng\r\nh\r\ni",  // no final line end
      "\n\n\ra\rb\nc\r\n\r\nd\n\r\ne\r\r\rf\r\ng\r\nh\r\n",
  };
  for (const std::string& table : tables) {
    int64_t lines = 0;
    while (searchFromStart(table, lines) >= 0) ++lines;
    std::vector<std::vector<int64_t>> orders(4);
    for (int64_t i = 0; i <= lines + 1; ++i) orders[0].push_back(i);  // increasing, past the end
    for (int64_t i = lines + 1; i >= 0; --i) orders[1].push_back(i);  // decreasing
    for (int64_t i = 0; i < 3 * (lines + 2); ++i) orders[2].push_back(i / 3);  // repeated
    std::mt19937 rng(7);
    for (int i = 0; i < 2000; ++i) orders[3].push_back(rng() % (lines + 3));  // random
    for (int64_t spacing : {int64_t{4}, TableLookup::kDefaultSpacing}) {
      for (size_t o = 0; o < orders.size(); ++o) {
        for (size_t chunk : {SIZE_MAX, size_t{7}}) {  // lines cut across the reader's blocks
          ByteReader reader = testing::memoryReader(table, chunk);
          TableLookup lookup(reader, spacing);
          for (int64_t index : orders[o]) {
            const std::string label = "table of " + std::to_string(lines) + " lines, spacing " +
                                      std::to_string(spacing) + ", order " + std::to_string(o) +
                                      ", index " + std::to_string(index);
            int64_t want = searchFromStart(table, index);
            bool found = lookup.find(index);
            ASSERT_EQ(found, want >= 0) << label;
            if (found) {
              ASSERT_EQ(reader.position(), want) << label;
              // The copy after a lookup moves the table on, within the line's text.
              for (int i = 0; i < 2 && reader.peek() != '\r' && reader.peek() != '\n'; ++i) {
                reader.get();
              }
            }
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace kit
