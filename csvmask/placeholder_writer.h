// Placeholder writer: reads the normalised copy and writes the masked CSV, the file that the
// outside tool turns into a ".gpi" file. Three changes, each one byte for one byte:
//   - in the first and second fields (and any past the fourth) every byte 0x80 to 0xFF and
//     every space becomes "A", so the output is ASCII without spaces;
//   - the first six bytes of the third field become the digit code of the record's number
//     ("000042" for record 42), and the first six bytes of the fourth field its letter code
//     ("aaaaec"; see common/kit_format.h);
//   - past the code, every byte 0x80 to 0xFF and every space of the third and fourth fields
//     becomes the letter of its position in the field's fingerprint ("A" to "P"), by which
//     backfill tells that a ".gpi" file was built from this very table.
// The masked CSV is exactly as long as the normalised copy, with every separator and line
// end at the same offset. A third or fourth field is written once it has been read whole (its
// fingerprint depends on all of it): when it runs on past the reader's block, its bytes are
// gathered first.
//
// The record number starts at 1 and grows by one at each line break (a run of CR and LF
// bytes), so blank lines and lone-LF line ends do not shift it: it is the line index plus one
// under which the text tables hold the record.
//
// Relies on the normalised copy's shape: four fields a record, the third and fourth at least
// six bytes long, at most 999,999 records. Text between separators and line ends is masked
// a run at a time through a 256-entry table; the pass stops early when a write fails.
#pragma once

#include "common/byte_io.h"

namespace kit {

// The placeholder writer (PlaceholderWriter::run): reads `normalised` to its end and writes
// `masked`. The caller checks both streams after.
void writePlaceholders(ByteReader& normalised, ByteWriter& masked);

}  // namespace kit
