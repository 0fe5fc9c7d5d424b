// Copies the GPI input into the patched GPI, with three kinds of change:
//
//   - the 16-bit little-endian header value at offsets 46 and 47 becomes 65001 (0xE9 0xFD,
//     the code page of UTF-8), when the copy loop reads those offsets;
//   - text records are found by their marker, wherever they stand:
//       "E" "N" <length low byte> <length high byte> <length bytes of text>
//     an "E" arms the search and the next byte disarms it, so in "E","E","N" there is no
//     marker, while "E","E","E","N" holds one in its last two bytes. The length bytes, and
//     the text of a replaced record, are never searched;
//   - the first record of text length 1 to 256 is the category record: its text is replaced
//     by the first bytes of the category name (the category file's first line, after a
//     byte-order mark; with the mark when the name without it is too short), which must not
//     end before the text does;
//     every later record goes to substitutePlaceholder.
// Every replacement is as long as what it replaces, so offsets stay where they were. Past the
// header, the copy moves from one "E" to the next at once.
#pragma once

#include "backfill/placeholder_substitution.h"
#include "backfill/run_counters.h"
#include "common/byte_io.h"

namespace kit {

// The GPI stream scanner (GpiScanner::run): reads `gpi` to its end, or to the first fatal
// error, writing `patched` and counting into `counters`. Returns kEndOfInput at the end, else
// why it stopped. The caller checks the readers' failed() to tell a read error from the end.
ScanResult scanGpi(ByteReader& gpi, ByteReader& category, TextTables& tables, ByteWriter& patched,
                   RunCounters& counters);

// Whether `gpi` is a builder's output, not yet back-filled: some text record after its
// category record begins with a placeholder code. Records are found as scanGpi finds them.
// Reads to the first such record, or to the end; the caller checks gpi.failed().
bool holdsPlaceholderCodes(ByteReader& gpi);

}  // namespace kit
