/*
 * Runs the escape pass over small tables held in strings and checks both what it writes and what
 * it reports. A helper feeds the input in, returns the result struct and stores the escaped copy
 * in the caller's string. The first two tests compare that copy byte for byte; the last compares
 * error code, offsets and notes instead.
 */
#include "csvmask/escape_pass.h"

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace kit {
namespace {

// The lambda assigns to the captured result, so the struct comes out by reference while the
// stage's return value carries the bytes written.
EscapeResult escape(const std::string& in, std::string* out) {
  EscapeResult result;
  *out = testing::throughStage(in, [&](ByteReader& r, ByteWriter& w) { result = escapeSource(r, w); });
  return result;
}

// Escapes pair up from the left: of three backslashes and an n, the first two give one backslash
// and the third joins the n to give 0x11. The pass works on bytes, not characters, so a 0x5C that
// is the second byte of a Shift-JIS character still acts as a backslash.
TEST(EscapePass, MapsEscapesToEscapeBytes) {
  struct Case {
    const char* name;
    // A hex escape in a literal takes in all hex digits that follow, so a literal is split where a
    // letter such as b comes next. Input with a zero byte inside needs an explicit length, or the
    // string would end there.
    std::string in, want;
  } cases[] = {
      {"empty", "", ""},
      {"escaped comma", "a\\,b",
       "a\x12"
       "b"},
      {"escaped n", "a\\nb",
       "a\x11"
       "b"},
      // A backslash that escapes nothing stays, and the byte after it is read afresh.
      {"upper-case N: the backslash stays", "a\\Nb", "a\\Nb"},
      {"a yen amount", "\\1200", "\\1200"},
      {"a Windows path", "C:\\Users\\akiba", "C:\\Users\\akiba"},
      {"a kept backslash before an escape", "\\x\\,", "\\x\x12"},
      {"a kept backslash before a quote", "x\\a\"", "x\\a\x13"},
      {"escaped backslash does not escape n", "\\\\n", "\\n"},
      {"three backslashes and n", "\\\\\\n", "\\\x11"},
      {"an escaped quote is 0x13, never a raw quote", "ab\\\"c", "ab\x13" "c"},
      {"a quote inside a field is 0x13", "a,b\"c", "a,b\x13" "c"},
      {"backslash before CR LF stays", "a\\\r\nb\\\n", "a\\\r\nb\\\n"},
      {"backslash at the very end stays", "ab\\", "ab\\"},
      {"Shift-JIS second byte 0x5C escapes the comma", "\x83\x5C,", "\x83\x12"},
      {"doubled 0x5C keeps the character", "\x83\x5C\x5C,", "\x83\x5C,"},
      {"escape bytes already present pass through", "\x11\x12\x13", "\x11\x12\x13"},
      {"other bytes pass through", std::string("\r\n\r\x00\x1A\xFF\n", 8),
       std::string("\r\n\r\x00\x1A\xFF\n", 8)},
      {"byte-order mark alone", "\xEF\xBB\xBF", ""},
      {"byte-order mark before a quoted field",
       "\xEF\xBB\xBF"
       "\"a\",b\r\n",
       "a,b\r\n"},
      {"second byte-order mark is text",
       "\xEF\xBB\xBF\xEF\xBB\xBF"
       "a",
       "\xEF\xBB\xBF"
       "a"},
      {"byte-order mark not at the start is text", "a\xEF\xBB\xBF", "a\xEF\xBB\xBF"},
      {"first two bytes of a mark are text",
       "\xEF\xBB"
       "a",
       "\xEF\xBB"
       "a"},
      {"first byte of a mark, then a backslash", "\xEF\\,", "\xEF\x12"},
  };
  // EXPECT lets the loop go on after a failure, and the name tells which row failed.
  for (const Case& c : cases) {
    std::string out;
    EXPECT_TRUE(escape(c.in, &out).ok()) << c.name;
    EXPECT_EQ(out, c.want) << c.name;
  }
}

// Cells as spreadsheets write them: a field that begins with a double quote is quoted.
TEST(EscapePass, ReadsQuotedFieldsAsSpreadsheetsWriteThem) {
  struct Case {
    const char* name;
    // The enclosing quotes vanish and a doubled quote becomes one 0x13, so """a""b" gives 0x13 a
    // 0x13 b. Inside quotes a CR LF becomes a single 0x11, while the CR LF that ends the record
    // passes unchanged.
    std::string in, want;
  } cases[] = {
      {"a quoted field", "a,\"xy\",b", "a,xy,b"},
      {"the first field quoted", "\"k\",v\r\n", "k,v\r\n"},
      {"a comma inside", "1,2,\"\xE9\x9B\xB7\xE9\x96\x80, \xE4\xBB\xB2\"\r\n",
       "1,2,\xE9\x9B\xB7\xE9\x96\x80\x12 \xE4\xBB\xB2\r\n"},
      {"doubled quotes", "1,2,\"\"\"a\"\"b\"\r\n", "1,2,\x13" "a\x13" "b\r\n"},
      {"an empty quoted field", "1,2,\"\",x\r\n", "1,2,,x\r\n"},
      {"Alt+Enter: LF, CR LF and CR are one line break each", "1,2,\"a\nb\r\nc\rd\"\r\n",
       "1,2,a\x11" "b\x11" "c\x11" "d\r\n"},
      {"escapes keep their meaning inside", "1,2,\"a\\,b\\nc\\\\d\"\r\n",
       "1,2,a\x12" "b\x11" "c\\d\r\n"},
      {"a backslash before a quote inside is a backslash", "1,2,\"C:\\\",x\r\n", "1,2,C:\\,x\r\n"},
      {"a backslash before a doubled quote", "1,2,\"a\\\"\"b\"\r\n", "1,2,a\\\x13" "b\r\n"},
      {"a quote that begins no field is text", "1,2,a\"b\"\r\n", "1,2,a\x13" "b\x13\r\n"},
      {"an escaped quote begins no quoted field", "1,2,\\\"a\\\"\r\n", "1,2,\x13" "a\x13\r\n"},
      {"closed at the end of the table", "1,2,\"a\"", "1,2,a"},
      {"a quote after an escaped comma begins no field", "1,\\,\"a\"", "1,\x12\x13" "a\x13"},
      {"a quote after a kept backslash before a line end begins a field", "1,2\\\n\"a\",b",
       "1,2\\\na,b"},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_TRUE(escape(c.in, &out).ok()) << c.name;
    EXPECT_EQ(out, c.want) << c.name;
  }
}

// What the escape pass finds for the driver: format errors 8 and 9 at their quote, the first
// backslash that escapes nothing, fields that end with a quote, and quoted fields with a comma
// after a line break.
TEST(EscapePass, FindsErrorsAndNotes) {
  struct Case {
    const char* name;
    std::string in;
    int error;
    // Offsets count source bytes from 0; -1 means none. Error 8 points to the opening quote (9:
    // five bytes of first line, then four of "1,2,"), error 9 to the closing one (8). Of the odd
    // escapes at 5 and 7, the first is kept.
    int64_t errorOffset, oddEscape;
    // The first flag needs a raw source quote at the end of an unquoted field, so the doubled,
    // escaped and 0x13 rows stay false. The second depends on order: the comma must follow the
    // break.
    bool endsWithQuote, commaAfterBreak;
  } cases[] = {
      {"plain", "a,b,c\r\n", 0, -1, -1, false, false},
      {"a quote left open", "a,b\r\n1,2,\"abc\r\n3,4\r\n", 8, 9, -1, false, false},
      {"text after a closing quote", "a,b,\"abc\"x,y\r\n", 9, 8, -1, false, false},
      {"a blank after a closing quote", "a,b,\"abc\" ,y\r\n", 9, 8, -1, false, false},
      {"an odd escape", "a,b,x\\y\\z\r\n", 0, -1, 5, false, false},
      {"a field that ends with a quote", "a,b,abc\",d\r\n", 0, -1, -1, true, false},
      {"a field that ends with a quote at the end", "a,b,abc\"", 0, -1, -1, true, false},
      {"a doubled quote at a quoted field's end is no note", "a,b,\"abc\"\"\"\r\n", 0, -1, -1,
       false, false},
      {"an escaped quote at a field's end is no note", "a,b,abc\\\"\r\n", 0, -1, -1, false, false},
      {"a raw 0x13 is no quote", "a,b,abc\x13\r\n", 0, -1, -1, false, false},
      {"a comma after a line break in quotes", "a,b,\"x\ny, z\"\r\n", 0, -1, -1, false, true},
      {"a comma before the line break is none", "a,b,\"x, y\nz\"\r\n", 0, -1, -1, false, false},
  };
  for (const Case& c : cases) {
    std::string out;
    const EscapeResult r = escape(c.in, &out);
    EXPECT_EQ(r.errorCode, c.error) << c.name;
    EXPECT_EQ(r.errorOffset, c.errorOffset) << c.name;
    EXPECT_EQ(r.firstOddEscape, c.oddEscape) << c.name;
    EXPECT_EQ(r.fieldEndsWithQuote, c.endsWithQuote) << c.name;
    EXPECT_EQ(r.commaAfterBreak, c.commaAfterBreak) << c.name;
  }
}

}  // namespace
}  // namespace kit
