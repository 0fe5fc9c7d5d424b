// Escape pass: copies the source table into the escaped copy, turning the escapes that
// protect field text into single escape bytes (common/kit_format.h), so that the later passes
// can split records at bytes alone.
//
//   backslash ","   -> 0x12 (a comma inside a field)
//   backslash "n"   -> 0x11 (a line break inside a field)
//   backslash backslash -> a backslash; backslash double quote -> a double quote
//   backslash b     -> a backslash, and b read as if no backslash came before it (any other
//                      byte, CR and LF included; at the very end of the table, the backslash)
//   double quote    -> 0x13 (when no backslash escapes it)
//   any other byte  -> itself
//
// A UTF-8 byte-order mark (EF BB BF) as the first three bytes is dropped: it is part of no
// record. Anywhere else those bytes are text.
//
// Bytes, not characters: a 0x5C is a backslash wherever it stands, also as the second byte
// of a Shift-JIS character. Every byte sequence is valid input. The pass copies the runs
// between backslashes and double quotes whole, and stops early when a write fails.
#pragma once

#include "common/byte_io.h"

namespace kit {

struct EscapeResult {
  // The source table's offset of the first backslash that escapes nothing (one before a byte
  // other than ",", "n", a backslash or a double quote, a line end, or the end of the table),
  // which the pass keeps as a backslash; -1 when there is none.
  int64_t firstOddEscape = -1;
};

// The escape pass (EscapePass::run): reads `source` to its end and writes `escaped`. The
// caller checks both streams after.
EscapeResult escapeSource(ByteReader& source, ByteWriter& escaped);

}  // namespace kit
