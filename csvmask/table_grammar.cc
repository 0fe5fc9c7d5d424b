#include "csvmask/table_grammar.h"

#include "common/kit_format.h"

namespace kit {

namespace {
void put(TableGrammar::Step& s, uint8_t b) { s.out[s.count++] = b; }
}  // namespace

TableGrammar::Step TableGrammar::feed(uint8_t c, int64_t offset) {
  Step s;
  if (error_) return s;
  if (crPending_) {  // inside quotes, CR LF is one line break
    crPending_ = false;
    if (c == '\n') return s;
  }
  if (backslash_) {
    backslash_ = false;
    if (format::meantForEscape(c) && !(quoted_ && c == '"')) {
      put(s, format::escapeAfterBackslash(c));
      fieldStart_ = false;
      return s;
    }
    // The backslash escapes nothing (or, inside quotes, stands before a quote): it stays,
    // and this byte is read as if it had not come.
    put(s, '\\');
    if (!(quoted_ && c == '"')) s.oddEscapeAt = offset - 1;
  }
  if (quotePending_) {
    quotePending_ = false;
    if (c == '"') {  // two double quotes: one, as text
      put(s, format::kEscapedQuote);
      return s;
    }
    // The quote before closed the field: a comma or a line end must follow.
    if (c != ',' && !format::isLineEnd(c)) {
      error_ = 9;
      errorOffset_ = closingAt_;
      s.count = 0;
      return s;
    }
    quoted_ = false;
    if (commaAfterBreak_) s.commaAfterBreakFrom = openedAt_;
  }
  if (quoted_) {
    switch (c) {
      case '"':
        quotePending_ = true;
        closingAt_ = offset;
        break;
      case '\\':
        backslash_ = true;
        break;
      case ',':
        put(s, format::kEscapedComma);
        commaAfterBreak_ = commaAfterBreak_ || breakInField_;
        break;
      case '\r':
        crPending_ = true;
        [[fallthrough]];
      case '\n':
        put(s, format::kEscapedLineBreak);
        breakInField_ = true;
        break;
      default:
        put(s, c);
    }
    return s;
  }
  // Outside quotes.
  const bool quoteBefore = quoteJustWritten_;
  quoteJustWritten_ = false;
  if (c == '"' && fieldStart_) {
    quoted_ = true;
    fieldStart_ = false;
    openedAt_ = offset;
    breakInField_ = commaAfterBreak_ = false;
    s.opensQuote = true;
    return s;
  }
  fieldStart_ = c == ',' || format::isLineEnd(c);
  if (fieldStart_) {
    s.separator = c == ',';
    s.lineEnd = !s.separator;
    s.endsWithQuote = quoteBefore;
    put(s, c);
  } else if (c == '\\') {
    backslash_ = true;
  } else if (c == '"') {
    put(s, format::kEscapedQuote);
    quoteJustWritten_ = true;
  } else {
    put(s, c);
  }
  return s;
}

TableGrammar::Step TableGrammar::finish(int64_t offset) {
  Step s;
  if (error_) return s;
  if (backslash_) {  // a backslash at the very end escapes nothing
    backslash_ = false;
    put(s, '\\');
    s.oddEscapeAt = offset - 1;
  }
  if (quotePending_) {  // the last byte closed a quoted field
    quotePending_ = false;
    quoted_ = false;
    if (commaAfterBreak_) s.commaAfterBreakFrom = openedAt_;
  }
  if (quoted_) {
    error_ = 8;
    errorOffset_ = openedAt_;
    s.count = 0;
    return s;
  }
  s.endsWithQuote = quoteJustWritten_;
  return s;
}

}  // namespace kit
