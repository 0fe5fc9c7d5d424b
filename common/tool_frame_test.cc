/*
 * Checks the message formatter and the start-up shared by the tools. The start-up is driven with a
 * built argument list and a console that collects its text, so a case can compare the decision,
 * exit status, printed lines and base name at once. One table runs without a file system, where a
 * name is taken as typed; the other supplies one in memory, where the files present decide whether
 * a typed suffix is dropped.
 */
#include "common/tool_frame.h"

#include <gtest/gtest.h>

#include "common/console.h"
#include "common/messages.h"
#include "tests/support/test_support.h"

namespace kit {
namespace {

// Arguments are used up from left to right. The value 1234567890123 does not fit in 32 bits, so it
// shows that numbers are not narrowed on the way.
TEST(FormatMessage, ReplacesEachPlaceholderInTurn) {
  std::string name = "dir/a b*.tx2";
  EXPECT_EQ(formatMessage("[%s]", {name}), "[dir/a b*.tx2]");
  EXPECT_EQ(formatMessage("%d:%d:%d", {0, -3, 1}), "0:-3:1");
  EXPECT_EQ(formatMessage("%d", {1234567890123LL}), "1234567890123");
  // A "%" in a name is copied, never read as a placeholder.
  EXPECT_EQ(formatMessage("%s=%d", {"%d%s", 7}), "%d%s=7");
  // A percent sign that starts no known placeholder is copied as it is, and needs no argument.
  EXPECT_EQ(formatMessage("100% %x", {}), "100% %x");
  // This holds when kSummary starts with a two-character placeholder and has no further one; a
  // change to the start of that message must be matched here.
  EXPECT_EQ(formatMessage(msg::kSummary, {12}), std::string("12") + (msg::kSummary + 2));
}

// One call and its whole outcome. When the start-up does not proceed, baseName is expected to stay
// empty, and out is the complete console text.
struct StartCase {
  const char* name;
  std::vector<std::string> args;  // after the program's name
  bool proceed;
  int status;
  std::string out;
  std::string baseName;
};

TEST(StartTool, ArgumentsAndBaseNameLimit) {
  const std::string usage = std::string(msg::kUsagePrefix) + "csvmask" + msg::kUsageSuffix;
  // 256 bytes with a folder part; 257 bytes; the longest last part that ".gpi_org" fits.
  const std::string b256 = std::string(128, 'd') + "/" + std::string(127, 'x');
  // The suffix ".gpi_org" has 8 bytes: 247 + 8 = 255 just fits a file name, 248 + 8 = 256 does
  // not. The limit concerns the last part alone, so the same 248 bytes pass as a folder name.
  const std::string b257(257, 'x'), last247(247, 'x'), last248(248, 'x');
  // The loop gives 127 * 2 = 254 bytes and "/a" adds 2, which lands exactly on the limit of 256. A
  // limit that counted characters could not be told from one in bytes by ASCII names alone.
  std::string sjis128;  // 128 double-byte characters, 256 bytes: the first 127 a folder
  for (int i = 0; i < 127; ++i) sjis128 += "\x82\xA0";
  sjis128 += "/a";
  StartCase cases[] = {
      {"no argument",
       {},
       false,
       0,
       "csvmask Ver" KIT_VERSION_TEXT " - Japanese text kit for GPI files\n" + usage,
       {}},
      {"--help",
       {"--help"},
       false,
       0,
       "csvmask Ver" KIT_VERSION_TEXT " - Japanese text kit for GPI files\n" + usage,
       {}},
      {"-h",
       {"-h"},
       false,
       0,
       "csvmask Ver" KIT_VERSION_TEXT " - Japanese text kit for GPI files\n" + usage,
       {}},
      {"./-h is a base name", {"./-h"}, true, 0, "", "./-h"},
      {"-h with a second argument is a base name", {"-h", "x"}, true, 0, "", "-h"},
      {"plain", {"names"}, true, 0, "", "names"},
      {"further arguments ignored", {"a", "b"}, true, 0, "", "a"},
      {"empty base name", {""}, true, 0, "", ""},
      {"extension kept", {"names.csv"}, true, 0, "", "names.csv"},
      {"wildcards kept", {"d/*?"}, true, 0, "", "d/*?"},
      {"256 bytes", {b256}, true, 0, "", b256},
      {"128 double-byte characters", {sjis128}, true, 0, "", sjis128},
      {"257 bytes", {b257}, false, -1, msg::kBaseNameTooLong, ""},
      {"last part of 247 bytes", {last247}, true, 0, "", last247},
      {"last part of 248 bytes: no room for .gpi_org",
       {last248},
       false,
       -1,
       msg::kBaseNameTooLong,
       ""},
      {"248 bytes in the folder part", {last248 + "/t"}, true, 0, "", last248 + "/t"},
  };
  for (const StartCase& c : cases) {
    std::vector<std::string> argvStrings = {"csvmask"};
    argvStrings.insert(argvStrings.end(), c.args.begin(), c.args.end());
    std::vector<char*> argv;
    // The pointers lead into argvStrings, so they are taken after its last insertion; growing it
    // later could leave them dangling.
    for (std::string& s : argvStrings) argv.push_back(s.data());
    testing::StringConsole console;
    // No file system is passed, so no suffix is looked up and "names.csv" stays whole.
    StartResult r = startTool(console, "csvmask", static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(r.proceed, c.proceed) << c.name;
    EXPECT_EQ(r.exitStatus, c.status) << c.name;
    EXPECT_EQ(console.text, c.out) << c.name;
    EXPECT_EQ(r.baseName, c.baseName) << c.name;
  }
}

// A name typed as a file manager shows it, suffix and all, is taken without the suffix when
// the tool's main input is there only without it; a name whose main input is there stands.
TEST(StartTool, ANameWithItsSuffixIsTheBaseName) {
  // 257 bytes with the suffix, 253 without (in folders, so that the last part is short).
  const std::string folders = std::string(50, 'd') + "/" + std::string(50, 'd') + "/" +
                              std::string(50, 'd') + "/" + std::string(50, 'd') + "/";
  // Four folders of 50 bytes with their slashes make 204, and 49 more give 253. The typed name of
  // 257 would be refused, but the suffix comes off before the length is measured.
  const std::string b253 = folders + std::string(49, 'a'), b257 = b253 + ".csv";
  // For "places.csv" with suffix ".csv" the start-up first looks for "places.csv.csv"; as that is
  // missing, it drops the suffix and finds "places.csv", so the base name is "places". With
  // "x.csv.csv" present the first look succeeds and "x.csv" stands, although "x.csv" exists too.
  struct Case {
    const char* name;
    std::string tool, mainSuffix, arg;
    std::vector<std::string> files;
    std::string baseName;
  } cases[] = {
      {"the table's own name", "csvmask", ".csv", "places.csv", {"places.csv"}, "places"},
      {"the category file's name", "csvmask", ".csv", "places.tx1", {"places.csv"}, "places"},
      {"a table's name", "csvmask", ".csv", "places.tx2", {"places.csv"}, "places"},
      {"the other table's name", "csvmask", ".csv", "places.tx3", {"places.csv"}, "places"},
      {"the .gpi file's name", "csvmask", ".csv", "places.gpi", {"places.csv"}, "places"},
      {"no table either way: as typed", "csvmask", ".csv", "places.csv", {}, "places.csv"},
      {"a table named x.csv.csv: as typed", "csvmask", ".csv", "x.csv", {"x.csv.csv", "x.csv"},
       "x.csv"},
      {"another suffix: as typed", "csvmask", ".csv", "places.txt", {"places.csv"}, "places.txt"},
      {"in a folder", "csvmask", ".csv", "d/places.csv", {"d/places.csv"}, "d/places"},
      {"backfill with the .gpi file's name", "backfill", ".gpi", "places.gpi", {"places.gpi"},
       "places"},
      {"backfill with the table's name", "backfill", ".gpi", "places.csv", {"places.gpi"},
       "places"},
      {"backfill as meant", "backfill", ".gpi", "places", {"places.gpi"}, "places"},
      {"before the length limit", "csvmask", ".csv", b257, {b253 + ".csv"}, b253},
  };
  for (const Case& c : cases) {
    testing::MemoryFileSystem fs;
    // The files are empty because the start-up asks whether a name exists and reads no contents.
    for (const std::string& f : c.files) fs.files[f] = "";
    std::vector<std::string> argvStrings = {c.tool, c.arg};
    std::vector<char*> argv;
    for (std::string& a : argvStrings) argv.push_back(a.data());
    testing::StringConsole console;
    StartResult r = startTool(console, c.tool, 2, argv.data(), &fs, c.mainSuffix);
    // A name that matches no file still proceeds: a missing input is not refused at this stage,
    // and nothing is printed about it.
    EXPECT_TRUE(r.proceed) << c.name;
    EXPECT_EQ(r.baseName, c.baseName) << c.name;
    EXPECT_EQ(console.text, "") << c.name;
  }
}

}  // namespace
}  // namespace kit
