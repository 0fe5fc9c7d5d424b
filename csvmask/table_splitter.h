// Table splitter: reads the normalised copy again and writes the texts of the third and
// fourth fields into the two text tables.
//   digit table:  for each record, its third field, then CR LF;
//   letter table: for each record, its fourth field, then the line-end bytes that follow the
//                 record (its own line end and those of any blank lines after it).
// A line's text is the field's bytes as the normalised copy holds them: escape bytes and fill
// spaces included, nothing masked. Counting a run of line-end bytes as one break, line n-1 of
// each table belongs to record n.
#pragma once

#include "common/byte_io.h"

namespace kit {

// The table splitter (TableSplitter::run): reads `normalised` to its end and writes both
// tables. The caller checks the three streams after.
void splitTables(ByteReader& normalised, ByteWriter& digitTable, ByteWriter& letterTable);

}  // namespace kit
