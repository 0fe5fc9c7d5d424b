// Copies the GPI input into the patched GPI byte by byte, with three kinds of change:
//
//   - the 16-bit little-endian header value at offsets 46 and 47 becomes 65001 (0xE9 0xFD,
//     the code page of UTF-8), when the copy loop reads those offsets;
//   - text records are found by their marker, wherever they stand:
//       "E" "N" <length low byte> <length high byte> <length bytes of text>
//     an "E" arms the search and the next byte disarms it, so in "E","E","N" there is no
//     marker, while "E","E","E","N" holds one in its last two bytes. The length bytes, and
//     the text of a replaced record, are never searched;
//   - the first record of text length 1 to 256 is the category record: its text is replaced
//     by the first bytes of the category file (which must not end before the text does);
//     every later record goes to substitutePlaceholder.
// Every replacement is as long as what it replaces, so offsets stay where they were.
#pragma once

#include "backfill/backfill_run.h"

namespace kit {

class GpiScanner {
 public:
  enum class End { kEndOfInput, kFatal };
  // Reads the GPI input to its end, or stops at the first fatal error (run.failure).
  static End run(BackfillRun& run);
};

}  // namespace kit
