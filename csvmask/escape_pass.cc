#include "csvmask/escape_pass.h"

#include "common/byte_runs.h"
#include "common/kit_format.h"

namespace kit {

namespace {
const ByteSet kSpecial = {'\\', '"'};
}  // namespace

EscapeResult escapeSource(ByteReader& source, ByteWriter& escaped) {
  EscapeResult result;
  // A byte-order mark at the very start belongs to no record. The bytes of a partial one are
  // text, and none of them is special, so the loop below copies them as they are.
  format::skipByteOrderMark(source);

  bool backslash = false;  // the last byte was a backslash that escapes the next one
  for (ByteSpan v = source.view(); !v.empty() && !escaped.failed(); v = source.view()) {
    const uint8_t* p = v.data;
    const uint8_t* const end = p + v.size;
    while (p < end) {
      if (backslash) {
        backslash = false;
        if (format::meantForEscape(*p)) {
          escaped.put(format::escapeAfterBackslash(*p++));
          continue;
        }
        // A backslash that escapes nothing stays; the byte after it is read afresh.
        if (result.firstOddEscape < 0) result.firstOddEscape = source.position() + (p - v.data) - 1;
        escaped.put('\\');
        continue;
      }
      size_t run = kSpecial.find(p, static_cast<size_t>(end - p));
      escaped.write(p, run);
      p += run;
      if (p == end) break;
      if (*p++ == '"') {
        escaped.put(format::kEscapedQuote);
      } else {
        backslash = true;
      }
    }
    source.skip(static_cast<int64_t>(v.size));
  }
  // A backslash as the very last byte has escaped nothing: it stays.
  if (backslash) {
    if (result.firstOddEscape < 0) result.firstOddEscape = source.position() - 1;
    escaped.put('\\');
  }
  return result;
}

}  // namespace kit
