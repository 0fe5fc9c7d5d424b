// Escape pass: copies the source table into the escaped copy, turning the escapes and quotes
// that protect field text into single escape bytes (common/kit_format.h), so that the later
// passes can split records at bytes alone. The rules are TableGrammar's
// (csvmask/table_grammar.h).
//
// A UTF-8 byte-order mark (EF BB BF) as the first three bytes is dropped: it is part of no
// record. Anywhere else those bytes are text.
//
// The pass copies the runs between backslashes and double quotes outside quotes whole, reads
// quoted fields a byte at a time, looks ahead of a quote that begins a field to tell a phrase,
// and stops early when a write fails or at a format error. On
// the way it checks that the table is UTF-8, so that a UTF-8 table is read once.
#pragma once

#include <cstdint>

#include "common/byte_io.h"

namespace kit {

struct EscapeResult {
  int errorCode = 0;         // 0, or the format error 8 (a quote left open) or 9 (text after
                             // a closing quote that no phrase explains)
  int64_t errorOffset = -1;  // with an error: the source offset of its quote
  // The source offset of the first backslash that escapes nothing, which the pass keeps as a
  // backslash; -1 when there is none.
  int64_t firstOddEscape = -1;
  // Some field that was not quoted ends with a double quote of the source.
  bool fieldEndsWithQuote = false;
  // Some \n or \\ escape stands where a path's backslash would (TableGrammar::Step::pathStart).
  bool pathEscape = false;
  // Some quoted field holds a line break followed by two numbers and commas.
  bool swallowedRecord = false;
  // The pass read the whole table (after a byte-order mark), and it is well-formed UTF-8;
  // false after a format error, when the rest was not read.
  bool utf8 = false;
  bool ok() const { return errorCode == 0; }
};

// The escape pass (EscapePass::run): reads `source` to its end (or to a format error) and
// writes `escaped`. The caller checks both streams after.
EscapeResult escapeSource(ByteReader& source, ByteWriter& escaped);

}  // namespace kit
