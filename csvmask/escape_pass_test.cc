#include "csvmask/escape_pass.h"

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace kit {
namespace {

TEST(EscapePass, MapsEscapesToEscapeBytes) {
  struct Case {
    const char* name;
    std::string in, want;
  } cases[] = {
      {"empty", "", ""},
      {"escaped comma", "a\\,b",
       "a\x12"
       "b"},
      {"escaped n", "a\\nb",
       "a\x11"
       "b"},
      // A backslash that escapes nothing stays, and the byte after it is read afresh.
      {"upper-case N: the backslash stays", "a\\Nb", "a\\Nb"},
      {"a yen amount", "\\1200", "\\1200"},
      {"a Windows path", "C:\\Users\\akiba", "C:\\Users\\akiba"},
      {"a kept backslash before an escape", "\\x\\,", "\\x\x12"},
      {"a kept backslash before a quote", "\\a\"", "\\a\x13"},
      {"escaped backslash does not escape n", "\\\\n", "\\n"},
      {"three backslashes and n", "\\\\\\n", "\\\x11"},
      {"escaped quote is a plain quote", "\\\"", "\""},
      {"quoted field", "a,\"xy\",b", "a,\x13xy\x13,b"},
      {"backslash before CR LF stays", "a\\\r\nb\\\n", "a\\\r\nb\\\n"},
      {"backslash at the very end stays", "ab\\", "ab\\"},
      {"Shift-JIS second byte 0x5C escapes the comma", "\x83\x5C,", "\x83\x12"},
      {"doubled 0x5C keeps the character", "\x83\x5C\x5C,", "\x83\x5C,"},
      {"escape bytes already present pass through", "\x11\x12\x13", "\x11\x12\x13"},
      {"other bytes pass through", std::string("\r\n\r\x00\x1A\xFF\n", 8),
       std::string("\r\n\r\x00\x1A\xFF\n", 8)},
      {"byte-order mark alone", "\xEF\xBB\xBF", ""},
      {"byte-order mark before a record",
       "\xEF\xBB\xBF"
       "a,\"b\"\r\n",
       "a,\x13"
       "b\x13\r\n"},
      {"second byte-order mark is text",
       "\xEF\xBB\xBF\xEF\xBB\xBF"
       "a",
       "\xEF\xBB\xBF"
       "a"},
      {"byte-order mark not at the start is text", "a\xEF\xBB\xBF", "a\xEF\xBB\xBF"},
      {"first two bytes of a mark are text",
       "\xEF\xBB"
       "a",
       "\xEF\xBB"
       "a"},
      {"first byte of a mark, then a backslash", "\xEF\\,", "\xEF\x12"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(testing::throughStage(c.in, escapeSource), c.want) << c.name;
  }
}

}  // namespace
}  // namespace kit
