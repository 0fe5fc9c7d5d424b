// Finds a line of a text table (the digit table or the letter table) by its index.
//
// Lines are counted the way the tables are read back: line 0 begins at the first byte of the
// table, and line k (k >= 1) begins at the k-th byte that is neither CR nor LF and directly
// follows a CR or LF. A run of line-end bytes, in any mix, separates two lines once, so empty
// lines do not count.
//
// A lookup at or after the last line found goes on from where the table stands now (the copy
// after a find moves it on within that line), so lookups in increasing order read the table
// once in all. On the first lookup before the last line found, or past more than
// `mapAfterSkipping` lines after it (a GPI file whose records are not in the table's order
// begins anywhere), the table is mapped into
// memory (ByteReader::map) and the start of every line is kept (4 bytes a line, allocated
// outside the allocator's reserve); from then on a lookup is the index entry, and the line is
// read where the mapping holds it (mappedLine). A table that is empty, of 4 GiB or more, that
// cannot be mapped or whose index cannot be allocated is read instead once and the start of
// every `spacing`-th line kept (8 bytes each, 500 KB for a million lines at the default
// spacing); every lookup then starts at the nearest such line at or before its own (or where
// the table stands, when that is nearer) and reads at most `spacing` lines. The line found,
// and whether one is found, are exactly what a search from the first byte gives, whatever the
// order of the lookups. The searches skip whole runs of text and of line ends at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/byte_io.h"

namespace kit {

class TableLookup {
 public:
  static constexpr int64_t kDefaultSpacing = 16;
  static constexpr int64_t kDefaultMapAfterSkipping = 16384;

  // `table` must stay open, and be read by nothing but this lookup and the copy that follows
  // each find, for as long as the lookup is used; that copy reads no further than the end of
  // the line found (it may stop before its line end).
  explicit TableLookup(ByteReader& table, int64_t spacing = kDefaultSpacing,
                       int64_t mapAfterSkipping = kDefaultMapAfterSkipping)
      : table_(table), spacing_(spacing), mapAfterSkipping_(mapAfterSkipping) {}
  ~TableLookup();
  TableLookup(const TableLookup&) = delete;
  TableLookup& operator=(const TableLookup&) = delete;

  // Finds line `lineIndex` (0 or more) and returns true, or returns false when the table ends
  // first (or a read fails: see failed). The line is then where mappedLine says, or else the
  // table is positioned at its first byte.
  bool find(int64_t lineIndex);
  // After a find that was true: the line's first byte where the mapped table holds it, with
  // *readable the bytes from it to the mapping's end (its line end among them, or the end);
  // null when the line is to be read from the table as it stands. Check failed() once the
  // line has been read.
  const uint8_t* mappedLine(size_t* readable) const {
    if (!mapData_) return nullptr;
    *readable = mapSize_ - found_;
    return mapData_ + found_;
  }
  // Hints that line `lineIndex` will be looked up soon, with the mapped index (else nothing):
  // prefetchEntry fetches its index entry into the cache without waiting, prefetch reads the
  // entry and fetches the line's first bytes.
  void prefetchEntry(int64_t lineIndex) const;
  void prefetch(int64_t lineIndex) const;
  // True once a read of the table has failed, or a page of the mapped table could not be read
  // (it then read as zeros).
  bool failed() const { return table_.failed() || (map_ && map_->faulted()); }
  // Whether lookups go through the mapped table's index.
  bool mapped() const { return map_ != nullptr; }

 private:
  // Reads the whole table once for the sparse index; false when a read fails.
  bool buildIndex();
  // Maps the table and indexes every line; false (nothing kept) when it cannot.
  bool mapAndIndex();

  ByteReader& table_;
  const int64_t spacing_;
  const int64_t mapAfterSkipping_;
  bool mapTried_ = false;
  int64_t lastIndex_ = 0;  // line 0 always starts at byte 0
  int64_t lastStart_ = 0;
  bool indexed_ = false;
  std::vector<int64_t> starts_;  // once indexed: the start of line k * spacing_ at k
  int64_t lineCount_ = 0;        // once indexed: how many lines the table has
  // The mapped table and the start of each of its lines (malloc'd: no reserve is spent on it).
  std::unique_ptr<MappedBytes> map_;
  const uint8_t* mapData_ = nullptr;  // map_'s bytes, and their count
  size_t mapSize_ = 0;
  uint32_t* lineStarts_ = nullptr;
  size_t mappedLines_ = 0;
  size_t found_ = 0;  // the start of the line found in the mapping
};

}  // namespace kit
