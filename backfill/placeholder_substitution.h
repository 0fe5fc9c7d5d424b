// Puts a real text back in place of a text record that begins with a placeholder code.
//
// A code is six bytes at the start of the record's text (common/kit_format.h): six digits, a
// digit code filled from the digit table, or six of "a" to "j", a letter code filled from the
// letter table. It names record N >= 1, whose text is line N-1 of the table.
//
// The whole line is read, and the record's text of length L must match it before anything is
// written: for each position i from 6 to L-1, where the line holds a byte of 0x80 or above or a
// blank, the text must hold the letter of position i of the line's fingerprint; where the line
// holds an ASCII letter or digit, that same byte. A text that holds "A" at every position where
// letters are compared (at least one) and matches every compared letter and digit was made from an
// earlier version's masked CSV, whose fillers are all "A": it is replaced, and counted. Any other
// difference stops the scan.
//
// The line's first L bytes are then copied over the text, with the escape bytes decoded (0x11
// to LF, 0x12 to ",", 0x13 to a double quote). When the line is longer than L and the cut
// would split a UTF-8 character, the bytes of that character before the cut become blanks
// (cutUtf8Tail); the first such record is counted.
#pragma once

#include <cstdint>
#include <string>

#include "backfill/run_counters.h"
#include "backfill/table_lookup.h"
#include "common/byte_io.h"
#include "common/kit_format.h"

namespace kit {

// The two text tables, open for reading, each with its lookup.
struct TextTables {
  TextTables(ByteReader& digitTable, ByteReader& letterTable)
      : digits(digitTable),
        letters(letterTable),
        digitLookup(digitTable),
        letterLookup(letterTable) {}
  ByteReader& digits;
  ByteReader& letters;
  TableLookup digitLookup;
  TableLookup letterLookup;
  std::string line, text;  // the line and the GPI text of a record, reused
  // The codes of the records ahead whose index entries have been fetched and whose lines are
  // still to be (a ring, in the order of the GPI input), and where the look for codes stopped.
  struct CodeAhead {
    int64_t at;                 // the record's position in the GPI input
    const TableLookup* lookup;  // its table's lookup
    int64_t line;               // the line that its code names
  };
  static constexpr size_t kAhead = 256;
  CodeAhead ahead[kAhead];
  size_t aheadFirst = 0, aheadCount = 0;
  int64_t lookedTo = 0;
};

// When the first byte left out by a cut after `kept` bytes is a UTF-8 continuation byte (0x80
// to 0xBF), the bytes kept from the last of the last three that is 0xC0 or above, to the cut,
// become blanks, so that no character is cut in two. Nothing changes when none of the last three
// is 0xC0 or above.
void cutUtf8Tail(uint8_t* kept, size_t keptBytes, uint8_t firstLeftOut);

// Where a scan of the GPI input stands after a step: going on, or stopped and why. The
// scanner and the substitution give the same type.
struct ScanResult {
  enum End : uint8_t {
    kGoOn,                  // the step is done: the scan goes on (a step's result only)
    kEndOfInput,            // the GPI input was read to its end (or a read of it failed)
    kCategoryNameTooShort,  // the category file ended its first line first (or failed)
    kLineNotFound,          // a code names a line that `table` does not have (or a read failed)
    kFaultyLine,            // a line of `table` ended before its text was filled (or failed)
    kMismatch,              // the text does not match line `number` - 1 of `table`
    kWriteFailed,           // a write to the patched GPI failed
    kGpiCutShort,           // a text to be replaced runs past the end of the GPI input
  };
  End end = kGoOn;
  format::CodeKind table = format::CodeKind::kNone;  // the table read, when one was
  int32_t number = 0;                                // the code's record number, then
};

// Called with the GPI input at the first byte of a record's text, after the marker and both
// length bytes have been written to `patched`. A text that begins with no code is left to
// the copy: nothing is written and the GPI input stays at its first byte. A text that is
// replaced is written whole, a counter is raised, and the GPI input is past the text. A text
// with a code that runs past the end of the GPI input stops the scan (kGpiCutShort) before its
// line is looked for; so does one with fewer than six bytes left when those are all digits or
// all of "a" to "j" (none left included), since it may have been a code. Any other text that
// ends early is left to the copy.
ScanResult substitutePlaceholder(ByteReader& gpi, int32_t textLength, TextTables& tables,
                                 ByteWriter& patched, RunCounters& counters);

}  // namespace kit
