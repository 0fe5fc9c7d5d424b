// Line numbers as a text editor shows them, for csvmask's messages: lines are counted from 1,
// and each LF, each CR LF and each CR not followed by LF ends one. The record normaliser
// counts records instead (blank lines are no records of their own), so the driver maps the
// records that its messages name to editor lines with one more read of the source table, which
// also finds the lines that hold a backslash that escapes nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "common/byte_io.h"
#include "csvmask/line_list.h"

namespace kit {

// Reads `source` from its first byte, as the escape pass does (a byte-order mark at the start
// is skipped, a backslash escapes the next byte when it is meant for it), and gives for each
// of `records` (record numbers counted as the record normaliser counts them, from 1) the
// editor line on which the record begins, 0 for one the table does not have; with
// `oddEscapes`, also the lines that hold a backslash that escapes nothing. Reads no further
// than it needs.
struct EditorLines {
  std::vector<int64_t> ofRecords;
  LineList oddEscapes;
};
EditorLines findEditorLines(ByteReader& source, const std::vector<int64_t>& records,
                            bool oddEscapes);

}  // namespace kit
