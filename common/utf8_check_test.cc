#include "common/utf8_check.h"

#include <gtest/gtest.h>

#include <string>

namespace kit {
namespace {

bool wellFormed(const std::string& text) {
  Utf8Check check;
  check.feed(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  return check.end();
}

TEST(Utf8Check, FollowsTheUnicodeDefinition) {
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
  check.feed('a');
  EXPECT_TRUE(check.end());  // the next text is judged on its own
}

}  // namespace
}  // namespace kit
