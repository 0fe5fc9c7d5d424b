#include "csvmask/escape_pass.h"

namespace kit {

void EscapePass::run(ByteReader& source, ByteWriter& escaped) {
  bool backslash = false;
  for (int c = source.get(); c != ByteReader::kEnd; c = source.get()) {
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
