/*
 * Checks the Shift-JIS code from three sides: the conversion against the C library's iconv for all
 * one-byte and two-byte inputs, the two incremental scanners against tables of worked cases, and
 * the streaming source through short reads, seeks and input that does not decode. The scanners'
 * inputs are cut at each possible point, so the state of a half-read character must survive from
 * one feed to the next. Small helpers reduce a conversion or a whole read to a string and a flag,
 * which the tests compare.
 */
#include "common/shift_jis.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

#include "tests/support/memory_doubles.h"

namespace kit {
namespace {

using testing::memoryReader;

// What the C library's converter makes of `bytes` as CP932, in UTF-8; false when it refuses
// them.
bool byIconv(iconv_t cd, const std::string& bytes, std::string* utf8) {
  // One descriptor serves all the comparisons, so it goes back to its initial state here: what a
  // refused input left behind must not affect the next one.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  std::string in = bytes;
  char out[32];
  char* inp = in.data();
  char* outp = out;
  size_t inLeft = in.size(), outLeft = sizeof out;
  // A lone lead byte such as 93 is incomplete input, which iconv reports as an error, so a
  // character cut short counts as refused here just as it does in shiftJisToUtf8.
  if (iconv(cd, &inp, &inLeft, &outp, &outLeft) == static_cast<size_t>(-1) || inLeft != 0)
    return false;
  // A call without input writes out what the converter may still hold back. The caller's string is
  // assigned after this succeeds, so a refusal leaves it untouched.
  if (iconv(cd, nullptr, nullptr, &outp, &outLeft) == static_cast<size_t>(-1)) return false;
  utf8->assign(out, outp);
  return true;
}

bool ours(const std::string& bytes, std::string* utf8) {
  // The conversion appends, and on failure leaves its output as it was; clearing first makes a
  // refusal give an empty string, which the expected values below rely on.
  utf8->clear();
  return shiftJisToUtf8(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), utf8);
}

// Every single byte and every two bytes: the kit's table gives what iconv gives, except that
// it leaves the user-defined lead bytes F0 to F9 undefined (iconv maps them to private use).
TEST(ShiftJis, TheTableIsIconvsCp932) {
  iconv_t cd = iconv_open("UTF-8", "CP932");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1)) << "no CP932 in this C library";
  int defined = 0, differences = 0;
  auto compare = [&](const std::string& bytes, bool userDefined) {
    std::string want, got;
    const bool iconvOk = byIconv(cd, bytes, &want);
    const bool ok = ours(bytes, &got);
    // Under a user-defined lead byte the table must refuse, whatever iconv says. Elsewhere both
    // must accept or both refuse, and the texts are compared when they accept.
    const bool same = userDefined ? !ok : (ok == iconvOk && (!ok || got == want));
    // Mismatches go on being counted after the tenth, but are no longer printed, so a table that
    // is wrong throughout does not flood the log.
    if (!same && ++differences <= 10) {
      ADD_FAILURE() << "bytes " << std::hex << static_cast<int>(static_cast<uint8_t>(bytes[0]))
                    << (bytes.size() > 1 ? " " : "")
                    << (bytes.size() > 1 ? static_cast<int>(static_cast<uint8_t>(bytes[1])) : 0)
                    << ": table " << ok << " '" << got << "', iconv " << iconvOk << " '" << want
                    << "'";
    }
    const uint8_t first = static_cast<uint8_t>(bytes[0]);
    // Inputs such as 41 42 or B1 B2 decode too, but as two single-byte characters; the test on the
    // first byte keeps them out of this count.
    if (ok && bytes.size() == 2 && ((first >= 0x81 && first <= 0x9F) || first >= 0xE0)) ++defined;
  };
  for (int a = 0; a < 256; ++a) {
    compare(std::string(1, static_cast<char>(a)), false);
    for (int b = 0; b < 256; ++b)
      compare(std::string{static_cast<char>(a), static_cast<char>(b)}, a >= 0xF0 && a <= 0xF9);
  }
  iconv_close(cd);
  EXPECT_EQ(differences, 0);
  // Two converters that refused everything would also show no differences; the fixed total rules
  // that out.
  EXPECT_EQ(defined, 7724);  // every two-byte character that the two converters agree on
}

TEST(ShiftJis, DecodesWholeOrNot) {
  struct Case {
    const char* name;
    std::string in;
    bool whole;
    std::string utf8;
  } cases[] = {
      {"ASCII with the backslash and tilde as they are", "a\\~,\r\n", true, "a\\~,\r\n"},
      {"kanji, half-width katakana", "\x93\x8C\x8B\x9E\xB1", true, "東京ｱ"},
      {"trail bytes that are ASCII: ソ, 表", "\x83\x5C\x95\x5C\x5C", true, "ソ表\\"},
      {"NEC and IBM extensions", "\x87\x40\xFA\x40", true, "①ⅰ"},
      {"single bytes left undefined", "\x80", false, ""},
      {"A0", "\xA0", false, ""},
      {"FD", "a\xFD", false, ""},
      {"user-defined lead byte", "\xF0\x40", false, ""},
      {"a pair that no character has", "\x85\x40", false, ""},
      {"a trail byte out of range", "\x81\x7F", false, ""},
      {"cut short by the end", "\x93\x8C\x8B", false, ""},
      // UTF-8 often decodes too, as nonsense: the count of invalid bytes tells the two apart.
      {"UTF-8 of 東京", "\xE6\x9D\xB1\xE4\xBA\xAC", true, "譚ｱ莠ｬ"},
  };
  for (const Case& c : cases) {
    std::string got;
    EXPECT_EQ(ours(c.in, &got), c.whole) << c.name;
    EXPECT_EQ(got, c.utf8) << c.name;
    // Cutting 93 8C 8B 9E B1 after one byte leaves the lead 93 waiting for 8C in the second feed.
    // The cuts at 0 and at the full size feed an empty piece, which must change nothing.
    for (size_t split = 0; split <= c.in.size(); ++split) {  // fed in two pieces
      ShiftJisCheck check;
      const auto* p = reinterpret_cast<const uint8_t*>(c.in.data());
      check.feed(p, split);
      check.feed(p + split, c.in.size() - split);
      EXPECT_EQ(check.end(), c.whole) << c.name << " split at " << split;
    }
  }
}

