#include "csvmask/editor_lines.h"

#include "common/kit_format.h"

namespace kit {

EditorLines findEditorLines(ByteReader& source, const std::vector<int64_t>& records,
                            bool oddEscapes) {
  EditorLines lines;
  lines.ofRecords.assign(records.size(), 0);
  size_t left = 0;
  for (int64_t r : records) left += r > 0;
  if ((left == 0 && !oddEscapes) || !source.seek(0)) return lines;

  int64_t line = 1;
  int64_t record = 1;      // the record that the bytes belong to
  bool inBreak = false;    // the record before has been closed by a run of line ends
  bool backslash = false;  // the byte before is a backslash, which may escape this one
  bool afterCR = false;    // the byte before was a CR
  auto settleRecord = [&] {
    for (size_t i = 0; i < records.size(); ++i) {
      if (lines.ofRecords[i] == 0 && records[i] == record) {
        lines.ofRecords[i] = line;
        --left;
      }
    }
  };
  settleRecord();  // record 1 begins on line 1, also when the table begins with a line end
  format::skipByteOrderMark(source);
  for (int c = source.get(); c != ByteReader::kEnd && (left > 0 || oddEscapes); c = source.get()) {
    // What the escape pass makes of the byte: text that a backslash escapes, a backslash that
    // may escape the next, a line end, or text, where a record begins after a run of line ends.
    bool escaped = false;
    if (backslash) {
      backslash = false;
      escaped = format::meantForEscape(static_cast<uint8_t>(c));
      if (!escaped && oddEscapes) lines.oddEscapes.add(line);  // the backslash's own line
    }
    const bool opens = !escaped && c == '\\';
    const bool lineEnd = !escaped && format::isLineEnd(c);
    backslash = opens;
    if (lineEnd) {
      if (!inBreak) ++record;
      inBreak = true;
    } else if (inBreak) {  // the first byte after a run: a record begins
      inBreak = false;
      settleRecord();
    }
    // The editor's line ends, from the bytes as they stand.
    if (c == '\r' || (c == '\n' && !afterCR)) ++line;
    afterCR = c == '\r';
  }
  // A backslash as the very last byte escapes nothing.
  if (backslash && oddEscapes) lines.oddEscapes.add(line);
  return lines;
}

}  // namespace kit
