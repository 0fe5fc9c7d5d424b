#include "csvmask/escape_pass.h"

#include "common/byte_runs.h"
#include "common/kit_format.h"

namespace kit {

namespace {
const uint8_t kByteOrderMark[] = {0xEF, 0xBB, 0xBF};
const ByteSet kSpecial = {'\\', '"'};
}  // namespace

void escapeSource(ByteReader& source, ByteWriter& escaped) {
  // A byte-order mark at the very start belongs to no record. The bytes of a partial one are
  // text, and none of them is special, so they are copied as they are.
  size_t matched = 0;
  while (matched < sizeof kByteOrderMark && source.peek() == kByteOrderMark[matched]) {
    source.get();
    ++matched;
  }
  if (matched < sizeof kByteOrderMark) escaped.write(kByteOrderMark, matched);

  bool backslash = false;  // the last byte was a backslash that escapes the next one
  for (ByteSpan v = source.view(); !v.empty() && !escaped.failed(); v = source.view()) {
    const uint8_t* p = v.data;
    const uint8_t* const end = p + v.size;
    while (p < end) {
      if (backslash) {
        escaped.put(format::escapeAfterBackslash(*p++));
        backslash = false;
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
  // A backslash as the very last byte has escaped nothing and is dropped.
}

}  // namespace kit
