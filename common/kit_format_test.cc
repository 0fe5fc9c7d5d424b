#include "common/kit_format.h"

#include <gtest/gtest.h>

#include <random>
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

// The fingerprint as a plain reading of its definition: a byte at a time, with 128-bit-free
// arithmetic written out.
uint64_t referenceFingerprint(const std::string& t) {
  uint64_t h = 0xCBF29CE484222325ull ^ t.size();
  for (size_t k = 0; 8 * k < t.size(); ++k) {
    uint64_t w = 0;
    for (size_t j = 0; j < 8; ++j) {
      const size_t at = 8 * k + j;
      const uint64_t byte = at < t.size() ? static_cast<unsigned char>(t[at]) : 0;
      w += byte << (8 * j);
    }
    h = (h ^ w) * 1099511628211ull;
  }
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 33;
  return h;
}

TEST(KitFormat, FingerprintAndItsLetters) {
  std::mt19937 rng(3);
  for (size_t n = 0; n <= 40; ++n) {
    for (int trial = 0; trial < 20; ++trial) {
      std::string t(n, '\0');
      for (char& c : t) c = static_cast<char>(rng());
      const uint64_t h = textFingerprint(reinterpret_cast<const uint8_t*>(t.data()), n);
      ASSERT_EQ(h, referenceFingerprint(t)) << "length " << n;
      uint8_t letters[32];
      fingerprintLetters(h, letters);
      for (int i = 0; i < 32; ++i) {
        ASSERT_EQ(letters[i], 'A' + ((h >> (4 * (i % 16))) & 15)) << i;
      }
    }
  }
  // The text's length is part of it: a text and the same text with a zero byte more differ.
  const uint8_t zeros[2] = {0, 0};
  EXPECT_NE(textFingerprint(zeros, 1), textFingerprint(zeros, 2));
}

// A file's fingerprint fed in pieces, as a writer passes its blocks, is the whole text's.
TEST(KitFormat, FingerprintOfAStreamInPieces) {
  std::mt19937 rng(5);
  for (size_t n : {0, 1, 7, 8, 9, 15, 16, 17, 100}) {
    std::string t(n, '\0');
    for (char& c : t) c = static_cast<char>(rng());
    const auto* p = reinterpret_cast<const uint8_t*>(t.data());
    for (size_t a = 0; a <= n; ++a) {
      for (size_t b = a; b <= n; b += 3) {
        format::FingerprintStream stream(static_cast<int64_t>(n));
        stream.take(p, a);
        stream.take(p + a, b - a);
        stream.take(p + b, n - b);
        ASSERT_EQ(stream.value(), referenceFingerprint(t)) << n << " " << a << " " << b;
      }
    }
  }
  EXPECT_EQ(format::hex16(0x0123456789ABCDEFull), "0123456789abcdef");
  EXPECT_EQ(format::hex16(0), "0000000000000000");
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
       {"000000", "aaaaaa", "00001a", "aaaaa0", "00000k", "AAAAAB", "0000 1", "abcdeA", "/00001",
        "0000:1", "`aaaab", "aaaa{a", "0000\2601", "aaaa\341b", "\26000001", "0\3770001"}) {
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
