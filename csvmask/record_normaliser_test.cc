/*
 * Feeds small tables held in strings through normaliseRecords and compares what comes back with
 * literal expectations. Each test is a table of cases and a loop that calls the shared normalise
 * helper, which hands over both the written bytes and the NormaliserResult. Well-formed tables are
 * compared byte for byte, malformed ones by error code and line number, and the warning lists by
 * the record numbers they hold.
 */
#include "csvmask/record_normaliser.h"

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace kit {
namespace {

// Runs the stage over `in`, puts the written bytes in `*out` and returns the findings. The lambda
// captures `result` by reference because throughStage hands back only the output; each run of the
// stage overwrites it. The tableIsUtf8 argument keeps its default of false, without which nonUtf8
// would stay empty.
NormaliserResult normalise(const std::string& in, std::string* out) {
  NormaliserResult result;
  *out = testing::throughStage(
      in, [&](ByteReader& r, ByteWriter& w) { result = normaliseRecords(r, w); });
  return result;
}

const std::string S6 = "      ";  // six spaces: an empty field, completed

// Fill is counted in bytes, field by field: "xyz" has 3 and gets three spaces, a lone "d" gets
// five, and two double-byte characters make 4 and get two. A last line without a line end also
// gets CR LF, while the empty table returns before that and stays empty.
TEST(RecordNormaliser, CompletesRecordsToFourFields) {
  struct Case {
    const char* name;
    std::string in, want;
    // Closed records, not lines: the blank line after "a,b" adds nothing, and a last line without
    // a line end counts as one.
    int64_t records;
  } cases[] = {
      {"two fields", "a,b\r\n", "a,b," + S6 + "," + S6 + "\r\n", 1},
      {"short third, long fourth", "a,b,xyz,1234567\r\n", "a,b,xyz   ,1234567\r\n", 1},
      {"empty third", "a,b,\r\n", "a,b," + S6 + "," + S6 + "\r\n", 1},
      {"empty third and fourth", "a,b,,\r\n", "a,b," + S6 + "," + S6 + "\r\n", 1},
      {"last line without line end", "a,b,c,d", "a,b,c     ,d     \r\n", 1},
      {"last line a,b", "a,b", "a,b," + S6 + "," + S6 + "\r\n", 1},
      {"last line a,b,", "a,b,", "a,b," + S6 + "," + S6 + "\r\n", 1},
      {"last line a,b,,", "a,b,,", "a,b," + S6 + "," + S6 + "\r\n", 1},
      {"double-byte third field counts bytes", "a,b,\x82\xA0\x82\xA2,d\n",
       "a,b,\x82\xA0\x82\xA2  ,d     \n", 1},
      {"escape byte is a byte of text", "a,\x12\n", "a,\x12," + S6 + "," + S6 + "\n", 1},
      {"lone CR kept", "a,b\rc,d\r", "a,b," + S6 + "," + S6 + "\rc,d," + S6 + "," + S6 + "\r", 2},
      {"lone LF kept", "a,b\nc,d\n", "a,b," + S6 + "," + S6 + "\nc,d," + S6 + "," + S6 + "\n", 2},
      {"blank lines copied", "a,b\r\n\r\n", "a,b," + S6 + "," + S6 + "\r\n\r\n", 1},
      {"long fields never cut", "a,b,1234567890,abcdefgh\r\n", "a,b,1234567890,abcdefgh\r\n", 1},
      {"empty table", "", "", 0},
  };
  for (const Case& c : cases) {
    std::string out;
    NormaliserResult r = normalise(c.in, &out);
    EXPECT_TRUE(r.ok()) << c.name << ": error " << r.errorCode;
    EXPECT_EQ(out, c.want) << c.name;
    EXPECT_EQ(r.recordCount, c.records) << c.name;
  }
}

// The code depends on where the fault shows. A single field is 1 at the end of the input but 5 at
// a line end, an empty second field likewise 2 or 6, and too many fields 3 or 7. An empty first or
// second field met at a comma is 4 at once, so "a,,c" never reaches its line end.
TEST(RecordNormaliser, RejectsMalformedRecordsWithCodeAndLine) {
  struct Case {
    std::string in;
    int code;
    // Blank lines do not count: in "a,b", two blank lines, "c,d", "xyz", the last is record 3,
    // though it stands on the fifth line.
    int64_t line;
  } cases[] = {
      {"a", 1, 1},
      {"a,", 2, 1},
      {"a,b,c,d,e", 3, 1},
      {",b\r\n", 4, 1},
      {"a,,c\r\n", 4, 1},
      {"a\r\n", 5, 1},
      {"\r\na,b\r\n", 5, 1},
      {"      \r\n", 5, 1},
      {"a,\r\n", 6, 1},
      {"a,b,c,d,e\r\n", 7, 1},
      {"a,b,c,d,\r\n", 7, 1},
      {"a,b\r\n\r\n,c\r\n", 4, 2},
      {"a,b\r\n\r\n\r\nc,d\r\nxyz\r\n", 5, 3},
      {"a,b\nc,d\nx,y\nz", 1, 4},
  };
  for (const Case& c : cases) {
    std::string out;
    NormaliserResult r = normalise(c.in, &out);
    EXPECT_EQ(r.errorCode, c.code) << c.in;
    EXPECT_EQ(r.lineNumber, c.line) << c.in;
  }
}

// The records that the warnings name, each kind in a list (the first five, and the count).
// The output is the same as without the findings.
TEST(RecordNormaliser, NotesTheNonUtf8TextsAndTheMaskedKeys) {
  using Records = std::vector<int64_t>;
  struct Case {
    const char* name;
    std::string in;
    // Record numbers in ascending order. A record is listed once even when several of its bytes
    // offend, which matters when small blocks report the same field repeatedly.
    Records nonUtf8, maskedKey;
    int64_t nonUtf8Count = -1;  // -1: as many as listed
  } cases[] = {
      {"plain", "k1,v,\xE6\x9D\xB1,\xF0\x9F\x98\x80\r\n", {}, {}},
      {"Shift-JIS third field", "a,b\r\nc,d,\x93\x8C,x\r\n", {2}, {}},
      {"cut short at the end of the fourth field", "a,b,x,\xE6\x9D\n", {1}, {}},
      {"cut short at the end of the input", "a,b,x,\xE6\x9D", {1}, {}},
      {"a character split by the comma", "a,b,\xE6\x9D,\xB1\r\n", {1}, {}},
      {"fill spaces and escape bytes are ASCII", "a,b,\x11\x12,\x13\r\n", {}, {}},
      {"every record counts, once", "a,b\r\n\r\nc,d,\xFF,\xFF\r\ne,f,\xFF\r\n", {2, 3}, {}},
      {"blank in the second field", "a,b c\r\n", {}, {1}},
      {"high byte in the first field, after a blank line", "a,b\n\nk\xE6\x9D\xB1,v\n", {}, {2}},
      {"blanks in third and fourth fields are no finding", "a,b, x , y \r\n", {}, {}},
      {"both", "a,b\r\n \x82\xA0,b,\x82\xA0\r\nc,d,\xFF\r\n", {2, 3}, {2}},
      {"more than five: the first five and the count",
       "a,b,\xFF\r\na,b,\xFF\r\na,b\r\na,b,\xFF\r\na,b,\xFF\r\na,b,\xFF\r\na,b,\xFF\r\na,b,\xFF\r\n",
       {1, 2, 4, 5, 6}, {}, 7},
  };
  for (const Case& c : cases) {
    std::string out;
    NormaliserResult r = normalise(c.in, &out);
    EXPECT_TRUE(r.ok()) << c.name;
    EXPECT_EQ(r.nonUtf8.first, c.nonUtf8) << c.name;
    // In the last case records 1, 2 and 4 to 8 offend: the list stops at 6, but the count goes on
    // to 7.
    EXPECT_EQ(r.nonUtf8.count, c.nonUtf8Count < 0 ? static_cast<int64_t>(c.nonUtf8.size())
                                                    : c.nonUtf8Count)
        << c.name;
    EXPECT_EQ(r.maskedKey.first, c.maskedKey) << c.name;
    EXPECT_EQ(r.maskedKey.count, static_cast<int64_t>(c.maskedKey.size())) << c.name;
  }
}

// Full-width numbers in the first two fields become ASCII in the normalised copy, also where
// a character straddles two blocks (the stage runs a byte a block too); in the texts, and when
// cut short, they stay as they are.
TEST(RecordNormaliser, FullWidthCoordinatesBecomeAscii) {
  // The third byte decides: EF BC 91 gives 0x91 - 0x90 = 1, so "1", while EF BC A1 is outside the
  // digits and E2 88 93 is one past the minus sign. Some literals are split, as in "\x8B" "1",
  // because a hex escape would otherwise take in the digit after it.
  struct Case {
    const char* name;
    std::string in, want;
    std::vector<int64_t> converted;
  } cases[] = {
      {"digits, full stop, minus", "\xEF\xBC\x91\xEF\xBC\x8E\xEF\xBC\x99,\xEF\xBC\x8D\xEF\xBC\x92\r\n",
       "1.9,-2," + S6 + "," + S6 + "\r\n", {1}},
      {"plus and the minus sign", "\xEF\xBC\x8B" "1,\xE2\x88\x92" "2\r\n",
       "+1,-2," + S6 + "," + S6 + "\r\n", {1}},
      {"in the texts they stay", "1,2,\xEF\xBC\x91\xEF\xBC\x92,x\r\n",
       "1,2,\xEF\xBC\x91\xEF\xBC\x92,x     \r\n", {}},
      {"other full-width characters stay", "\xEF\xBC\xA1,\xE2\x88\x93\r\n",
       "\xEF\xBC\xA1,\xE2\x88\x93," + S6 + "," + S6 + "\r\n", {}},
      {"cut short before a comma or at the end", "\xEF\xBC,\xEF", "\xEF\xBC,\xEF," + S6 + "," + S6 + "\r\n",
       {}},
      {"on the second record", "a,b\r\n\xEF\xBC\x95,6\r\n",
       "a,b," + S6 + "," + S6 + "\r\n5,6," + S6 + "," + S6 + "\r\n", {2}},
  };
  for (const Case& c : cases) {
    std::string out;
    NormaliserResult r = normalise(c.in, &out);
    EXPECT_TRUE(r.ok()) << c.name;
    EXPECT_EQ(out, c.want) << c.name;
    // One entry per record, however many characters were converted: the first case converts five
    // in record 1.
    EXPECT_EQ(r.converted.first, c.converted) << c.name;
  }
}

}  // namespace
}  // namespace kit
