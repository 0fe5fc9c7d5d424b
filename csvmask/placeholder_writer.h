// Placeholder writer and table splitter, in one pass over the normalised copy: it writes the
// masked CSV, the file that the outside tool turns into a ".gpi" file, and the two text
// tables.
//
// The masked CSV is the normalised copy with three changes, each one byte for one byte:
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
// The tables (the table splitter):
//   digit table:  for each record, its third field, then CR LF;
//   letter table: for each record, its fourth field, then the line-end bytes that follow the
//                 record (its own line end and those of any blank lines after it).
// A line's text is the field's bytes as the normalised copy holds them: escape bytes and fill
// spaces included, nothing masked. Counting a run of line-end bytes as one break, line n-1 of
// each table belongs to record n.
//
// Relies on the normalised copy's shape: four fields a record, the third and fourth at least
// six bytes long, at most 999,999 records. Text between separators and line ends is masked
// a run at a time through a 256-entry table; the pass stops early when a write fails.
#pragma once

#include "common/byte_io.h"

namespace kit {

// The placeholder writer and the table splitter (PlaceholderWriter::run, TableSplitter::run):
// reads `normalised` to its end and writes `masked`, `digitTable` and `letterTable`. The
// caller checks the four streams after.
void writePlaceholdersAndTables(ByteReader& normalised, ByteWriter& masked, ByteWriter& digitTable,
                                ByteWriter& letterTable);

}  // namespace kit
