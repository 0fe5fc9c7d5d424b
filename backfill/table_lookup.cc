#include "backfill/table_lookup.h"

#include "common/byte_runs.h"
#include "common/kit_format.h"

namespace kit {

bool TableLookup::find(int64_t lineIndex) {
  int64_t count = 0;
  int64_t start = 0;
  if (lineIndex == lastIndex_) {
    count = lastIndex_;
    start = lastStart_;
  } else if (lineIndex > lastIndex_) {
    // The copy after the last find has read at most the text of that line, so the table is
    // still inside it: reading goes on from there.
    count = lastIndex_;
    start = table_.position() > lastStart_ ? table_.position() : lastStart_;
  }
  if (!table_.seek(start)) return false;

  // Reading resumes inside line `count`, outside any run of line ends, as a search from the
  // first byte is there.
  while (count < lineIndex) {
    skipRun(table_, format::kLineEnds);  // the rest of the line
    int c = table_.peek();               // the run of line ends after it, mostly CR LF
    while (c == '\r' || c == '\n') {
      table_.get();
      c = table_.peek();
    }
    if (c == ByteReader::kEnd) {
      table_.seek(lastStart_);  // back inside the last line found, for the next search
      return false;
    }
    ++count;
  }
  lastIndex_ = lineIndex;
  lastStart_ = table_.position();
  return true;
}

}  // namespace kit
