#include "backfill/placeholder_substitution.h"

#include <algorithm>

#include "common/byte_runs.h"
#include "common/kit_format.h"

namespace kit {

namespace {

using format::kCodeLength;

// Where a copy of line text cannot simply go on: a line end, or an escape byte to decode.
const ByteSet kLineEndsAndEscapes = {'\r', '\n', format::kEscapedLineBreak, format::kEscapedComma,
                                     format::kEscapedQuote};

// Copies up to `length` bytes of the table's current line, with the escape bytes decoded:
// the runs between them are copied whole. Stops at the line end, which stays unread. Returns
// the count of bytes taken from the table.
int64_t copyLineText(ByteReader& table, ByteWriter& out, int64_t length) {
  int64_t copied = 0;
  while (copied < length && !out.failed()) {
    ByteSpan v = table.view();
    if (v.empty()) break;
    const size_t n =
        static_cast<size_t>(std::min<int64_t>(length - copied, static_cast<int64_t>(v.size)));
    size_t run = kLineEndsAndEscapes.find(v.data, n);
    out.write(v.data, run);
    if (run < n && !format::isLineEnd(v.data[run])) {
      out.put(format::decodeEscapeByte(v.data[run]));
      ++run;
    }
    table.skip(static_cast<int64_t>(run));
    copied += static_cast<int64_t>(run);
    if (run < n && format::isLineEnd(v.data[run])) break;  // the line has ended
  }
  return copied;
}

}  // namespace

ScanResult substitutePlaceholder(ByteReader& gpi, int32_t textLength, TextTables& tables,
                                 ByteWriter& patched, RunCounters& counters) {
  ScanResult result;
  if (textLength < kCodeLength) return result;

  // The code probe looks at six bytes without moving past them.
  uint8_t probe[kCodeLength];
  if (gpi.peek(probe, kCodeLength) < kCodeLength) {
    result.end = ScanResult::kEndOfInput;
    return result;
  }
  const format::PlaceholderCode code = format::parsePlaceholderCode(probe);
  if (code.kind == format::CodeKind::kNone) return result;

  const bool digits = code.kind == format::CodeKind::kDigits;
  result.table = code.kind;
  ByteReader& table = digits ? tables.digits : tables.letters;
  TableLookup& lookup = digits ? tables.digitLookup : tables.letterLookup;
  if (!lookup.find(code.number - 1)) {
    result.end = ScanResult::kLineNotFound;
    return result;
  }
  gpi.skip(textLength);
  int64_t copied = copyLineText(table, patched, textLength);
  if (patched.failed()) {
    result.end = ScanResult::kWriteFailed;
  } else if (copied < textLength) {
    result.end = ScanResult::kFaultyLine;
  } else {
    ++(digits ? counters.digitReplacements : counters.letterReplacements);
  }
  return result;
}

}  // namespace kit
