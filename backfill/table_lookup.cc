#include "backfill/table_lookup.h"

namespace kit {

bool TableLookup::find(int64_t lineIndex) {
  int64_t count = 0;
  int64_t start = 0;
  if (lineIndex >= lastIndex_) {
    count = lastIndex_;
    start = lastStart_;
  }
  if (!table_.seek(start)) return false;
  if (count == lineIndex) return true;

  // Reading resumes at the first byte of line `count`, in the state that a search from the
  // first byte has there: not inside a run of line ends.
  bool inRun = false;
  for (int c = table_.get(); c != ByteReader::kEnd; c = table_.get()) {
    bool lineEnd = c == '\r' || c == '\n';
    if (!inRun) {
      inRun = lineEnd;
    } else if (!lineEnd) {
      inRun = false;
      if (++count == lineIndex) {
        int64_t lineStart = table_.position() - 1;
        if (!table_.seek(lineStart)) return false;
        lastIndex_ = lineIndex;
        lastStart_ = lineStart;
        return true;
      }
    }
  }
  return false;
}

}  // namespace kit
