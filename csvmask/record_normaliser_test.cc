/*
 * Feeds small tables through the normaliser as byte strings and compares the output bytes, the
 * error code with its line, and the records named in the result's lists. Most tests are tables of
 * cases run in a loop through one helper, which returns the result and hands the output back by
 * pointer. The coordinate test works differently: a second, independent classification of the
 * numbers serves as the reference, and fixed and random pairs are judged by both. Record numbers
 * start at 1 throughout and pass over blank lines.
 */
#include "csvmask/record_normaliser.h"

#include <gtest/gtest.h>

#include <random>
#include <regex>

#include "tests/support/test_support.h"

namespace kit {
namespace {

// The result leaves the stage through the reference captured by the lambda, so a stage that calls
// the lambda more than once leaves the result of the last call. The third argument of
// normaliseRecords keeps its default, false, so the UTF-8 check of the texts is on in every test.
NormaliserResult normalise(const std::string& in, std::string* out) {
  NormaliserResult result;
  *out = testing::throughStage(
      in, [&](ByteReader& r, ByteWriter& w) { result = normaliseRecords(r, w); });
  return result;
}

const std::string S6 = "      ";  // six spaces: an empty field, completed

TEST(RecordNormaliser, CompletesRecordsToFourFields) {
  // Fill is counted in bytes, not characters: the two double-byte characters of one case make four
  // bytes and get two spaces. The case names go into the failure messages, since several inputs
  // differ only by a comma.
  struct Case {
    const char* name;
    std::string in, want;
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

TEST(RecordNormaliser, RejectsMalformedRecordsWithCodeAndLine) {
  struct Case {
    std::string in;
    int code;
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
  // Each text is judged alone, so a character split by the comma is bad on both sides, yet its
  // record is listed once.
  struct Case {
    const char* name;
    std::string in;
    Records nonUtf8, maskedKey;
    // Needed only where the list is cut: of eight records all but the third are bad, so the count
    // is 7 while the list stops at record 6.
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
  // Some literals are split in two, as before "1" and "2", because a hex escape takes every hex
  // digit that follows and would swallow the digit.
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
    EXPECT_EQ(r.converted.first, c.converted) << c.name;
  }
}

// How far a coordinate lies from zero, by exact decimal arithmetic on its digits: 90 (within
// 90), 180 (within 180) or 0 (beyond); -1 for no decimal number.
int referenceSize(const std::string& text) {
  // The whole text must match, so ".5", "5." and "1e3" are no numbers. The sign is matched but not
  // captured, as the limits are the same on both sides of zero.
  static const std::regex number("[-+]?([0-9]+)(\\.([0-9]+))?");
  std::smatch m;
  if (!std::regex_match(text, m, number)) return -1;
  std::string whole = m[1].str();
  // For "00" the search finds nothing and the minimum becomes the size, so all is erased and the
  // value counts as 0; "0180" becomes "180".
  whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size()));
  // Keeps "90.0000000000000000001" apart from "90.0", which a double would round to the same
  // value.
  const bool fraction = m[3].str().find_first_not_of('0') != std::string::npos;
  // Must come before std::stoi, which throws on a number as long as "12345678901234567890".
  if (whole.size() > 3) return 0;
  const int value = whole.empty() ? 0 : std::stoi(whole);
  if (value < 90 || (value == 90 && !fraction)) return 90;
  if (value < 180 || (value == 180 && !fraction)) return 180;
  return 0;
}

// Each record's first two fields against the reference: swapped (a latitude, then a
// longitude), out of range, or neither; on edge cases and on random texts of digits, points
// and signs; the bytes also in full width, so that they come in pieces.
TEST(RecordNormaliser, NamesCoordinatesSwappedOrOutOfRange) {
  std::vector<std::string> texts = {
      "0", "00", "9", "89.999", "90", "90.0", "090.000", "90.0000000000000000001", "91", "99",
      "100", "179.9999", "180", "180.00", "0180", "180.0000000000000000001", "181", "190",
      "999", "1000", "00000000000000000000000001", "12345678901234567890", "-90", "+90.5",
      "-180", "-180.1", "+0", ".5", "5.", "1..2", "--1", "1-", "", "x", "1e3", "18", "19",
  };
  // Every pair of the texts above, then random pairs of random texts.
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const std::string& first : texts) {
    for (const std::string& second : texts) pairs.emplace_back(first, second);
  }
  // A fixed seed repeats the same draws on each run, so a failing record comes back.
  std::mt19937 random(20261231);
  // The modulus 14 below covers the characters without the closing zero byte.
  const char alphabet[] = "0000111889.-+x";
  auto randomText = [&] {
    std::string t;
    // Counts down to 0 inclusive, giving one to seven characters, never an empty text.
    for (int k = static_cast<int>(random() % 7); k >= 0; --k) t += alphabet[random() % 14];
    return t;
  };
  for (int i = 0; i < 1000; ++i) pairs.emplace_back(randomText(), randomText());
  auto fullWidth = [](const std::string& t) {
    std::string w;
    for (char c : t) {
      if (c >= '0' && c <= '9') {
        // The last byte carries the digit: "5" becomes EF BC 95. Signs and letters stay ASCII, so
        // a record can mix both widths.
        w += std::string("\xEF\xBC") + static_cast<char>(0x90 + (c - '0'));
      } else {
        w += c == '.' ? std::string("\xEF\xBC\x8E") : std::string(1, c);
      }
    }
    return w;
  };
  int swapped = 0, outOfRange = 0;
  for (const auto& [first, second] : pairs) {
    if (first.empty() || second.empty()) continue;  // no record: error 4
    const int a = referenceSize(first), b = referenceSize(second);
    const bool numbers = a >= 0 && b >= 0;
    const bool wantSwapped = numbers && a == 90 && b == 180;
    // Swapped goes first, because such a pair also has its second number beyond 90. With sizes 180
    // and 90 a pair is neither; 180 and 180 is out of range.
    const bool wantOutOfRange = numbers && !wantSwapped && (a == 0 || b != 90);
    // Counts pairs, not runs: each pair is run twice below, in ASCII and in full width.
    swapped += wantSwapped;
    outOfRange += wantOutOfRange;
    for (bool wide : {false, true}) {
      const std::string record = (wide ? fullWidth(first) : first) + "," +
                                 (wide ? fullWidth(second) : second) + ",t\r\n";
      std::string out;
      const NormaliserResult r = normalise(record, &out);
      ASSERT_TRUE(r.ok()) << record;
      EXPECT_EQ(r.swapped.count, wantSwapped ? 1 : 0) << record;
      EXPECT_EQ(r.outOfRange.count, wantOutOfRange ? 1 : 0) << record;
      EXPECT_EQ(r.anyCoordinates, numbers) << record;
    }
  }
  // The cases hold each finding many times.
  EXPECT_GT(swapped, 100);
  EXPECT_GT(outOfRange, 100);
}

}  // namespace
}  // namespace kit
