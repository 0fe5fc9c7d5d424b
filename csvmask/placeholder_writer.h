// Placeholder writer: reads the normalised copy and writes the masked CSV, the file that the
// outside tool turns into a ".gpi" file. Two changes, each one byte for one byte:
//   - every byte 0x80 to 0xFF and every space becomes "A", so the output is ASCII without
//     spaces;
//   - the first six bytes of the third field become the digit code of the record's number
//     ("%06d": record 42 is "000042"), and the first six bytes of the fourth field its letter
//     code (each digit plus 0x31: "aaaaec").
// The masked CSV is exactly as long as the normalised copy, with every separator and line
// end at the same offset.
//
// The record number starts at 1 and grows by one at each line-end byte that closes a record
// (a CR or LF after a byte that is neither), so blank lines and lone-LF line ends do not
// shift it: it is the line index plus one under which the text tables hold the record.
//
// Relies on the normalised copy's shape: four fields a record, the third and fourth at least
// six bytes long, at most 999,999 records.
#pragma once

#include <cstdint>

#include "common/byte_io.h"

namespace kit {

constexpr int32_t kMaxRecordNumber = 999999;

// The six characters of a record's digit code ("0" to "9") or letter code ("a" to "j").
void formatPlaceholderCode(int32_t recordNumber, bool letters, char code[6]);

class PlaceholderWriter {
 public:
  static void run(ByteReader& normalised, ByteWriter& masked);
};

}  // namespace kit
