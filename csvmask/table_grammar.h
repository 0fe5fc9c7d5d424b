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
//   a double quote that begins a field opens a quoted field, and is dropped;
//   any other double quote -> 0x13
//   any other byte    -> itself
// Inside a quoted field (as spreadsheets write them):
//   two double quotes -> 0x13;   a comma -> 0x12;   CR LF, CR or LF -> one 0x11
//   backslash ",", "n", backslash -> as outside;  backslash double quote -> a backslash, the
//                        quote then read by these rules;  backslash b -> a backslash, then b
//   the first double quote not followed by another closes the field; what follows it must be
//   a comma, a line end or the end of the table (else format error 9, at that quote); a
//   quoted field still open at the end of the table is format error 8, at its opening quote.
//
// Bytes, not characters: a 0x5C is a backslash wherever it stands, also as the second byte of
// a Shift-JIS character.
#pragma once

#include <cstdint>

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
    // A quoted field that this byte ends holds a comma after a line break (a quote left open,
    // so that several lines became one field?): the offset of its opening quote; or -1.
    int64_t commaAfterBreakFrom = -1;
    // This byte is the double quote that opens a quoted field.
    bool opensQuote = false;
  };

  // Reads the byte at `offset` of the source table. After an error, reads nothing more.
  Step feed(uint8_t c, int64_t offset);
  // The end of the table, at `offset`.
  Step finish(int64_t offset);

  // Whether the grammar is outside quotes with nothing pending, so that a run of bytes other
  // than a backslash and a double quote gives itself, byte for byte.
  bool plainRunsCopy() const { return !quoted_ && !backslash_ && !quoteJustWritten_; }
  // Such a run, of bytes other than a backslash and a double quote, has been copied at once;
  // `last` is its last byte.
  void ranPlain(uint8_t last) { fieldStart_ = last == ',' || last == '\r' || last == '\n'; }

  // 0, or the format error 8 or 9 that stops the table, at the source offset errorOffset().
  int error() const { return error_; }
  int64_t errorOffset() const { return errorOffset_; }

 private:
  bool quoted_ = false;
  bool fieldStart_ = true;        // the next byte begins a field
  bool backslash_ = false;        // a backslash came before, which may escape this byte
  bool quotePending_ = false;     // inside quotes: a double quote came before
  bool crPending_ = false;        // inside quotes: a CR came before (its LF belongs to it)
  bool quoteJustWritten_ = false; // outside quotes: the last byte was a double quote of the source
  bool breakInField_ = false;     // inside quotes: the text has had a line break
  bool commaAfterBreak_ = false;  // ... and a comma after it
  int error_ = 0;
  int64_t errorOffset_ = -1;
  int64_t openedAt_ = -1;
  int64_t closingAt_ = -1;
};

}  // namespace kit
