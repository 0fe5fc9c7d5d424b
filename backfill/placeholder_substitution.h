// Puts a real text back in place of a text record that begins with a placeholder code.
//
// A code is six bytes at the start of the record's text (common/kit_format.h): six digits, a
// digit code filled from the digit table, or six of "a" to "j", a letter code filled from the
// letter table. It names record N >= 1, whose text is line N-1 of the table. The line's first
// text-length bytes are copied over the record's text, with the escape bytes decoded (0x11 to
// LF, 0x12 to ",", 0x13 to a double quote), a run at a time.
#pragma once

#include <cstdint>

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
};

// Where a scan of the GPI input stands after a step: going on, or stopped and why. The
// scanner and the substitution give the same type.
struct ScanResult {
  enum End {
    kGoOn,                  // the step is done: the scan goes on (a step's result only)
    kEndOfInput,            // the GPI input was read to its end (or a read of it failed)
    kCategoryNameTooShort,  // the category file ended its first line first (or failed)
    kLineNotFound,          // a code names a line that `table` does not have (or a read failed)
    kFaultyLine,            // a line of `table` ended before its text was filled (or failed)
    kWriteFailed,           // a write to the patched GPI failed
  };
  End end = kGoOn;
  format::CodeKind table = format::CodeKind::kNone;  // the table read, when one was
};

// Called with the GPI input at the first byte of a record's text, after the marker and both
// length bytes have been written to `patched`. A text that begins with no code is left to
// the copy: nothing is written and the GPI input stays at its first byte. A text that is
// replaced is written whole, a counter is raised, and the GPI input is past the text. The
// scan ends (kEndOfInput) when the input ends within the code's six bytes.
ScanResult substitutePlaceholder(ByteReader& gpi, int32_t textLength, TextTables& tables,
                                 ByteWriter& patched, RunCounters& counters);

}  // namespace kit
