// Puts a real text back in place of a text record that begins with a placeholder code.
//
// A code is six bytes at the start of the record's text: six of "0" to "9" (a digit code,
// filled from the digit table) or six of "a" to "j" (a letter code, from the letter table;
// "a" is 0). Read as a decimal number, the code is the record number N >= 1; line N-1 of
// the table holds the text. Its first text-length bytes are copied over the record's text,
// with the escape bytes decoded: 0x11 -> LF, 0x12 -> ",", 0x13 -> double quote.
#pragma once

#include <cstdint>

#include "backfill/backfill_run.h"

namespace kit {

uint8_t decodeEscapeByte(uint8_t b);

enum class Substitution {
  kUnchanged,   // nothing written; the GPI input is back at the first byte of the text
  kReplaced,    // the text is written; the GPI input is just past the text
  kEndOfInput,  // the input ended within the code's six bytes: the scan ends
  kFatal,       // run.failure says what went wrong
};

// Called with the GPI input at the first byte of a record's text, after the marker and both
// length bytes have been written to the patched GPI.
Substitution substitutePlaceholder(BackfillRun& run, int32_t textLength);

}  // namespace kit