// The rows follow from the range allowed for the second byte. After ED it is 80 to 9F, so in ED A0
// 80 the A0 breaks the character and all three bytes count as invalid. After E0 it starts at A0,
// so C0 AF E0 9F BF gives two invalid bytes and then three more.
TEST(Utf8Census, CountsInvalidBytesAndLongCharacters) {
  struct Case {
    const char* name;
    std::string in;
    int64_t invalid, longCharacters;
  } cases[] = {
      {"ASCII", "abc,\r\n", 0, 0},
      {"two, three and four bytes", "\xC3\xA9\xE6\x9D\xB1\xF0\x9F\x98\x80", 0, 3},
      {"Shift-JIS: the lead is a continuation byte", "\x93\x8C\x8B\x9E", 4, 0},
      {"Shift-JIS that looks like UTF-8 in part", "\xE6\x9D\x41", 2, 0},
      {"a character broken off restarts at the byte that broke it", "\xE6\x9D\xE6\x9D\xB1", 2, 1},
      {"surrogate", "\xED\xA0\x80", 3, 0},
      {"overlong", "\xC0\xAF\xE0\x9F\xBF", 5, 0},
      {"above U+10FFFF", "\xF4\x90\x80\x80", 4, 0},
      {"cut short by the end", "a\xE6\x9D", 2, 0},
  };
  for (const Case& c : cases) {
    for (size_t split = 0; split <= c.in.size(); ++split) {
      Utf8Census census;
      const auto* p = reinterpret_cast<const uint8_t*>(c.in.data());
      census.feed(p, split);
      census.feed(p + split, c.in.size() - split);
      // For "a" E6 9D the character begun at E6 is still open after the last feed; its two bytes
      // enter the invalid count here.
      census.finish();
      EXPECT_EQ(census.invalidBytes(), c.invalid) << c.name << " split at " << split;
      EXPECT_EQ(census.longCharacters(), c.longCharacters) << c.name << " split at " << split;
    }
  }
}

// Reads a ShiftJisSource through reads of `step` bytes.
std::string readAll(ShiftJisSource& source, size_t step, bool* failed) {
  std::string out;
  // The buffer bounds the step: callers must pass no more than 64.
  uint8_t buf[64];
  // A short read is not the end; zero is, and a negative result is an error.
  for (long long got; (got = source.read(buf, step)) != 0;) {
    if (got < 0) {
      *failed = true;
      return out;
    }
    out.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(got));
  }
  *failed = false;
  return out;
}

TEST(ShiftJisSource, ConvertsAFileInPiecesOfAnyLength) {
  const std::string sjis = "\x93\x8C\x8B\x9E,\x83\x5C\xB1\r\nabc,\x95\x5C\\\n";
  const std::string utf8 = "東京,ソｱ\r\nabc,表\\\n";
  for (const std::string& mark : {std::string(), std::string("\xEF\xBB\xBF")}) {
    // Steps of 1 and 2 are shorter than the three UTF-8 bytes of a kanji, so the source has to
    // hold back the rest and hand it out in later reads.
    for (size_t step : {1, 2, 3, 5, 64}) {
      for (size_t chunk : {1, 3, 4096}) {
        ByteReader raw = memoryReader(mark + sjis, chunk);
        ShiftJisSource source(raw);
        bool failed = true;
        EXPECT_EQ(readAll(source, step, &failed), mark + utf8) << step << " " << chunk;
        EXPECT_FALSE(failed);
      }
    }
  }
}

TEST(ShiftJisSource, SeeksInConvertedPositions) {
  const std::string sjis = "\x93\x8C\x8B\x9E,\x83\x5C";
  ByteReader raw = memoryReader(sjis);
  // The reader owns the source, but the source just refers to raw, so raw is declared first and
  // destroyed last.
  ByteReader converted(std::make_unique<ShiftJisSource>(raw));
  std::string all;
  for (int c; (c = converted.get()) != ByteReader::kEnd;) all.push_back(static_cast<char>(c));
  EXPECT_EQ(all, "東京,ソ");
  // The text has 3 + 3 + 1 + 3 = 10 bytes. Position 7 begins the last character, 4 lies inside the
  // second one, and 10 is the end, where the seek succeeds and get gives kEnd. The order mixes
  // seeks back and forward.
  for (int64_t at : {7, 0, 3, 10, 4}) {
    ASSERT_TRUE(converted.seek(at)) << at;
    EXPECT_EQ(converted.get(),
              at < 10 ? static_cast<uint8_t>(all[static_cast<size_t>(at)]) : ByteReader::kEnd)
        << at;
  }
  EXPECT_FALSE(converted.failed());
}

TEST(ShiftJisSource, WhatDoesNotDecodeIsAReadError) {
  // The three inputs fail in different ways: an undefined single byte, a lead byte with nothing
  // after it, and a pair without a character.
  for (const std::string& bad :
       {std::string("ab\x80"), std::string("ab\x93"), std::string("\x85\x40")}) {
    ByteReader raw = memoryReader(bad);
    ShiftJisSource source(raw);
    bool failed = false;
    readAll(source, 64, &failed);
    EXPECT_TRUE(failed) << bad;
  }
}

}  // namespace
}  // namespace kit
