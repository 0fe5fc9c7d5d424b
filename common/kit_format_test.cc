#include "common/kit_format.h"

#include <gtest/gtest.h>

#include <string>

namespace kit {
namespace format {
namespace {

bool isEscapeByte(int b) {
  return b == kEscapedLineBreak || b == kEscapedComma || b == kEscapedQuote;
}

// What a backslash and a byte become in csvmask comes back as that byte in backfill, but for
// "n", which stands for a line break (and the escape bytes themselves, which always stand for
// what they encode); a plain double quote comes back as itself.
TEST(KitFormat, EscapeBytesRoundTrip) {
  for (int b = 0; b < 256; ++b) {
    if (isEscapeByte(b)) continue;
    uint8_t escaped = escapeAfterBackslash(static_cast<uint8_t>(b));
    EXPECT_EQ(decodeEscapeByte(escaped), b == 'n' ? '\n' : b) << b;
  }
  EXPECT_EQ(decodeEscapeByte(kEscapedQuote), '"');
  // Only the three escape bytes change on the way back.
  for (int b = 0; b < 256; ++b) {
    if (!isEscapeByte(b)) {
      EXPECT_EQ(decodeEscapeByte(static_cast<uint8_t>(b)), b) << b;
    }
  }
}

TEST(KitFormat, PlaceholderCodes) {
  struct Case {
    int32_t n;
    const char* digits;
    const char* letters;
  } cases[] = {{1, "000001", "aaaaab"},      {10, "000010", "aaaaba"},
               {42, "000042", "aaaaec"},     {999, "000999", "aaajjj"},
               {123456, "123456", "bcdefg"}, {999999, "999999", "jjjjjj"}};
  for (const Case& c : cases) {
    uint8_t code[kCodeLength];
    writePlaceholderCode(c.n, CodeKind::kDigits, code);
    EXPECT_EQ(std::string(code, code + kCodeLength), c.digits);
    writePlaceholderCode(c.n, CodeKind::kLetters, code);
    EXPECT_EQ(std::string(code, code + kCodeLength), c.letters);
    writePlaceholderCode(c.n, CodeKind::kDigits, code);
    digitCodeToLetterCode(code);
    EXPECT_EQ(std::string(code, code + kCodeLength), c.letters);
  }
  // Every record number comes back from both kinds of code.
  for (int32_t n = 1; n <= kMaxRecordNumber; ++n) {
    for (CodeKind kind : {CodeKind::kDigits, CodeKind::kLetters}) {
      uint8_t code[kCodeLength];
      writePlaceholderCode(n, kind, code);
      PlaceholderCode parsed = parsePlaceholderCode(code);
      ASSERT_EQ(parsed.kind, kind) << n;
      ASSERT_EQ(parsed.number, n) << n;
    }
  }
}

TEST(KitFormat, SixBytesThatAreNoCode) {
  for (std::string bytes :
       {"000000", "aaaaaa", "00001a", "aaaaa0", "00000k", "AAAAAB", "0000 1", "abcdeA"}) {
    PlaceholderCode parsed = parsePlaceholderCode(reinterpret_cast<const uint8_t*>(bytes.data()));
    EXPECT_EQ(parsed.kind, CodeKind::kNone) << bytes;
  }
}

TEST(KitFormat, ARunOfLineEndBytesIsOneBreak) {
  struct Case {
    std::string stream;
    int breaks;
  } cases[] = {
      {"", 0}, {"a", 0}, {"a\r\nb", 1}, {"\r\n\r\n\n\r", 1}, {"\ra\nb\rc", 3}, {"a\r\n\r\nb\n", 2},
  };
  for (const Case& c : cases) {
    LineBreaks rule;
    int breaks = 0;
    for (char b : c.stream) {
      if (!isLineEnd(b)) {
        rule.text();
      } else if (rule.lineEnd()) {
        ++breaks;
      }
    }
    EXPECT_EQ(breaks, c.breaks) << c.stream;
  }
}

}  // namespace
}  // namespace format
}  // namespace kit
