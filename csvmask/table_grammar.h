// How csvmask reads the source table, a byte at a time: the one statement of its rules, which
// the escape pass follows (at once over plain runs, byte by byte elsewhere) and the line
// finder follows when it maps records and notes to an editor's lines.
//
// A field begins at the table's first byte (after a byte-order mark), or after a comma or a
// line end that is neither quoted nor escaped.
//
// Outside quotes:
//   backslash ","     -> 0x12 (a comma inside a field)
//   backslash "n"     -> 0x11 (a line break inside a field)
//   backslash backslash -> a backslash;  backslash double quote -> 0x13
//   backslash b       -> a backslash, and b read as if no backslash came before it (any other
//                        byte, a line end included; at the very end of the table, the backslash)
//   a double quote that begins a field opens a quoted field, and is dropped, unless it opens a
//   phrase (below);
//   any other double quote -> 0x13
//   any other byte    -> itself
// Inside a quoted field (as spreadsheets write them):
//   two double quotes -> 0x13;   a comma -> 0x12;   CR LF, CR or LF -> one 0x11
//   backslash ",", "n", backslash -> as outside;  backslash double quote -> a backslash, the
//                        quote then read by these rules;  backslash b -> a backslash, then b
//   the first double quote not followed by another closes the field; what follows it must be
//   a comma, a line end or the end of the table: else format error 8 at the opening quote when
//   the text held a line end (a quote left open further up), and format error 9 at the
//   closing quote when not; a quoted field still open at the end of the table is format
//   error 8, at its opening quote.
// A phrase: a field that begins with a double quote whose closing quote is followed by a byte
// other than a comma or a line end, with no comma, CR, LF or two double quotes in a row between
// the two quotes ("quoted" words, then text), is read by the rules outside quotes, its opening
// quote included, exactly as typed. Which one a quote opens is told by the bytes after it
// (opensPhrase), before it is fed.
//
// Bytes, not characters: a 0x5C is a backslash wherever it stands, also as the second byte of
// a Shift-JIS character.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/byte_io.h"

namespace kit {

class TableGrammar {
 public:
  // What one byte of the source table gave.
  struct Step {
    uint8_t out[2] = {0, 0};  // the bytes of the escaped copy, `count` of them
    int count = 0;
    // The byte is a comma or a line end that separates fields or ends a record (neither
    // quoted nor escaped).
    bool separator = false;
    bool lineEnd = false;
    // The field that this byte (or the end of the table) ends was not quoted and ends with a
    // double quote of the source: a quote as spreadsheets use them, half written.
    bool endsWithQuote = false;
    // The source offset of a backslash that escapes nothing, which this byte showed; or -1.
    int64_t oddEscapeAt = -1;
    // The source offset of a backslash that this byte made an escape of a line break or a
    // backslash (\n or \\); or -1. With `pathStart`, that backslash is the field's first
    // byte, or follows an ASCII letter and a colon ("D:\nakamura.jpg"), as in a path.
    int64_t escapeAt = -1;
    bool pathStart = false;
    // Inside a quoted field, this byte ends a line break and two decimal numbers, each followed
    // by a comma: the start of a record, swallowed by a quote left open? The offset of the
    // field's opening quote, once for each field; or -1.
    int64_t swallowedFrom = -1;
    // This byte is the double quote that opens a quoted field.
    bool opensQuote = false;
  };

  // Reads the byte at `offset` of the source table. After an error, reads nothing more.
  Step feed(uint8_t c, int64_t offset);
  // The end of the table, at `offset`.
  Step finish(int64_t offset);

  // Whether `c`, fed next, would be the double quote at the start of a field, which opens a
  // quoted field or a phrase; the caller then tells which (quoteOpensPhrase) before feeding it.
  bool beginsField(uint8_t c) const {
    return c == '"' && fieldStart_ && !quoted_ && !backslash_ && !error_;
  }
  // The quote that beginsField() named opens a phrase: it is fed as text.
  void quoteOpensPhrase() { phraseNext_ = true; }
  // Which a double quote at the start of a field opens, told from the bytes after it,
  // p[0..n): kPhrase, kQuoted, or kUnknown when they end too soon to tell (`atEnd`: no byte
  // follows them, and it is told).
  enum class QuoteStart { kQuoted, kPhrase, kUnknown };
  static QuoteStart quoteStartFrom(const uint8_t* p, size_t n, bool atEnd);

  // Whether the grammar is outside quotes with nothing pending, so that a run of bytes other
  // than a backslash and a double quote gives itself, byte for byte.
  bool plainRunsCopy() const { return !quoted_ && !backslash_ && !quoteJustWritten_; }
  // Such a run, of bytes other than a backslash and a double quote, has been copied at once;
  // `last` is its last byte.
  void ranPlain(const uint8_t* p, size_t n);

  // 0, or the format error 8 or 9 that stops the table, at the source offset errorOffset().
  int error() const { return error_; }
  int64_t errorOffset() const { return errorOffset_; }

 private:
  void watchSwallowed(uint8_t c, Step& s);

  bool quoted_ = false;
  bool fieldStart_ = true;         // the next byte begins a field
  bool backslash_ = false;         // a backslash came before, which may escape this byte
  bool quotePending_ = false;      // inside quotes: a double quote came before
  bool crPending_ = false;         // inside quotes: a CR came before (its LF belongs to it)
  bool quoteJustWritten_ = false;  // outside quotes: the last byte was a double quote of the source
  bool breakInField_ = false;      // inside quotes: the text has had a line break
  bool phraseNext_ = false;        // the next byte, a quote, opens a phrase
  // The field's text so far: whether no byte of it has come yet, and its last two bytes.
  bool textStart_ = true;
  uint8_t back1_ = 0, back2_ = 0;
  bool backslashPathStart_ = false;  // the pending backslash stands where a path's would
  // Inside quotes, after a line break: how much of two numbers and their commas has come.
  enum Swallow : uint8_t { kNone, kNumberStart, kSign, kInteger, kPoint, kFraction };
  Swallow swallow_ = kNone;
  bool swallowFirstDone_ = false;  // the first number and its comma have come
  bool swallowNoted_ = false;      // the field has been named once
  int error_ = 0;
  int64_t errorOffset_ = -1;
  int64_t openedAt_ = -1;
  int64_t closingAt_ = -1;
};

// Whether the double quote just read from `source`, at the start of a field, opens a phrase,
// told from the bytes after it without moving the reader: those held, a block's, or, past a
// block without a comma, a line end or a quote, a read ahead and a seek back.
bool opensPhrase(ByteReader& source);

}  // namespace kit
