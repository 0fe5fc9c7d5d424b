// The check's kernels: the vector comparison beside its plain loop on random inputs of every
// length and alignment, valid texts of every length against their lines, every escape byte at
// every position of a line, and the cut of every character of two, three and four bytes.
#include "backfill/text_compare.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "backfill/gpi_scanner.h"
#include "backfill/placeholder_substitution.h"
#include "common/kit_format.h"
#include "tests/support/memory_doubles.h"

namespace kit {
namespace {

// Bytes of every kind that the comparison tells apart.
uint8_t randomByte(std::mt19937& random) {
  static const char kKinds[] = "aZ09 .,!\x11\x12\x13\x80\xBF\xE3\xFF";
  return static_cast<uint8_t>(kKinds[random() % (sizeof kKinds - 1)]);
}

// The GPI text that csvmask's masking gives for `line`: each byte of 0x80 or above and each
// blank past the code as the fingerprint's letter of its position, the rest as it is.
std::string maskedText(const std::string& line) {
  const auto* l = reinterpret_cast<const uint8_t*>(line.data());
  uint8_t letters[32];
  format::fingerprintLetters(format::textFingerprint(l, line.size()), letters);
  std::string text = line;
  for (size_t i = format::kCodeLength; i < line.size(); ++i) {
    if (format::becomesFiller(l[i])) text[i] = static_cast<char>(letters[i % 16]);
  }
  return text;
}

#if KIT_VECTOR
bool same(const TextDifferences& a, const TextDifferences& b) {
  return a.letter == b.letter && a.notA == b.notA && a.anyLetter == b.anyLetter &&
         a.letterOrDigit == b.letterOrDigit && a.escape == b.escape && a.lineEnd == b.lineEnd;
}

TEST(TextCompare, VectorAndPlainLoopAgree) {
  std::mt19937 random(20261224);
  for (size_t to = 0; to <= 80; ++to) {
    for (size_t align = 0; align < 16; ++align) {
      for (int trial = 0; trial < 20; ++trial) {
        std::string line(to, ' '), text(to, ' ');
        for (char& c : line) c = static_cast<char>(randomByte(random));
        text = trial % 2 ? maskedText(line) : line;
        // Now and then a byte of the text changed.
        if (to > 0 && trial % 3 == 0) text[random() % to] = static_cast<char>(randomByte(random));
        std::string lineAt(align, '#'), textAt(16 - align, '#');
        lineAt += line;
        textAt += text;
        const auto* l = reinterpret_cast<const uint8_t*>(lineAt.data()) + align;
        const auto* t = reinterpret_cast<const uint8_t*>(textAt.data()) + 16 - align;
        const size_t from = std::min<size_t>(to, random() % 8);
        // The line's own fingerprint, so that both find matching letters, or any other.
        const uint64_t h = trial % 4 < 2 ? format::textFingerprint(
                                               reinterpret_cast<const uint8_t*>(line.data()), to)
                                         : random();
        TextDifferences plain, vector;
        compareTextPlain(l, t, from, to, h, &plain);
        compareTextVector(l, t, from, to, h, &vector);
        EXPECT_TRUE(same(plain, vector))
            << "length " << to << " from " << from << " align " << align;
      }
    }
  }
}
#endif

// A text made from its line matches it at every length, the ones whose compared part is not
// a multiple of sixteen included; a change at any compared position is seen.
TEST(TextCompare, AValidTextMatchesAtEveryLength) {
  std::mt19937 random(7);
  for (size_t n = format::kCodeLength; n <= 80; ++n) {
    std::string line(n, ' ');
    for (char& c : line) c = static_cast<char>(randomByte(random));
    const std::string text = maskedText(line);
    const auto* l = reinterpret_cast<const uint8_t*>(line.data());
    const uint64_t h = format::textFingerprint(l, n);
    TextDifferences d;
    compareText(l, reinterpret_cast<const uint8_t*>(text.data()), format::kCodeLength, n, h, &d);
    EXPECT_FALSE(d.letter || d.letterOrDigit) << "length " << n;
    for (size_t at = format::kCodeLength; at < n; ++at) {
      const uint8_t b = l[at];
      const bool compared = format::becomesFiller(b) || (b >= '0' && b <= '9') ||
                            ((b | 0x20) >= 'a' && (b | 0x20) <= 'z');
      if (!compared) continue;
      std::string changed = text;
      changed[at] = changed[at] == 'Q' ? 'R' : 'Q';  // no fingerprint letter is "Q" or above
      TextDifferences e;
      compareText(l, reinterpret_cast<const uint8_t*>(changed.data()), format::kCodeLength, n, h,
                  &e);
      EXPECT_TRUE(e.letter || e.letterOrDigit) << "length " << n << " changed at " << at;
    }
  }
}

// An escape byte at any position of a line, the code's six included, is decoded when the line
// goes into the ".gpi" file.
TEST(TextCompare, EveryEscapeByteAtEveryPositionIsDecoded) {
  const std::string header =
      std::string(46, 'h') + "\xA4\x03" + "EN\x01" + std::string(1, '\0') + "1";
  for (size_t n = 6; n <= 40; ++n) {
    for (size_t at = 0; at < n; ++at) {
      for (char escape : {'\x11', '\x12', '\x13'}) {
        std::string line(n, 'x');
        line[at] = escape;
        std::string text = maskedText(line);
        text.replace(0, 6, "000001");
        const std::string gpi =
            header + "EN" + std::string(1, static_cast<char>(n)) + std::string(1, '\0') + text;
        ByteReader in = testing::memoryReader(gpi), category = testing::memoryReader("C");
        ByteReader digits = testing::memoryReader(line + "\r\n"),
                   letters = testing::memoryReader("");
        std::string patched;
        ByteWriter out = testing::memoryWriter(&patched);
        TextTables tables(digits, letters);
        RunCounters counters;
        ASSERT_EQ(scanGpi(in, category, tables, out, counters).end, ScanResult::kEndOfInput);
        ASSERT_TRUE(out.close());
        std::string want = line;
        want[at] = static_cast<char>(format::decodeEscapeByte(static_cast<uint8_t>(escape)));
        EXPECT_EQ(patched.substr(patched.size() - n), want) << "length " << n << " at " << at;
      }
    }
  }
}

// A character that a cut splits becomes blanks, whatever its length and wherever the cut.
TEST(TextCompare, ACutNeverSplitsACharacter) {
  const std::string characters[] = {"\xC3\xA9", "\xE6\x9D\xB1", "\xF0\x9F\x97\xBC"};
  for (const std::string& c : characters) {
    for (size_t kept = 1; kept < c.size(); ++kept) {
      std::string bytes = "ab" + c.substr(0, kept);
      cutUtf8Tail(reinterpret_cast<uint8_t*>(&bytes[0]), bytes.size(),
                  static_cast<uint8_t>(c[kept]));
      EXPECT_EQ(bytes, "ab" + std::string(kept, ' ')) << c.size() << "-byte character, " << kept;
    }
    // A cut after the whole character changes nothing.
    std::string whole = "ab" + c;
    cutUtf8Tail(reinterpret_cast<uint8_t*>(&whole[0]), whole.size(), 'x');
    EXPECT_EQ(whole, "ab" + c);
  }
}

}  // namespace
}  // namespace kit
