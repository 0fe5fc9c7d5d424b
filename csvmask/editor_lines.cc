#include "csvmask/editor_lines.h"

#include "common/kit_format.h"
#include "csvmask/table_grammar.h"

namespace kit {

namespace {

// The backslashes of one field, until it ends: a third or fourth field that had an escaped
// line break or backslash and looks like a path (it keeps a backslash as a character, or such an
// escape stands where a path's would) is named once, at its first backslash, in the path note;
// else the backslashes that it kept go to the kept-backslash note.
class FieldBackslashes {
 public:
  // The step of the byte after a backslash, on `line`.
  void take(const TableGrammar::Step& s, int64_t line) {
    if (s.oddEscapeAt < 0 && s.escapeAt < 0) return;
    if (firstLine_ == 0) firstLine_ = line;
    if (s.oddEscapeAt >= 0) {
      kept_.add(line);
      pathLike_ = true;
    } else {
      escaped_ = true;
      pathLike_ = pathLike_ || s.pathStart;
    }
  }
  // The field, counted from 0, ends.
  void end(int64_t field, EditorLines& lines) {
    if ((field == 2 || field == 3) && escaped_ && pathLike_) {
      lines.paths.add(firstLine_);
    } else {
      lines.oddEscapes.append(kept_);
    }
    *this = FieldBackslashes();
  }

 private:
  LineList kept_;
  int64_t firstLine_ = 0;
  bool escaped_ = false, pathLike_ = false;
};

}  // namespace

EditorLines findEditorLines(ByteReader& source, const std::vector<int64_t>& records, bool notes) {
  EditorLines lines;
  lines.ofRecords.assign(records.size(), 0);
  size_t left = 0;
  for (int64_t r : records) left += r > 0;
  if (!source.seek(0)) return lines;

  TableGrammar grammar;
  FieldBackslashes backslashes;
  int64_t line = 1, previousLine = 1;  // the lines of this byte and of the one before
  int64_t record = 1;                  // the record that the bytes belong to
  int64_t field = 0;                   // its field, from 0
  int64_t openedOn = 0;                // the line of the last opening quote
  bool inBreak = false;                // the record before has been closed by a run of line ends
  bool afterCR = false;                // the byte before was a CR
  auto settleRecord = [&] {
    for (size_t i = 0; i < records.size(); ++i) {
      if (lines.ofRecords[i] == 0 && records[i] == record) {
        lines.ofRecords[i] = line;
        --left;
      }
    }
  };
  // What a step of the grammar names: each of these stands on the byte before this one.
  auto noteStep = [&](const TableGrammar::Step& s) {
    if (!notes) return;
    backslashes.take(s, previousLine);
    if (s.endsWithQuote && (field == 2 || field == 3)) lines.quotedEnds.add(previousLine);
    if (s.swallowedFrom >= 0) lines.swallowed.add(openedOn);
    if (s.separator || s.lineEnd) backslashes.end(field, lines);
  };
  settleRecord();  // record 1 begins on line 1, also when the table begins with a line end
  const int64_t start = format::skipByteOrderMark(source) ? 3 : 0;
  int64_t offset = start;
  int c = source.get();
  for (; c != ByteReader::kEnd && (left > 0 || notes); c = source.get()) {
    const uint8_t b = static_cast<uint8_t>(c);
    if (grammar.beginsField(b) && opensPhrase(source)) grammar.quoteOpensPhrase();
    const TableGrammar::Step s = grammar.feed(b, offset++);
    if (grammar.error()) {
      lines.errorLine = grammar.error() == 8 ? openedOn : previousLine;
      return lines;
    }
    if (s.opensQuote) openedOn = line;
    noteStep(s);
    if (s.lineEnd) {
      if (!inBreak) ++record;
      inBreak = true;
      field = 0;
    } else {
      if (inBreak) {  // the first byte after a run of line ends: a record begins
        inBreak = false;
        settleRecord();
      }
      if (s.separator) ++field;
    }
    // The editor's line ends, from the bytes as they stand.
    previousLine = line;
    if (c == '\r' || (c == '\n' && !afterCR)) ++line;
    afterCR = c == '\r';
  }
  if (c == ByteReader::kEnd) {  // the end of the table: the last byte's line is previousLine
    const TableGrammar::Step s = grammar.finish(offset);
    if (grammar.error()) {
      lines.errorLine = openedOn;
      return lines;
    }
    noteStep(s);
    if (notes) backslashes.end(field, lines);
  }
  return lines;
}

}  // namespace kit
