#include "csvmask/placeholder_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "common/kit_format.h"
#include "tests/support/test_support.h"

namespace kit {
namespace {

// The masked CSV of the one pass (the tables are its splitter's, tested on their own).
void writePlaceholders(ByteReader& in, ByteWriter& out) {
  std::string digits, letters;
  ByteWriter d = testing::memoryWriter(&digits), l = testing::memoryWriter(&letters);
  writePlaceholdersAndTables(in, out, d, l);
}
std::string mask(const std::string& in) { return testing::throughStage(in, writePlaceholders); }

const std::string S6 = "      ";

std::string repeat(const std::string& s, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += s;
  return out;
}

TEST(PlaceholderWriter, CodesAndMasking) {
  struct Case {
    const char* name;
    std::string in, want;
  } cases[] = {
      {"fill spaces only", "a,b," + S6 + "," + S6 + "\r\n", "a,b,000001,aaaaab\r\n"},
      {"seventh byte follows the code", "a,b,xyz   ,1234567\r\n", "a,b,000001,aaaaab7\r\n"},
      {"CR LF records",
       "a,b," + S6 + "," + S6 + "\r\nc,d," + S6 + "," + S6 + "\r\ne,f," + S6 + "," + S6 + "\r\n",
       "a,b,000001,aaaaab\r\nc,d,000002,aaaaac\r\ne,f,000003,aaaaad\r\n"},
      {"lone CR records", "a,b," + S6 + "," + S6 + "\rc,d," + S6 + "," + S6 + "\r",
       "a,b,000001,aaaaab\rc,d,000002,aaaaac\r"},
      {"lone LF records count too", "a,b," + S6 + "," + S6 + "\nc,d," + S6 + "," + S6 + "\n",
       "a,b,000001,aaaaab\nc,d,000002,aaaaac\n"},
      {"blank lines do not shift the number",
       "a,b," + S6 + "," + S6 + "\r\n\r\n\nc,d," + S6 + "," + S6 + "\r\n",
       "a,b,000001,aaaaab\r\n\r\n\nc,d,000002,aaaaac\r\n"},
      {"first fields masked in place",
       "k1,k 2," + S6 + "," + S6 + "\r\n\x82\xA0,b," + S6 + "," + S6 + "\r\n",
       "k1,kA2,000001,aaaaab\r\nAA,b,000002,aaaaac\r\n"},
      {"code covers double-byte text, space and escape byte",
       "a,b,\x82\xA0\x20\x82\xA2\x11x," + S6 + "\r\n", "a,b,000001x,aaaaab\r\n"},
      {"second byte of a double-byte character stays", "\x81\x5B,b,1234567\x81\x5B,abcdefg\r\n",
       "A[,b,0000017N[,aaaaabg\r\n"},
      // Past the code, the fillers of the third and fourth fields are the letters of their
      // fingerprints.
      {"the worked example: 東京タワー Tower 333m, 展望台",
       "k,v,\xE6\x9D\xB1\xE4\xBA\xAC\xE3\x82\xBF\xE3\x83\xAF\xE3\x83\xBC Tower 333m,"
       "\xE5\xB1\x95\xE6\x9C\x9B\xE5\x8F\xB0\r\n",
       "k,v,000001KIFEENIILKTowerC333m,aaaaabDCO\r\n"},
      {"high bytes, blanks, letters, digits, punctuation and escape bytes past the code",
       "k,v,\xE5\x9C\xB0x Z9.\x12\x13\x11-\xE3\x81\x82\xE3\x81\x82\xE3\x81\x82 ,"
       "ab\xE5\x9C\xB0Tower \xE5\x9C\xB0\r\n",
       "k,v,0000019.\x12\x13\x11-FIAIIHGLEF,aaaaabowerIBNB\r\n"},
      {"letters repeat every sixteen bytes; padding has no letters",
       "k,v," + repeat("\xE5\x90\x8D\xE5\x89\x8D", 20) + ",padded\r\n",
       "k,v,000001" + repeat("MNIBJPPBICKPJMMK", 7) + "MN,aaaaab\r\n"},
      {"control and escape bytes unchanged outside codes",
       std::string("\x11\x12\x13\t\x00\x7F,b,", 9) + S6 + "," + S6 + "\r\n",
       std::string("\x11\x12\x13\t\x00\x7F,b,000001,aaaaab\r\n", 24)},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    std::string out = mask(c.in);
    EXPECT_EQ(out, c.want) << c.name;
    EXPECT_EQ(out.size(), c.in.size()) << c.name;
  }
}

// Every byte value in a long first field, masked by the rule: "A" for a space and for every
// byte from 0x80 up. (The stage runs in one block and a byte a block, which must agree.)
TEST(PlaceholderWriter, MasksEveryByteValueByTheRule) {
  std::string key, want;
  for (int round = 0; round < 3; ++round) {
    for (int b = 0; b < 256; ++b) {
      if (b == ',' || b == '\r' || b == '\n') continue;
      key.push_back(static_cast<char>(b));
      want.push_back(b == ' ' || b >= 0x80 ? 'A' : static_cast<char>(b));
    }
  }
  EXPECT_EQ(mask(key + ",b," + S6 + "," + S6 + "\r\n"), want + ",b,000001,aaaaab\r\n");
}

// Every record's codes, to the last possible record, with every carry of the digits; blank
// lines between records, which count once with the line end before them.
TEST(PlaceholderWriter, EveryRecordsCodesToTheLastPossibleRecord) {
  std::string in, want;
  const std::string record = "a,b," + S6 + "," + S6;
  for (int32_t n = 1; n <= 999999; ++n) {
    const char* end = n % 1000 == 0 ? "\r\n\r\n" : "\r\n";
    in += record + end;
    uint8_t digits[6], letters[6];
    format::writePlaceholderCode(n, format::CodeKind::kDigits, digits);
    format::writePlaceholderCode(n, format::CodeKind::kLetters, letters);
    want +=
        "a,b," + std::string(digits, digits + 6) + "," + std::string(letters, letters + 6) + end;
  }
  const std::string out = mask(in);
  ASSERT_EQ(out.size(), want.size());
  EXPECT_TRUE(out == want);
  EXPECT_EQ(out.substr(9 * (record.size() + 2), record.size()), "a,b,000010,aaaaba");
}

}  // namespace
}  // namespace kit
