// The check's kernels: the one-pass check, vector and plain loop, against the check as it was,
// on random lines and texts of every length and alignment; valid texts of every length against
// their lines; every escape byte at every position of a line; and the cut of every character
// of two, three and four bytes.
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
  static const char kKinds[] = "aZ09 .,!\t\x01\x11\x12\x13\x80\xBF\xE3\xFF";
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

bool same(const TextDifferences& a, const TextDifferences& b) {
  return a.letter == b.letter && (!a.letter || a.notA == b.notA) && a.anyLetter == b.anyLetter &&
         a.letterOrDigit == b.letterOrDigit && a.escape == b.escape && a.lineEnd == b.lineEnd;
}

// The check as it was before it read a line once, kept as the reference: the line's
// fingerprint first, then the comparison, position by position.
TextDifferences referenceCheck(const uint8_t* l, size_t m, const uint8_t* t, size_t length) {
  uint64_t words[2];
  format::fingerprintWords(format::textFingerprint(l, m), words);
  TextDifferences d;
  for (size_t i = 0; i < length; ++i) {
    const uint8_t b = l[i], have = t[i];
    d.escape = d.escape || isEscapeByte(b);
    d.lineEnd = d.lineEnd || b == '\r' || b == '\n';
    if (i < static_cast<size_t>(format::kCodeLength)) continue;
    if (format::becomesFiller(b)) {
      d.anyLetter = true;
      d.letter = d.letter || have != static_cast<uint8_t>(words[i % 16 / 8] >> (8 * (i % 8)));
      d.notA = d.notA || have != format::kFiller;
    } else if ((b >= '0' && b <= '9') || ((b | 0x20) >= 'a' && (b | 0x20) <= 'z')) {
      d.letterOrDigit = d.letterOrDigit || have != b;
    }
  }
  return d;
}

// Random lines of every kind of byte and texts of every length from the code's six to 300,
// against lines as long as the text and longer (a text the builder cut), at every alignment,
// with and without bytes readable past the line: valid texts, texts of a line cut short by a
// line end, texts with a byte changed, and texts of another line's fingerprint.
TEST(TextCompare, TheOnePassCheckAgreesWithTheReference) {
  std::mt19937 random(20261224);
  for (size_t length = format::kCodeLength; length <= 300; ++length) {
    for (int trial = 0; trial < 12; ++trial) {
      const size_t m = length + (trial % 3 == 2 ? 1 + random() % 20 : 0);
      std::string line(m, ' ');
      for (char& c : line) c = static_cast<char>(randomByte(random));
      if (trial % 5 == 4) line[random() % length] = trial % 2 ? '\r' : '\n';
      std::string text = maskedText(line).substr(0, length);
      if (trial % 4 == 1) text[random() % length] = static_cast<char>(randomByte(random));
      if (trial % 4 == 3) text = maskedText(std::string(m, '\xE3')).substr(0, length);
      // At an alignment of its own, followed by bytes that must not count.
      const size_t align = random() % 16;
      std::string lineAt = std::string(align, '#') + line + std::string(16, '\n');
      std::string textAt = std::string(15 - align, '#') + text + std::string(16, 'A');
      const auto* l = reinterpret_cast<const uint8_t*>(lineAt.data()) + align;
      const auto* t = reinterpret_cast<const uint8_t*>(textAt.data()) + 15 - align;
      const size_t readable = trial % 2 ? m + 16 : 0;
      const TextDifferences want = referenceCheck(l, m, t, length);
      EXPECT_TRUE(same(checkLinePlain(l, m, readable, t, length), want))
          << "plain loop: length " << length << ", line " << m << ", trial " << trial;
#if KIT_VECTOR
      EXPECT_TRUE(
          same(checkLineVector(l, m, readable, t, length, readable ? length + 16 : length), want))
          << "vector: length " << length << ", line " << m << ", trial " << trial;
#endif
    }
  }
}

// A text made from its line matches it at every length, the ones whose compared part is not
// a multiple of sixteen included; a change at any compared position is seen.
TEST(TextCompare, AValidTextMatchesAtEveryLength) {
  std::mt19937 random(7);
  for (size_t n = format::kCodeLength; n <= 80; ++n) {
    std::string line(n, ' ');
    for (char& c : line) c = static_cast<char>(randomByte(random));
    const std::string text = maskedText(line);
    const auto* l = reinterpret_cast<const uint8_t*>(line.data());
    const TextDifferences d =
        checkLine(l, n, 0, reinterpret_cast<const uint8_t*>(text.data()), n, n);
    EXPECT_FALSE(d.letter || d.letterOrDigit) << "length " << n;
    for (size_t at = format::kCodeLength; at < n; ++at) {
      const uint8_t b = l[at];
      const bool compared = format::becomesFiller(b) || (b >= '0' && b <= '9') ||
                            ((b | 0x20) >= 'a' && (b | 0x20) <= 'z');
      if (!compared) continue;
      std::string changed = text;
      changed[at] = changed[at] == 'Q' ? 'R' : 'Q';  // no fingerprint letter is "Q" or above
      const TextDifferences e =
          checkLine(l, n, 0, reinterpret_cast<const uint8_t*>(changed.data()), n, n);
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
