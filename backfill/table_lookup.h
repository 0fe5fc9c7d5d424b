// Finds a line of a text table (the digit table or the letter table) by its index.
//
// Lines are counted the way the tables are read back: line 0 begins at the first byte of the
// table, and line k (k >= 1) begins at the k-th byte that is neither CR nor LF and directly
// follows a CR or LF. A run of line-end bytes, in any mix, separates two lines once, so empty
// lines do not count.
//
// The lookup remembers the index and start of the last line it found. A line at or after it
// is searched from where the table stands now (the copy after a find moves it on within that
// line); only an earlier line rewinds the table to its first byte. The line found, and whether
// one is found, are exactly what a search from the first byte gives, while lookups in
// increasing order read the table once in all. The search skips whole runs of text and of line
// ends at a time.
#pragma once

#include <cstdint>

#include "common/byte_io.h"

namespace kit {

class TableLookup {
 public:
  // `table` must stay open, and be read by nothing but this lookup and the copy that follows
  // each find, for as long as the lookup is used; that copy reads no further than the end of
  // the line found (it may stop before its line end).
  explicit TableLookup(ByteReader& table) : table_(table) {}

  // Positions the table at the first byte of line `lineIndex` (0 or more) and returns true,
  // or returns false when the table ends first (or a read fails: see ByteReader::failed).
  bool find(int64_t lineIndex);

 private:
  ByteReader& table_;
  int64_t lastIndex_ = 0;  // line 0 always starts at byte 0
  int64_t lastStart_ = 0;
};

}  // namespace kit
