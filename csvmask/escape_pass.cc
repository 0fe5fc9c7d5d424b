#include "csvmask/escape_pass.h"

namespace kit {

namespace {
const uint8_t kByteOrderMark[] = {0xEF, 0xBB, 0xBF};
}

void EscapePass::run(ByteReader& source, ByteWriter& escaped) {
  // A byte-order mark at the very start belongs to no record. The bytes of a partial one are
  // text, and none of them is special, so they are copied as they are.
  int c = source.get();
  size_t matched = 0;
  while (matched < sizeof kByteOrderMark && c == kByteOrderMark[matched]) {
    ++matched;
    c = source.get();
  }
  if (matched < sizeof kByteOrderMark) {
    for (size_t i = 0; i < matched; ++i) escaped.put(kByteOrderMark[i]);
  }

  bool backslash = false;
  for (; c != ByteReader::kEnd; c = source.get()) {
    if (backslash) {
      backslash = false;
      if (c == ',') {
        escaped.put(kEscapedComma);
      } else if (c == 'n') {
        escaped.put(kEscapedLineBreak);
      } else {
        escaped.put(static_cast<uint8_t>(c));
      }
    } else if (c == '"') {
      escaped.put(kEscapedQuote);
    } else if (c == '\\') {
      backslash = true;
    } else {
      escaped.put(static_cast<uint8_t>(c));
    }
  }
}

}  // namespace kit
