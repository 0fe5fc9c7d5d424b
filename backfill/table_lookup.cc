#include "backfill/table_lookup.h"

#include "common/byte_runs.h"
#include "common/kit_format.h"

namespace kit {

namespace {

// From the first byte of line `count` (or within its text), moves to the first byte of line
// `lineIndex`; false when the table ends first.
inline bool skipLines(ByteReader& table, int64_t count, int64_t lineIndex) {
  // Reading goes on inside line `count`, outside any run of line ends, as a search from the
  // first byte is there. The bytes are taken where the reader holds them, a block at a time.
  bool inRun = false;  // within the run of line ends after a line
  while (count < lineIndex) {
    const ByteSpan v = table.view();
    if (v.empty()) return false;
    size_t i = 0;
    if (!inRun) {
      i = format::kLineEnds.find(v.data, v.size);  // the rest of the line
      inRun = i < v.size;
    }
    while (i < v.size && format::isLineEnd(v.data[i])) ++i;  // the run, mostly CR LF
    table.skip(static_cast<int64_t>(i));
    if (i < v.size && inRun) {  // the next line begins here
      inRun = false;
      ++count;
    }
  }
  return true;
}

}  // namespace

bool TableLookup::buildIndex() {
  indexed_ = true;
  if (!table_.seek(0)) return false;
  starts_.push_back(0);
  int64_t count = 0;
  while (skipLines(table_, count, count + 1)) {
    ++count;
    if (count % spacing_ == 0) starts_.push_back(table_.position());
  }
  lineCount_ = count + 1;
  return !table_.failed();
}

bool TableLookup::find(int64_t lineIndex) {
  if (lineIndex < lastIndex_ && !indexed_ && !buildIndex()) return false;
  if (indexed_ && lineIndex >= lineCount_) return false;

  int64_t count = 0;
  int64_t start = 0;
  if (indexed_) {
    count = lineIndex / spacing_ * spacing_;
    start = starts_[static_cast<size_t>(lineIndex / spacing_)];
  }
  if (lineIndex >= lastIndex_ && lastIndex_ >= count) {
    // The copy after the last find has read at most the text of that line, so the table is
    // still inside it: reading goes on from there.
    count = lastIndex_;
    start =
        lineIndex > lastIndex_ && table_.position() > lastStart_ ? table_.position() : lastStart_;
  }
  if (table_.position() != start && !table_.seek(start)) return false;
  if (!skipLines(table_, count, lineIndex)) {
    table_.seek(lastStart_);  // back inside the last line found, for the next search
    return false;
  }
  lastIndex_ = lineIndex;
  lastStart_ = table_.position();
  return true;
}

}  // namespace kit
