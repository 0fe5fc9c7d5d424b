#include "csvmask/editor_lines.h"

#include "common/kit_format.h"

namespace kit {

EditorLines findEditorLines(ByteReader& source, const std::vector<int64_t>& records,
                            const std::vector<int64_t>& offsets) {
  EditorLines lines;
  lines.ofRecords.assign(records.size(), 0);
  lines.ofOffsets.assign(offsets.size(), 0);
  size_t left = 0;
  for (int64_t r : records) left += r > 0;
  for (int64_t o : offsets) left += o >= 0;
  if (left == 0 || !source.seek(0)) return lines;

  int64_t line = 1;
  int64_t record = 1;      // the record that the bytes belong to
  bool inBreak = false;    // the record before has been closed by a run of line ends
  bool backslash = false;  // the byte before escapes this one
  bool afterCR = false;    // the byte before was a CR
  auto settleRecord = [&] {
    for (size_t i = 0; i < records.size(); ++i) {
      if (lines.ofRecords[i] == 0 && records[i] == record) {
        lines.ofRecords[i] = line;
        --left;
      }
    }
  };
  auto settleOffset = [&](int64_t offset) {
    for (size_t i = 0; i < offsets.size(); ++i) {
      if (lines.ofOffsets[i] == 0 && offsets[i] == offset) {
        lines.ofOffsets[i] = line;
        --left;
      }
    }
  };
  settleRecord();  // record 1 begins on line 1, also when the table begins with a line end
  if (format::skipByteOrderMark(source)) {
    for (int64_t o : {0, 1, 2}) settleOffset(o);
  }
  for (int c = source.get(); c != ByteReader::kEnd && left > 0; c = source.get()) {
    const int64_t offset = source.position() - 1;
    // What the escape pass makes of the byte: nothing (a backslash that escapes the next), a
    // line end, or text, where a record begins after a run of line ends.
    const bool escapes = !backslash && c == '\\';
    const bool lineEnd = !escapes && format::isLineEnd(c);
    backslash = escapes;
    if (lineEnd) {
      if (!inBreak) ++record;
      inBreak = true;
    } else if (!escapes && inBreak) {  // the first text byte after a run: a record begins
      inBreak = false;
      settleRecord();
    }
    settleOffset(offset);
    // The editor's line ends, from the bytes as they stand.
    if (c == '\r' || (c == '\n' && !afterCR)) ++line;
    afterCR = c == '\r';
  }
  return lines;
}

}  // namespace kit
