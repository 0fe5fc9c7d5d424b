/*
 * Runs escapeSource over short hand-written tables and compares both what it writes and what it
 * reports. Each test is a table of named cases and a loop that sends every case through the helper
 * escape, which gives the written bytes by pointer and the EscapeResult by return value. The first
 * three tests fix the output bytes: plain escapes, then quoted fields, then quoted words that turn
 * out to be text. The last one fixes the result's fields instead and leaves the output unchecked.
 * No case depends on another, so a new one can stand anywhere in its table.
 */
#include "csvmask/escape_pass.h"

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace kit {
namespace {

// throughStage hands back the written bytes, so the lambda stores the pass's result through a
// captured reference. The assignment replaces the old contents of `out`, which lets a caller use
// one string for several runs.
EscapeResult escape(const std::string& in, std::string* out) {
  EscapeResult result;
  *out = testing::throughStage(in, [&](ByteReader& r, ByteWriter& w) { result = escapeSource(r, w); });
  return result;
}

// Backslashes pair from the left: two and an n give a backslash and a plain n, while three and an
// n give a backslash and then 0x11. The pass works on bytes, not characters, so the 0x5C that ends
// a Shift-JIS character acts as a backslash too, and 83 5C 2C comes out as 83 12.
TEST(EscapePass, MapsEscapesToEscapeBytes) {
  struct Case {
    const char* name;
    // A hex escape in a C++ literal takes in every hex digit after it, so "\x12b" would be one
    // escape; the literals are split to end it. Input that holds a zero byte needs the constructor
    // with a length (8 here), since a bare literal would stop at the zero.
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
  for (const Case& c : cases) {
    std::string out;
    // This call also fills `out`, so it has to come before the comparison. EXPECT, unlike ASSERT,
    // lets the remaining cases run after a failure, and the case's name tells which one it was.
    EXPECT_TRUE(escape(c.in, &out).ok()) << c.name;
    EXPECT_EQ(out, c.want) << c.name;
  }
}

// Cells as spreadsheets write them: a field that begins with a double quote is quoted.
TEST(EscapePass, ReadsQuotedFieldsAsSpreadsheetsWriteThem) {
  // The quotes around a field vanish, and a doubled one inside becomes a single 0x13: """a""b"
  // gives 13 a 13 b. Inside quotes a backslash before a quote does not escape it, so "C:\" closes
  // there and keeps its backslash; outside quotes the same two bytes become 0x13.
  struct Case {
    const char* name;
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

// A field that begins with quoted words and goes on after them is text, as typed; quotes that
// hold a comma, a doubled quote or a line end are not such words.
TEST(EscapePass, ReadsAQuotedPhraseAtAFieldsStartAsText) {
  // Here the opening and closing quotes both survive as 0x13, because the byte after the closing
  // one is neither a comma nor a line end: "ab" cd gives 13 ab 13 cd. A field that starts with """
  // goes the other way and is read as quoted.
  struct Case {
    const char* name;
    std::string in, want;
  } cases[] = {
      {"a phrase, then text", "1,2,\"\xE8\x81\x96\xE5\x9C\xB0\"\xE3\x81\xA8\r\n",
       "1,2,\x13\xE8\x81\x96\xE5\x9C\xB0\x13\xE3\x81\xA8\r\n"},
      {"a phrase, then a blank", "1,2,\"ab\" cd,x\r\n", "1,2,\x13" "ab\x13 cd,x\r\n"},
      {"a phrase in the first field", "\"k\"1,v\r\n", "\x13k\x13" "1,v\r\n"},
      {"a phrase whose text has more quotes", "1,2,\"a\"b\"c\r\n", "1,2,\x13" "a\x13" "b\x13" "c\r\n"},
      {"escapes in a phrase are escapes", "1,2,\"a\\nb\"c\\,d\r\n",
       "1,2,\x13" "a\x11" "b\x13" "c\x12" "d\r\n"},
      {"a backslash before a phrase's closing quote", "1,2,\"a\\\"b\r\n",
       "1,2,\x13" "a\x13" "b\r\n"},
      {"a doubled quote first is quoted", "1,2,\"\"\"x\",y\r\n", "1,2,\x13" "x,y\r\n"},
      {"an empty phrase", "1,2,\"\"x,y\r\n", "1,2,\x13\x13" "x,y\r\n"},
      {"a phrase at the end of the table", "1,2,\"a\"b", "1,2,\x13" "a\x13" "b"},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_TRUE(escape(c.in, &out).ok()) << c.name;
    EXPECT_EQ(out, c.want) << c.name;
  }
  // The words and what follows them lie past the reader's block, and past a whole block.
  for (size_t gap : {size_t{65530}, size_t{70000}, size_t{200000}}) {
    // With a gap of 65530 the opening quote is at offset 4 and the closing one at 65535, so the
    // byte that decides between phrase and quoted field is at 65536.
    const std::string words(gap, 'w');
    std::string out;
    EXPECT_TRUE(escape("1,2,\"" + words + "\"x\r\n", &out).ok()) << gap;
    EXPECT_EQ(out, "1,2,\x13" + words + "\x13x\r\n") << gap;
    // The same words with a comma after the closing quote: the quotes must now vanish, so the
    // answer hangs on that one distant byte and not on the length.
    EXPECT_TRUE(escape("1,2,\"" + words + "\",x\r\n", &out).ok()) << gap;
    EXPECT_EQ(out, "1,2," + words + ",x\r\n") << gap;
  }
}

// What the escape pass finds for the driver: format errors 8 and 9 at their quote, the first
// backslash that escapes nothing, fields that end with a quote, escapes where a path's
// backslash stands, and quoted fields that may have swallowed a record.
TEST(EscapePass, FindsErrorsAndNotes) {
  // Offsets count source bytes from 0, and -1 means none. Error 8 names the opening quote and
  // error 9 the closing one: in a,b,"a,c"x,y the quotes are at 4 and 8, and 8 is expected. Once a
  // line end stands inside the quotes, text after the closing quote gives error 8 at the opening
  // quote instead.
  struct Case {
    const char* name;
    std::string in;
    int error;
    int64_t errorOffset, oddEscape;
    bool endsWithQuote, pathEscape, swallowed;
  } cases[] = {
      {"plain", "a,b,c\r\n", 0, -1, -1, false, false, false},
      {"a quote left open", "a,b\r\n1,2,\"abc\r\n3,4\r\n", 8, 9, -1, false, false, false},
      {"a comma inside, then text", "a,b,\"a,c\"x,y\r\n", 9, 8, -1, false, false, false},
      {"a doubled quote inside, then text", "a,b,\"a\"\"c\"x\r\n", 9, 9, -1, false, false,
       false},
      {"a line end inside, then text: a quote left open", "a,b\r\n1,\"x\n2,\"y\r\n", 8, 7, -1,
       false, false, false},
      {"a line end and a comma inside, then text", "a,b,\"x,\ny\"z\r\n", 8, 4, -1, false,
       false, false},
      {"an odd escape", "a,b,x\\y\\z\r\n", 0, -1, 5, false, false, false},
      {"a field that ends with a quote", "a,b,abc\",d\r\n", 0, -1, -1, true, false, false},
      {"a field that ends with a quote at the end", "a,b,abc\"", 0, -1, -1, true, false, false},
      {"a phrase gets no quote note", "a,b,\"ab\"c\r\n", 0, -1, -1, false, false, false},
      {"a doubled quote at a quoted field's end is no note", "a,b,\"abc\"\"\"\r\n", 0, -1, -1,
       false, false, false},
      {"an escaped quote at a field's end is no note", "a,b,abc\\\"\r\n", 0, -1, -1, false,
       false, false},
      {"a raw 0x13 is no quote", "a,b,abc\x13\r\n", 0, -1, -1, false, false, false},
      {"an escape at a field's start", "a,b,\\\\nas01\r\n", 0, -1, -1, false, true, false},
      {"an escape after a drive letter", "a,b,x D:\\nakamura.jpg\r\n", 0, -1, -1, false, true,
       false},
      {"an escape at a quoted field's start", "a,b,\"\\\\x\"\r\n", 0, -1, -1, false, true, false},
      {"an escape inside a text", "a,b,ab\\ncd\r\n", 0, -1, -1, false, false, false},
      {"two numbers after a line break in quotes", "a,b,\"x\n139.7,35.6,y\"\r\n", 0, -1, -1,
       false, false, true},
      {"signed whole numbers after CR LF", "a,b,\"x\r\n-1,+2,\"\r\n", 0, -1, -1, false, false,
       true},
      {"one number is none", "a,b,\"x\n139.7,y\"\r\n", 0, -1, -1, false, false, false},
      {"a number that ends in a point is none", "a,b,\"x\n139.,35,\"\r\n", 0, -1, -1, false,
       false, false},
      {"numbers not at the line's start are none", "a,b,\"x\n 1,2,\"\r\n", 0, -1, -1, false,
       false, false},
      {"a comma after a line break is no note", "a,b,\"x\ny, z\"\r\n", 0, -1, -1, false, false,
       false},
  };
  for (const Case& c : cases) {
    std::string out;
    const EscapeResult r = escape(c.in, &out);
    EXPECT_EQ(r.errorCode, c.error) << c.name;
    EXPECT_EQ(r.errorOffset, c.errorOffset) << c.name;
    // Only the first is kept: x\y\z as the third field has backslashes at 5 and 7, and 5 is
    // expected.
    EXPECT_EQ(r.firstOddEscape, c.oddEscape) << c.name;
    // The output cannot show this, since abc" and abc\" both end in 0x13 there; only the first
    // sets the flag.
    EXPECT_EQ(r.fieldEndsWithQuote, c.endsWithQuote) << c.name;
    // The position decides, not the escape: \n after D: counts, and the same \n between ab and cd
    // does not.
    EXPECT_EQ(r.pathEscape, c.pathEscape) << c.name;
    // Both numbers must follow the break at once, each with its comma: 139.7,35.6,y counts, but
    // 139.7,y or a blank before the first number does not.
    EXPECT_EQ(r.swallowedRecord, c.swallowed) << c.name;
  }
}

}  // namespace
}  // namespace kit
