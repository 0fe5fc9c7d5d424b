/*
 * Tests the UTF-8 checker in three ways: hand-picked texts with known answers, reuse of one
 * checker for several texts, and 20000 generated texts judged against a plain decoder. The verdict
 * comes from end(), which also refuses a character left unfinished, so each text is fed completely
 * before that call. Both feed overloads are used, since they reach their answer by different code
 * and must agree.
 */
#include "common/utf8_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

namespace kit {
namespace {

bool wellFormed(const std::string& text) {
  Utf8Check check;
  check.feed(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  return check.end();
}

TEST(Utf8Check, FollowsTheUnicodeDefinition) {
  // Each text here is at most 12 bytes, so it is judged in the checker's first window alone;
  // longer ones come from the random test. The last text is split into two literals because
  // "\xE6a" would be read as one hex escape.
  struct Case {
    const char* name;
    std::string text;
    bool ok;
  } cases[] = {
      {"empty", "", true},
      {"ASCII and escape bytes", "a,\x11\x12\x13 b", true},
      {"two-byte", "\xC2\x80\xDF\xBF", true},
      {"three-byte, Japanese", "\xE6\x9D\xB1\xE4\xBA\xAC", true},
      {"three-byte edges", "\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF", true},
      {"four-byte", "\xF0\x9F\x98\x80\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", true},
      {"Shift-JIS", "\x93\x8C\x8B\x9E", false},
      {"lone continuation byte", "a\x80", false},
      {"overlong two-byte (C0, C1)", "\xC0\xAF", false},
      {"overlong C1", "\xC1\xBF", false},
      {"overlong three-byte", "\xE0\x9F\xBF", false},
      {"overlong four-byte", "\xF0\x8F\xBF\xBF", false},
      {"surrogate", "\xED\xA0\x80", false},
      {"above U+10FFFF", "\xF4\x90\x80\x80", false},
      {"lead byte F5", "\xF5\x80\x80\x80", false},
      {"FF", "\xFF", false},
      {"cut short by the end", "\xE6\x9D", false},
      {"four-byte cut short", "\xF0\x9F\x98", false},
      {"continuation missing before ASCII",
       "\xE6"
       "a\x9D",
       false},
  };
  for (const Case& c : cases) EXPECT_EQ(wellFormed(c.text), c.ok) << c.name;
}

TEST(Utf8Check, FedInPiecesAndStartedAfresh) {
  Utf8Check check;
  const std::string text = "\xF0\x9F\x98\x80";
  for (char b : text) check.feed(static_cast<uint8_t>(b));
  EXPECT_TRUE(check.end());
  check.feed(0xE6);
  EXPECT_FALSE(check.end());  // cut short at the end of this text
  // Had end() kept E6 as the previous byte, this 'a' would stand where a continuation byte is due
  // and be refused.
  check.feed('a');
  EXPECT_TRUE(check.end());  // the next text is judged on its own
}

// A decoder that walks the characters one by one, as the Unicode standard's table of
// well-formed sequences reads: the reference for the byte-wise check.
bool referenceWellFormed(const std::string& text) {
  const auto* p = reinterpret_cast<const uint8_t*>(text.data());
  size_t n = text.size(), i = 0;
  while (i < n) {
    uint8_t b = p[i];
    // Length 0 marks a byte that can't begin a character: 80..C1 or F5..FF.
    int length = b < 0x80                 ? 1
                 : b >= 0xC2 && b <= 0xDF ? 2
                 : b >= 0xE0 && b <= 0xEF ? 3
                 : b >= 0xF0 && b <= 0xF4 ? 4
                                          : 0;
    // The length test comes before the reads below, which keeps p[i + 1] to p[i + 3] inside the
    // text.
    if (length == 0 || i + length > n) return false;
    // The narrowed ranges shut out E0 9F BF (U+07FF, overlong), ED A0 80 (U+D800, a surrogate) and
    // F4 90 80 80 (U+110000, too large).
    uint8_t low = b == 0xE0 ? 0xA0 : b == 0xF0 ? 0x90 : 0x80;
    uint8_t high = b == 0xED ? 0x9F : b == 0xF4 ? 0x8F : 0xBF;
    if (length > 1 && (p[i + 1] < low || p[i + 1] > high)) return false;
    for (int k = 2; k < length; ++k) {
      if (p[i + k] < 0x80 || p[i + k] > 0xBF) return false;
    }
    i += length;
  }
  return true;
}

// Random texts near the edge (valid characters of every length, with bytes changed, cut or
// inserted), fed whole, in random pieces, and a byte at a time.
TEST(Utf8Check, AgreesWithADecoderInPiecesOfAnySize) {
  const std::string pieces[] = {"a",
                                " ",
                                "\xC2\x80",
                                "\xDF\xBF",
                                "\xE0\xA0\x80",
                                "\xE6\x9D\xB1",
                                "\xED\x9F\xBF",
                                "\xEF\xBF\xBF",
                                "\xF0\x90\x80\x80",
                                "\xF4\x8F\xBF\xBF",
                                "\xF3\xBF\xBF\xBF"};
  // The fixed seed gives the same texts on every run, so a reported round can be repeated.
  std::mt19937 random(12);
  int bad = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    int count = static_cast<int>(random() % 40);
    for (int i = 0; i < count; ++i) text += pieces[random() % (sizeof pieces / sizeof *pieces)];
    if (!text.empty() && random() % 2) {
      size_t at = random() % text.size();
      switch (random() % 3) {
        case 0:
          text[at] = static_cast<char>(random() % 256);
          break;
        case 1:
          text.erase(at, 1);
          break;
        default:
          text.insert(at, 1, static_cast<char>(0x80 + random() % 0x80));
      }
    }
    // The decoder decides, since a changed text can still be well-formed, for example after losing
    // an "a".
    const bool want = referenceWellFormed(text);
    bad += !want;
    EXPECT_EQ(wellFormed(text), want) << round;
    Utf8Check pieceWise;
    for (size_t at = 0; at < text.size();) {
      // Pieces run from 0 to 39 bytes, so characters get split between feeds; an empty piece
      // leaves the position alone and the loop draws again.
      size_t n = std::min<size_t>(text.size() - at, random() % 40);
      pieceWise.feed(reinterpret_cast<const uint8_t*>(text.data()) + at, n);
      at += n;
    }
    EXPECT_EQ(pieceWise.end(), want) << round;
    Utf8Check byteWise;
    for (char b : text) byteWise.feed(static_cast<uint8_t>(b));
    ASSERT_EQ(byteWise.end(), want) << round;
  }
  EXPECT_GT(bad, 5000);  // both kinds of text were tried
  EXPECT_LT(bad, 15000);
}

}  // namespace
}  // namespace kit
