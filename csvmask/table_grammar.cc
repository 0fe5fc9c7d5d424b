#include "csvmask/table_grammar.h"

#include "common/byte_runs.h"
#include "common/kit_format.h"

namespace kit {

namespace {
void put(TableGrammar::Step& s, uint8_t b) { s.out[s.count++] = b; }
constexpr bool isAsciiLetter(uint8_t b) { return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'); }
constexpr bool isDigit(uint8_t b) { return b >= '0' && b <= '9'; }
constexpr bool isFieldEnd(int b) { return b == ',' || format::isLineEnd(b); }
// What ends the bytes that may lie between a phrase's quotes.
const ByteSet kPhraseEnds = {',', '\r', '\n', '"'};
}  // namespace

TableGrammar::QuoteStart TableGrammar::quoteStartFrom(const uint8_t* p, size_t n, bool atEnd) {
  const size_t i = kPhraseEnds.find(p, n);
  if (i == n) return atEnd ? QuoteStart::kQuoted : QuoteStart::kUnknown;
  if (p[i] != '"') return QuoteStart::kQuoted;
  // The first quote: a closing one unless another follows it.
  if (i + 1 == n) return atEnd ? QuoteStart::kQuoted : QuoteStart::kUnknown;
  const uint8_t after = p[i + 1];
  return after == '"' || isFieldEnd(after) ? QuoteStart::kQuoted : QuoteStart::kPhrase;
}

bool opensPhrase(ByteReader& source) {
  using QuoteStart = TableGrammar::QuoteStart;
  ByteSpan v = source.view();
  QuoteStart start = TableGrammar::quoteStartFrom(v.data, v.size, v.empty());
  if (start == QuoteStart::kUnknown) {
    v = source.view(ByteReader::kBlock);
    start = TableGrammar::quoteStartFrom(v.data, v.size, v.size < ByteReader::kBlock);
  }
  if (start != QuoteStart::kUnknown) return start == QuoteStart::kPhrase;
  // A block without a comma, a line end or a quote: read on to the first, then go back.
  const int64_t back = source.position();
  int c = source.get();
  while (c != ByteReader::kEnd && !isFieldEnd(c) && c != '"') c = source.get();
  bool phrase = false;
  if (c == '"') {
    const int after = source.get();
    phrase = after != ByteReader::kEnd && after != '"' && !isFieldEnd(after);
  }
  source.seek(back);
  return phrase;
}

void TableGrammar::ranPlain(const uint8_t* p, size_t n) {
  const uint8_t last = p[n - 1];
  fieldStart_ = isFieldEnd(last);
  if (fieldStart_) {
    textStart_ = true;
    back1_ = back2_ = 0;
    return;
  }
  back2_ = n >= 2 ? (isFieldEnd(p[n - 2]) ? 0 : p[n - 2]) : back1_;
  back1_ = last;
  textStart_ = false;
}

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
      if (c == 'n' || c == '\\') {
        s.escapeAt = offset - 1;
        s.pathStart = backslashPathStart_;
      }
      fieldStart_ = textStart_ = false;
      back2_ = back1_;
      back1_ = c;
      return s;
    }
    // The backslash escapes nothing (or, inside quotes, stands before a quote): it stays,
    // and this byte is read as if it had not come.
    put(s, '\\');
    if (!(quoted_ && c == '"')) s.oddEscapeAt = offset - 1;
    textStart_ = false;
    back2_ = back1_;
    back1_ = '\\';
  }
  if (quotePending_) {
    quotePending_ = false;
    if (c == '"') {  // two double quotes: one, as text
      put(s, format::kEscapedQuote);
      return s;
    }
    // The quote before closed the field: a comma or a line end must follow. When not, a
    // field whose text had a line end is most likely a quote left open further up.
    if (!isFieldEnd(c)) {
      error_ = breakInField_ ? 8 : 9;
      errorOffset_ = breakInField_ ? openedAt_ : closingAt_;
      s.count = 0;
      return s;
    }
    quoted_ = false;
  }
  if (quoted_) {
    watchSwallowed(c, s);
    switch (c) {
      case '"':
        quotePending_ = true;
        closingAt_ = offset;
        break;
      case '\\':
        backslash_ = true;
        backslashPathStart_ = textStart_ || (isAsciiLetter(back2_) && back1_ == ':');
        break;
      case ',':
        put(s, format::kEscapedComma);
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
    if (c != '\\' && c != '"') {
      textStart_ = false;
      back2_ = back1_;
      back1_ = c;
    }
    return s;
  }
  // Outside quotes.
  const bool quoteBefore = quoteJustWritten_;
  quoteJustWritten_ = false;
  if (c == '"' && fieldStart_ && !phraseNext_) {
    quoted_ = true;
    fieldStart_ = false;
    openedAt_ = offset;
    breakInField_ = swallowNoted_ = false;
    swallow_ = kNone;
    s.opensQuote = true;
    return s;
  }
  phraseNext_ = false;
  fieldStart_ = isFieldEnd(c);
  if (fieldStart_) {
    s.separator = c == ',';
    s.lineEnd = !s.separator;
    s.endsWithQuote = quoteBefore;
    put(s, c);
    textStart_ = true;
    back1_ = back2_ = 0;
    return s;
  }
  if (c == '\\') {
    backslash_ = true;
    backslashPathStart_ = textStart_ || (isAsciiLetter(back2_) && back1_ == ':');
    return s;
  }
  if (c == '"') {
    put(s, format::kEscapedQuote);
    quoteJustWritten_ = true;
  } else {
    put(s, c);
  }
  textStart_ = false;
  back2_ = back1_;
  back1_ = c;
  return s;
}

// Inside quotes: a line break, then at once `[-+]?[0-9]+(\.[0-9]+)?,` twice.
void TableGrammar::watchSwallowed(uint8_t c, Step& s) {
  if (format::isLineEnd(c)) {
    swallow_ = kNumberStart;
    swallowFirstDone_ = false;
    return;
  }
  const bool digit = isDigit(c);
  switch (swallow_) {
    case kNone:
      return;
    case kNumberStart:
      swallow_ = digit ? kInteger : (c == '-' || c == '+') ? kSign : kNone;
      return;
    case kSign:
      swallow_ = digit ? kInteger : kNone;
      return;
    case kInteger:
    case kFraction:
      if (c == ',') {
        if (!swallowFirstDone_) {
          swallowFirstDone_ = true;
          swallow_ = kNumberStart;
          return;
        }
        swallow_ = kNone;
        if (!swallowNoted_) s.swallowedFrom = openedAt_;
        swallowNoted_ = true;
        return;
      }
      swallow_ = digit ? swallow_ : (c == '.' && swallow_ == kInteger) ? kPoint : kNone;
      return;
    case kPoint:
      swallow_ = digit ? kFraction : kNone;
      return;
  }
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
