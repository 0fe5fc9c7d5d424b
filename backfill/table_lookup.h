// Finds a line of a text table (the digit table or the letter table) by its index.
//
// Lines are counted the way the tables are read back: line 0 begins at the first byte of the
// table, and line k (k >= 1) begins at the k-th byte that is neither CR nor LF and directly
// follows a CR or LF. A run of line-end bytes, in any mix, separates two lines once, so empty
// lines do not count.
//
// A lookup at or after the last line found goes on from where the table stands now (the copy
// after a find moves it on within that line), so lookups in increasing order read the table
// once in all. The first lookup before the last line found reads the whole table once and
// keeps the start of every `spacing`-th line (an index of 8 bytes for each, 500 KB for a table
// of a million lines at the default spacing); from then on every lookup starts at the nearest
// such line at or before its own (or where the table stands, when that is nearer) and reads at
// most `spacing` lines, whatever the order of the lookups. The line found, and whether one is
// found, are exactly what a search from the first byte gives. The search skips whole runs of
// text and of line ends at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "common/byte_io.h"

namespace kit {

class TableLookup {
 public:
  static constexpr int64_t kDefaultSpacing = 16;

  // `table` must stay open, and be read by nothing but this lookup and the copy that follows
  // each find, for as long as the lookup is used; that copy reads no further than the end of
  // the line found (it may stop before its line end).
  explicit TableLookup(ByteReader& table, int64_t spacing = kDefaultSpacing)
      : table_(table), spacing_(spacing) {}

  // Positions the table at the first byte of line `lineIndex` (0 or more) and returns true,
  // or returns false when the table ends first (or a read fails: see ByteReader::failed).
  bool find(int64_t lineIndex);

 private:
  // Reads the whole table once for the index; false when a read fails.
  bool buildIndex();

  ByteReader& table_;
  const int64_t spacing_;
  int64_t lastIndex_ = 0;  // line 0 always starts at byte 0
  int64_t lastStart_ = 0;
  bool indexed_ = false;
  std::vector<int64_t> starts_;  // once indexed: the start of line k * spacing_ at k
  int64_t lineCount_ = 0;        // once indexed: how many lines the table has
};

}  // namespace kit
