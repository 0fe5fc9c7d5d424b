#include "csvmask/escape_pass.h"

#include "common/byte_runs.h"
#include "common/kit_format.h"
#include "common/utf8_check.h"
#include "csvmask/table_grammar.h"

namespace kit {

namespace {
const ByteSet kSpecial = {'\\', '"'};

void take(EscapeResult& result, const TableGrammar::Step& step, ByteWriter& escaped) {
  escaped.write(step.out, static_cast<size_t>(step.count));
  if (step.oddEscapeAt >= 0 && result.firstOddEscape < 0) result.firstOddEscape = step.oddEscapeAt;
  result.fieldEndsWithQuote = result.fieldEndsWithQuote || step.endsWithQuote;
  result.commaAfterBreak = result.commaAfterBreak || step.commaAfterBreakFrom >= 0;
}
}  // namespace

EscapeResult escapeSource(ByteReader& source, ByteWriter& escaped) {
  EscapeResult result;
  // A byte-order mark at the very start belongs to no record. The bytes of a partial one are
  // text, and none of them is special, so the loop below copies them as they are.
  format::skipByteOrderMark(source);

  TableGrammar grammar;
  Utf8Check utf8;
  for (ByteSpan v = source.view(); !v.empty() && !escaped.failed(); v = source.view()) {
    utf8.feed(v.data, v.size);
    const uint8_t* p = v.data;
    const uint8_t* const end = p + v.size;
    while (p < end) {
      if (grammar.plainRunsCopy()) {
        // Outside quotes, everything up to the next backslash or double quote is itself.
        const size_t run = kSpecial.find(p, static_cast<size_t>(end - p));
        if (run > 0) {
          escaped.write(p, run);
          grammar.ranPlain(p[run - 1]);
          p += run;
          if (p == end) break;
        }
      }
      take(result, grammar.feed(*p, source.position() + (p - v.data)), escaped);
      ++p;
      if (grammar.error()) {
        result.errorCode = grammar.error();
        result.errorOffset = grammar.errorOffset();
        return result;
      }
    }
    source.skip(static_cast<int64_t>(v.size));
  }
  take(result, grammar.finish(source.position()), escaped);
  result.errorCode = grammar.error();
  result.errorOffset = grammar.errorOffset();
  result.utf8 = utf8.end() && result.ok() && !escaped.failed();
  return result;
}

}  // namespace kit
