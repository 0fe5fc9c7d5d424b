// Line numbers as a text editor shows them, for csvmask's messages: lines are counted from 1,
// and each LF, each CR LF and each CR not followed by LF ends one. The record normaliser
// counts records instead (blank lines are no records of their own, and a quoted field may span
// lines), so the driver maps what its messages name to editor lines with one more read of the
// source table, by the table's own rules (csvmask/table_grammar.h).
#pragma once

#include <cstdint>
#include <vector>

#include "common/byte_io.h"
#include "csvmask/line_list.h"

namespace kit {

struct EditorLines {
  std::vector<int64_t> ofRecords;  // the line on which each record asked for begins; 0: none
  int64_t errorLine = 0;           // the line of the quote of a format error 8 or 9
  // With notes: the lines of a backslash that escapes nothing (outside a path), of the first
  // backslash of a third or fourth field that looks like a path and had a \n or \\ read as an
  // escape, of a double quote that ends a third or fourth field not quoted, and of the opening
  // quote of a quoted field that holds a line break followed by two numbers and commas.
  LineList oddEscapes, paths, quotedEnds, swallowed;
};

// Reads `source` from its first byte, as the escape pass does, and gives the editor line on
// which each of `records` begins (record numbers counted as the record normaliser counts them,
// from 1), the line of a format error 8 or 9 when there is one, and with `notes` the lines of
// the notes. Reads no further than it needs.
EditorLines findEditorLines(ByteReader& source, const std::vector<int64_t>& records, bool notes);

}  // namespace kit
