// Line numbers as a text editor shows them, for csvmask's messages: lines are counted from 1,
// and each LF, each CR LF and each CR not followed by LF ends one. The record normaliser
// counts records instead (blank lines, and the CR LF that a dropped backslash stands between,
// are no records of their own), so the driver maps the records and source offsets that its
// messages name to editor lines with one more read of the source table.
#pragma once

#include <cstdint>
#include <vector>

#include "common/byte_io.h"

namespace kit {

// Reads `source` from its first byte, as the escape pass does (a byte-order mark at the start
// is skipped, a backslash escapes the next byte), and gives for each of `records` (record
// numbers counted as the record normaliser counts them, from 1) the editor line on which the
// record begins, and for each of `offsets` (source offsets) the editor line that holds that
// byte; 0 for what the table does not have. Reads no further than it needs.
struct EditorLines {
  std::vector<int64_t> ofRecords, ofOffsets;
};
EditorLines findEditorLines(ByteReader& source, const std::vector<int64_t>& records,
                            const std::vector<int64_t>& offsets);

}  // namespace kit
