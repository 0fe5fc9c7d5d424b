// Record normaliser: reads the escaped copy and writes the normalised copy, in which every
// record has exactly four fields and the third and fourth are at least six bytes long.
//
// Record grammar (bytes: CR and LF end a record, "," separates fields, all else is text):
//   - two to four fields; the first and second hold at least one byte, the third and fourth
//     may be empty or missing;
//   - the first line-end byte closes the record; the rest of a run of line-end bytes (the LF
//     of CR LF, blank lines) lies between records and is copied without any test;
//   - the table must not begin with a line-end byte; it may be empty.
// Output per record: the first two fields, then the third and fourth fields each followed by
// 6 - L spaces when their L bytes are fewer than six (six spaces for a missing field), then the
// line-end bytes as they were; a last line without a line end gets CR LF. Nothing is removed.
//
// A record of the wrong shape stops the pass with one of seven error codes and the line
// number, which counts closed records (blank lines are not counted).
//
// On the way the pass notes what does not stop it, for the warnings of the driver: the records
// whose third or fourth field is not well-formed UTF-8, the records whose first or second
// field holds a blank or a byte of 0x80 or above, which the masked CSV turns into "A" for
// good, the coordinates that are no numbers, swapped or out of range, and a header row.
#pragma once

#include <cstdint>

#include "common/byte_io.h"
#include "common/utf8_check.h"
#include "csvmask/line_list.h"

namespace kit {

struct NormaliserResult {
  int errorCode = 0;        // 0 on success, else the format error 1 to 7
  int64_t lineNumber = 0;   // with an error: the line number for its message
  int64_t recordCount = 0;  // on success: the records written
  LineList nonUtf8;         // the records whose third or fourth field is not UTF-8
  LineList maskedKey;       // the records whose first or second field holds a blank or high byte
  LineList converted;       // the records whose first or second field had full-width numbers
  // The records whose first or second field is no decimal number, and have no masked key;
  // and whether some record's both are (a table of coordinates, not of codes).
  LineList notNumbers;
  bool anyCoordinates = false;
  // The records whose both fields are decimal numbers, compared exactly: the first within ±90
  // and the second beyond ±90 but within ±180 (latitude, then longitude: swapped); or else
  // the first beyond ±180 or the second beyond ±90 (out of range).
  LineList swapped, outOfRange;
  // The first record's first and second fields hold no digit (ASCII or full-width) while the
  // second record's both are decimal numbers ("-" or "+", digits, then "." and digits, the
  // sign and the fraction optional): a header row, which the later passes leave out (the
  // normalised copy still holds it). Its findings are not in the lists.
  bool headerRow = false;
  // With error 5: the table begins with a line end.
  bool beginsWithLineEnd = false;
  // With error 1 or 5: the line holds a tab (a table saved tab-separated).
  bool lineHasTab = false;
  bool ok() const { return errorCode == 0; }
};

// The record normaliser (RecordNormaliser::run): reads `escaped` to its end (or to the first
// format error) and writes `normalised`. The caller checks both streams after. With
// `tableIsUtf8` (the escape pass found the whole table well-formed) the texts are not checked
// again, and `nonUtf8` stays empty.
NormaliserResult normaliseRecords(ByteReader& escaped, ByteWriter& normalised,
                                  bool tableIsUtf8 = false);

}  // namespace kit
