// The text tables of the one pass of the placeholder writer and the table splitter.
#include <gtest/gtest.h>

#include "csvmask/placeholder_writer.h"
#include "tests/support/test_support.h"

namespace kit {
namespace {

TEST(TableSplitter, ThirdAndFourthFieldsToTheirTables) {
  struct Case {
    const char* name;
    // Each record in `in` is already normalised: four fields, the last two filled to at least six
    // bytes. Digit lines end in CR LF whatever the input's line end, while letter lines keep their
    // own; so the blank-line case expects two plain digit lines, but CR LF twice after "d     ".
    std::string in, digits, letters;
  } cases[] = {
      {"two records", "a,b,c     ,d     \r\ne,f,g     ,h     \r\n", "c     \r\ng     \r\n",
       "d     \r\nh     \r\n"},
      {"fill kept, long field whole", "a,b,xyz   ,1234567\r\n", "xyz   \r\n", "1234567\r\n"},
      {"lone CR", "a,b,      ,      \rc,d,      ,      \r", "      \r\n      \r\n",
       "      \r      \r"},
      {"lone LF", "a,b,c     ,d     \ne,f,g     ,h     \n", "c     \r\ng     \r\n",
       "d     \nh     \n"},
      {"blank line", "a,b,c     ,d     \r\n\r\ne,f,g     ,h     \r\n", "c     \r\ng     \r\n",
       "d     \r\n\r\nh     \r\n"},
      {"raw bytes and escape bytes", "\x82\xA0,\x11,\x82\xA0\x82\xA2  ,\x11\x12\x13xyz\r\n",
       "\x82\xA0\x82\xA2  \r\n", "\x11\x12\x13xyz\r\n"},
      {"empty", "", "", ""},
  };
  for (const Case& c : cases) {
    // One-byte blocks end inside fields and between CR and LF, so state lost at a block's end
    // would show here.
    for (size_t chunk : {SIZE_MAX, size_t{1}}) {  // one block, and a block a byte
      std::string masked, digits, letters;
      ByteReader in = testing::memoryReader(c.in, chunk);
      ByteWriter m = testing::memoryWriter(&masked);
      ByteWriter d = testing::memoryWriter(&digits);
      ByteWriter l = testing::memoryWriter(&letters);
      writePlaceholdersAndTables(in, m, d, l);
      ASSERT_TRUE(m.close() && d.close() && l.close());
      // Only the length of the masked copy is checked: a placeholder takes as many bytes as the
      // text it replaces.
      EXPECT_EQ(masked.size(), c.in.size()) << c.name << " chunk " << chunk;
      EXPECT_EQ(digits, c.digits) << c.name << " chunk " << chunk;
      EXPECT_EQ(letters, c.letters) << c.name << " chunk " << chunk;
    }
  }
}

}  // namespace
}  // namespace kit
