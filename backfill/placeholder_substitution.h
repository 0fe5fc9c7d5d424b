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

enum class TableKind { kDigits, kLetters };

struct Substitution {
  enum Outcome {
    kUnchanged,     // nothing written; the GPI input is still at the first byte of the text
    kReplaced,      // the text is written, a counter raised; the GPI input is past the text
    kEndOfInput,    // the input ended within the code's six bytes: the scan ends
    kLineNotFound,  // the table has no line for the code (or could not be read)
    kFaultyLine,    // the line ended before the text was filled (or could not be read)
    kWriteFailed,   // a write to the patched GPI failed
  };
  Outcome outcome = kUnchanged;
  TableKind table = TableKind::kDigits;  // the table read, for kReplaced and the failures
};

// Called with the GPI input at the first byte of a record's text, after the marker and both
// length bytes have been written to `patched`.
Substitution substitutePlaceholder(ByteReader& gpi, int32_t textLength, TextTables& tables,
                                   ByteWriter& patched, RunCounters& counters);

}  // namespace kit
