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
  result.pathEscape = result.pathEscape || (step.escapeAt >= 0 && step.pathStart);
  result.swallowedRecord = result.swallowedRecord || step.swallowedFrom >= 0;
}
}  // namespace

EscapeResult escapeSource(ByteReader& source, ByteWriter& escaped) {
  EscapeResult result;
  // A byte-order mark at the very start belongs to no record. The bytes of a partial one are
  // text, and none of them is special, so the loop below copies them as they are.
  format::skipByteOrderMark(source);

  TableGrammar grammar;
  Utf8Check utf8;
  int64_t checkedTo = source.position();  // the UTF-8 check has had the bytes before this
  for (ByteSpan v = source.view(); !v.empty() && !escaped.failed(); v = source.view()) {
    const int64_t at = source.position();
    if (at + static_cast<int64_t>(v.size) > checkedTo) {
      const size_t seen = static_cast<size_t>(checkedTo - at);
      utf8.feed(v.data + seen, v.size - seen);
      checkedTo = at + static_cast<int64_t>(v.size);
    }
    const uint8_t* p = v.data;
    const uint8_t* const end = p + v.size;
    size_t taken = v.size;  // how much of the span the reader moves past
    while (p < end) {
      if (grammar.plainRunsCopy()) {
        // Outside quotes, everything up to the next backslash or double quote is itself.
        const size_t run = kSpecial.find(p, static_cast<size_t>(end - p));
        if (run > 0) {
          escaped.write(p, run);
          grammar.ranPlain(p, run);
          p += run;
          if (p == end) break;
        }
      }
      if (grammar.beginsField(*p)) {
        // What the quote opens is told by the bytes after it, which may lie past the span:
        // the reader moves past the quote and looks ahead, and the loop takes a new span.
        source.skip(p + 1 - v.data);
        if (opensPhrase(source)) grammar.quoteOpensPhrase();
        take(result, grammar.feed('"', source.position() - 1), escaped);
        taken = 0;  // the reader has moved past the quote already
        break;
      }
      take(result, grammar.feed(*p, at + (p - v.data)), escaped);
      ++p;
      if (grammar.error()) {
        result.errorCode = grammar.error();
        result.errorOffset = grammar.errorOffset();
        return result;
      }
    }
    source.skip(static_cast<int64_t>(taken));
  }
  take(result, grammar.finish(source.position()), escaped);
  result.errorCode = grammar.error();
  result.errorOffset = grammar.errorOffset();
  result.utf8 = utf8.end() && result.ok() && !escaped.failed();
  return result;
}

}  // namespace kit
