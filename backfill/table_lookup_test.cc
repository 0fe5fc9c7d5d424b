#include "backfill/table_lookup.h"

#include <gtest/gtest.h>
#include <unistd.h>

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
// once at the default spacing; with the reader's blocks whole and cut every 7 bytes; and with
// the table mapped into memory, where a lookup out of order, or one past more than a few lines
// (here 8, in increasing order with gaps), takes every line's index entry.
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
    std::vector<std::vector<int64_t>> orders(5);
    for (int64_t i = 0; i <= lines + 1; ++i) orders[0].push_back(i);  // increasing, past the end
    for (int64_t i = lines + 1; i >= 0; --i) orders[1].push_back(i);  // decreasing
    for (int64_t i = 0; i < 3 * (lines + 2); ++i) orders[2].push_back(i / 3);  // repeated
    std::mt19937 rng(7);
    for (int i = 0; i < 2000; ++i) orders[3].push_back(rng() % (lines + 3));      // random
    for (int64_t i = 5; i <= lines + 1; i += 1 + i % 23) orders[4].push_back(i);  // with gaps
    for (int64_t spacing : {int64_t{4}, TableLookup::kDefaultSpacing}) {
      for (size_t o = 0; o < orders.size(); ++o) {
        for (size_t chunk : {SIZE_MAX, size_t{7}, size_t{0}}) {  // 0: mapped
          ByteReader reader = testing::memoryReader(table, chunk ? chunk : SIZE_MAX, chunk == 0);
          TableLookup lookup(reader, spacing, 8);
          for (int64_t index : orders[o]) {
            const std::string label = "table of " + std::to_string(lines) + " lines, spacing " +
                                      std::to_string(spacing) + ", order " + std::to_string(o) +
                                      ", index " + std::to_string(index) + ", chunk " +
                                      std::to_string(chunk);
            int64_t want = searchFromStart(table, index);
            bool found = lookup.find(index);
            ASSERT_EQ(found, want >= 0) << label;
            size_t readable = 0;
            if (found && lookup.mappedLine(&readable)) {
              const std::string rest = table.substr(static_cast<size_t>(want));
              const uint8_t* line = lookup.mappedLine(&readable);
              ASSERT_EQ(std::string(reinterpret_cast<const char*>(line), readable), rest) << label;
            } else if (found) {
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

// A table cut short by another program while it is mapped: the pages past the cut read as
// zeros, not as the end of the process, and the lookup says that a read failed.
TEST(TableLookup, AMappedTableCutShortIsAReadFailure) {
  testing::TempDir dir;
  std::string table;
  for (int i = 0; i < 20000; ++i) table += "line " + std::to_string(i) + "\r\n";
  testing::writeFile(dir.file("t.tx2"), table);
  ByteReader reader = openReader(diskFileSystem(), dir.file("t.tx2"));
  TableLookup lookup(reader);
  ASSERT_TRUE(lookup.find(19000));
  ASSERT_TRUE(lookup.find(3));  // out of order: mapped
  ASSERT_TRUE(lookup.mapped());
  EXPECT_FALSE(lookup.failed());
  ASSERT_EQ(truncate(dir.file("t.tx2").c_str(), 4096), 0);
  ASSERT_TRUE(lookup.find(19999));
  size_t readable = 0;
  const uint8_t* line = lookup.mappedLine(&readable);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line[0], 0);
  EXPECT_TRUE(lookup.failed());
}

}  // namespace
}  // namespace kit
