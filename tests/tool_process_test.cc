// The two programs run as whole processes in a temporary folder: the command line, the exit
// status, the console output and every file left behind. The same cases run against the
// Windows programs under wine when KIT_WINE is set.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "common/console.h"
#include "common/messages.h"
#include "tests/support/test_support.h"

namespace kit {
namespace {

using Files = std::map<std::string, std::string>;
using testing::readFolder;
using testing::runKitTool;
using testing::writeFolder;

// Expected text of a run that only prints its usage. The messages it is built from are code page
// 932 bytes, so it matches a pipe or a terminal outside a UTF-8 locale. KIT_VERSION_TEXT has to
// expand to a string literal, because it is joined to its neighbours by literal concatenation.
std::string usage(const std::string& tool) {
  return tool + " Ver" KIT_VERSION_TEXT " - Japanese text kit for GPI files\n" + msg::kUsagePrefix +
         tool + msg::kUsageSuffix;
}

// One run of one program: the folder before it, and the status, output and folder expected after
// it. The rows below fill the fields by position, so a field added or moved here changes the
// meaning of each row.
struct Case {
  const char* name;
  std::string tool;
  std::vector<std::string> args;
  // An empty map means that the program starts in an empty folder.
  Files before;
  int status;
  std::string out;
  // Inputs have to be listed again here, since the comparison is with the full contents and not
  // only with what the run added.
  Files after;  // the whole folder afterwards
};

TEST(Tools, CommandLineExitStatusAndFiles) {
  std::string longRuler;  // 259 digits and ".csv": more than a folder entry can hold
  // The masked CSV is named by a ruler with one digit for each byte of the category name: "ABC"
  // gives 123.csv. The digits wrap after 9 to 0, so the 259 bytes of the long category name give
  // 1234567890123... ending in 259 % 10 = 9, and the suffix brings the name to 263 bytes.
  for (int i = 1; i <= 259; ++i) longRuler.push_back(static_cast<char>('0' + i % 10));
  longRuler += ".csv";
  // The record has only two fields, so a completed run has nothing to move into ".tx2" and ".tx3"
  // and writes six blanks to each. Rows that must leave the folder alone use this same map as both
  // before and after.
  const Files table = {{"t.csv", "a,b\r\n"}, {"t.tx1", "ABC"}};
  Files masked = table;
  // What a completed run adds to the two inputs: the first two fields are kept, and the codes
  // 000001 and aaaaab stand for the third and fourth. All four names are new to the map; insert
  // would silently keep the old contents of a name already there.
  masked.insert(
      {{"123.csv", "a,b,000001,aaaaab\r\n"},
       {"t.tx2", "      \r\n"},
       {"t.tx3", "      \r\n"},
       {"t.tx4", testing::maskedCsvRecord("123.csv", "a,b,000001,aaaaab\r\n", "a,b\r\n", "t")}});
  const std::string completed = testing::maskCompleted("123.csv");
  // Bytes 46 and 47 are the two that a run overwrites, and after them comes one text: "EN", its
  // length 3, a zero byte and the ruler "123". The literal is split before "EN" because a hex
  // escape takes every hex digit that follows, so "\x02EN" would lose its E to the escape. The
  // zero byte is a separate string because a literal would end at it.
  const std::string gpi = std::string(46, 'h') +
                          "\x01\x02"
                          "EN\x03" +
                          std::string(1, '\0') + "123";
  // The same file after backfill: bytes 46 and 47 replaced, and "123" replaced by the category
  // name "ABC" of equal length, so the length byte and the file size stay as they were.
  const std::string patched = std::string(46, 'h') +
                              "\xE9\xFD"
                              "EN\x03" +
                              std::string(1, '\0') + "ABC";
  // For the 248-byte rows the sum is 248 + 8 for ".gpi_org" = 256, one more than the usual limit
  // of 255 bytes for a name. In the row with two arguments no table "u" exists, so a program that
  // looked at the second one would fail there. Failing rows expect the folder unchanged, which
  // also shows that no partial output stays behind.
  Case cases[] = {
      {"csvmask without an argument", "csvmask", {}, table, 0, usage("csvmask"), table},
      {"backfill without an argument", "backfill", {}, table, 0, usage("backfill"), table},
      {"csvmask --help", "csvmask", {"--help"}, table, 0, usage("csvmask"), table},
      {"backfill -h", "backfill", {"-h"}, table, 0, usage("backfill"), table},
      {"csvmask ./-h is a base name",
       "csvmask",
       {"./-h"},
       table,
       testing::kFailedStatus,
       formatMessage(msg::kFileMissing, {"./-h.csv"}),
       table},
      {"completed run", "csvmask", {"t"}, table, 0, completed, masked},
      {"only the first argument counts", "csvmask", {"t", "u"}, table, 0, completed, masked},
      {"257 bytes",
       "csvmask",
       {std::string(257, 'x')},
       table,
       testing::kFailedStatus,
       msg::kBaseNameTooLong,
       table},
      {"257 bytes, backfill",
       "backfill",
       {std::string(257, 'x')},
       {},
       testing::kFailedStatus,
       msg::kBaseNameTooLong,
       {}},
      // Its backup's name, BASE.gpi_org, would be longer than a file system takes.
      {"248 bytes, csvmask",
       "csvmask",
       {std::string(248, 'x')},
       table,
       testing::kFailedStatus,
       msg::kBaseNameTooLong,
       table},
      {"248 bytes, backfill",
       "backfill",
       {std::string(248, 'x')},
       {},
       testing::kFailedStatus,
       msg::kBaseNameTooLong,
       {}},
      {"the table's name typed with its suffix", "csvmask", {"t.csv"}, table, 0, completed,
       masked},
      {"a name with a suffix whose table is not there either",
       "csvmask",
       {"u.csv"},
       table,
       testing::kFailedStatus,
       formatMessage(msg::kFileMissing, {"u.csv.csv"}),
       table},
      {"wildcards are not expanded",
       "csvmask",
       {"t*"},
       table,
       testing::kFailedStatus,
       formatMessage(msg::kFileMissing, {"t*.csv"}),
       table},
      {"question mark is not expanded",
       "backfill",
       {"?"},
       {{"g.gpi", "x"}},
       testing::kFailedStatus,
       formatMessage(msg::kFileMissing, {"?"}),
       {{"g.gpi", "x"}}},
      {"empty base name",
       "csvmask",
       {""},
       {{".csv", "a,b\r\n"}, {".tx1", "AB"}},
       0,
       testing::maskCompleted("12.csv"),
       {{".csv", "a,b\r\n"},
        {".tx1", "AB"},
        {"12.csv", "a,b,000001,aaaaab\r\n"},
        {".tx2", "      \r\n"},
        {".tx3", "      \r\n"},
        {".tx4", testing::maskedCsvRecord("12.csv", "a,b,000001,aaaaab\r\n", "a,b\r\n", "")}}},
      {"format error",
       "csvmask",
       {"t"},
       {{"t.csv", "a,b\r\nc\r\n"}, {"t.tx1", "ABC"}},
       testing::kFailedStatus,
       formatMessage(msg::kFormatError, {"t.csv", 2, 5}) + msg::kHintNoComma,
       {{"t.csv", "a,b\r\nc\r\n"}, {"t.tx1", "ABC"}}},
      {"the first masked CSV name is the source table's: the next is taken",
       "csvmask",
       {"123"},
       {{"123.csv", "a,b\r\n"}, {"123.tx1", "ABC"}},
       0,
       testing::maskCompleted("234.csv"),
       {{"123.csv", "a,b\r\n"},
        {"123.tx1", "ABC"},
        {"234.csv", "a,b,000001,aaaaab\r\n"},
        {"123.tx2", "      \r\n"},
        {"123.tx3", "      \r\n"},
        {"123.tx4",
         testing::maskedCsvRecord("234.csv", "a,b,000001,aaaaab\r\n", "a,b\r\n", "123")}}},
      {"ruler name too long for the file system",
       "csvmask",
       {"t"},
       {{"t.csv", "a,b\r\n"}, {"t.tx1", std::string(259, 'c')}},
       testing::kFailedStatus,
       formatMessage(msg::kWriteFailed, {longRuler}),
       {{"t.csv", "a,b\r\n"}, {"t.tx1", std::string(259, 'c')}}},
      {"empty category name",
       "csvmask",
       {"t"},
       {{"t.csv", "a,b\r\n"}, {"t.tx1", "\r\nABC"}},
       testing::kFailedStatus,
       formatMessage(msg::kCategoryNameEmpty, {"t.tx1"}),
       {{"t.csv", "a,b\r\n"}, {"t.tx1", "\r\nABC"}}},
      {"byte-order mark skipped, both warnings",
       "csvmask",
       {"t"},
       {{"t.csv", "\xEF\xBB\xBFk 1,v,\x93\x8C\x80\r\n"}, {"t.tx1", "AB"}},
       0,
       testing::maskCompleted("12.csv") +
           formatMessage(msg::kFieldNotUtf8, {"t.csv", testing::linesPart({1})}) +
           formatMessage(msg::kKeyFieldMasked, {"t.csv", testing::linesPart({1})}),
       {{"t.csv", "\xEF\xBB\xBFk 1,v,\x93\x8C\x80\r\n"},
        {"t.tx1", "AB"},
        {"12.csv", "kA1,v,000001,aaaaab\r\n"},
        {"t.tx2", "\x93\x8C\x80   \r\n"},
        {"t.tx3", "      \r\n"},
        {"t.tx4", testing::maskedCsvRecord("12.csv", "kA1,v,000001,aaaaab\r\n",
                                           "\xEF\xBB\xBFk 1,v,\x93\x8C\x80\r\n", "t")}}},
      {"backfill missing input names the base name",
       "backfill",
       {"g"},
       {},
       testing::kFailedStatus,
       formatMessage(msg::kFileMissing, {"g"}),
       {}},
      {"backfill completed run",
       "backfill",
       {"g"},
       {{"g.gpi", gpi}, {"g.tx1", "ABC\r\n"}, {"g.tx2", ""}, {"g.tx3", ""}},
       0,
       formatMessage(msg::kSummary, {0}) + formatMessage(msg::kNoCode, {"g.gpi"}),
       {{"g.gpi", patched},
        {"g.gpi_org", gpi},
        {"g.tx1", "ABC\r\n"},
        {"g.tx2", ""},
        {"g.tx3", ""}}},
      {"backfill warning still exits 0",
       "backfill",
       {"g"},
       {{"g.gpi", std::string(48, 'h')}, {"g.tx1", "A"}, {"g.tx2", ""}, {"g.tx3", ""}},
       0,
       formatMessage(msg::kSummary, {0}) + formatMessage(msg::kWarning, {0, 0, 0}) +
           formatMessage(msg::kNoCode, {"g.gpi"}),
       {{"g.gpi", std::string(46, 'h') + "\xE9\xFD"},
        {"g.gpi_org", std::string(48, 'h')},
        {"g.tx1", "A"},
        {"g.tx2", ""},
        {"g.tx3", ""}}},
      {"backfill of a file that it would give back as it is changes nothing",
       "backfill",
       {"g"},
       {{"g.gpi", "xyz"}, {"g.tx1", "A"}, {"g.tx2", ""}, {"g.tx3", ""}},
       0,
       formatMessage(msg::kAlreadyFilled, {"g.gpi"}),
       {{"g.gpi", "xyz"}, {"g.tx1", "A"}, {"g.tx2", ""}, {"g.tx3", ""}}},
  };
  for (const Case& c : cases) {
    // A new folder for each row, so that no row sees the files of the one before.
    testing::TempDir dir;
    writeFolder(dir.path(), c.before);
    testing::ProcessResult r = runKitTool(c.tool, c.args, dir.path());
    // EXPECT and not ASSERT, so a failing row is reported by its name and the remaining rows still
    // run.
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(r.out, c.out) << c.name;
    // Equality of whole maps also catches a leftover or unexpected file, not just a wrong or
    // missing one.
    EXPECT_EQ(readFolder(dir.path()), c.after) << c.name;
  }
}

TEST(Tools, FolderInTheBaseName) {
  testing::TempDir dir;
  // The folder has to exist before writeFolder fills it; without it the rest of the test would
  // mean nothing, hence ASSERT.
  ASSERT_EQ(mkdir(dir.file("work").c_str(), 0755), 0);
  writeFolder(dir.file("work"), {{"t.csv", "a,b,c,d\n"}, {"t.tx1", "xy"}});
  testing::ProcessResult r = runKitTool("csvmask", {"work/t"}, dir.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, testing::maskCompleted("12.csv"));
  // The masked CSV goes to the folder the program was started in, not beside the table. The
  // subfolder "work" is not part of what readFolder returns, so this one file is the whole
  // expectation.
  EXPECT_EQ(readFolder(dir.path()), (Files{{"12.csv", "a,b,000001,aaaaab\n"}}));
  // The other outputs lie beside the table. The fields "c" and "d" are padded to six bytes, the
  // width of their codes. The record in ".tx4" takes the base name without its folder, "t" and not
  // "work/t".
  EXPECT_EQ(readFolder(dir.file("work")),
            (Files{{"t.csv", "a,b,c,d\n"},
                   {"t.tx1", "xy"},
                   {"t.tx2", "c     \r\n"},
                   {"t.tx3", "d     \n"},
                   {"t.tx4", testing::maskedCsvRecord("12.csv", "a,b,000001,aaaaab\n", "a,b,c,d\n",
                                                      "t")}}));
}

// The second run of a filled file would change no byte: it writes and renames nothing, says so
// alone and succeeds; ".gpi" and ".gpi_org" keep their bytes.
TEST(Tools, SecondBackfillRunChangesNoFile) {
  testing::TempDir dir;
  // Two texts to replace: the ruler "12", which becomes the category name "AB", and the code
  // "000001", which becomes the first line of g.tx2. Both replacements have the length of what
  // they replace (2 and 6 bytes), so the length bytes stay right.
  const std::string gpi = std::string(48, 'h') + "EN\x02" + std::string(1, '\0') + "12" + "EN\x06" +
                          std::string(1, '\0') + "000001";
  const std::string patched = std::string(46, 'h') + "\xE9\xFD" + "EN\x02" + std::string(1, '\0') +
                              "AB" + "EN\x06" + std::string(1, '\0') + "text! ";
  writeFolder(dir.path(),
              {{"g.gpi", gpi}, {"g.tx1", "AB"}, {"g.tx2", "text! \r\n"}, {"g.tx3", ""}});
  testing::ProcessResult first = runKitTool("backfill", {"g"}, dir.path());
  EXPECT_EQ(first.status, 0);
  // The file holds no letter code for g.tx3, so a warning follows the summary, and the status is
  // still 0.
  EXPECT_EQ(first.out, formatMessage(msg::kSummary, {1}) + formatMessage(msg::kWarning, {1, 1, 0}));
  // It has to run in the same folder, since its input is the file that the first run wrote.
  testing::ProcessResult second = runKitTool("backfill", {"g"}, dir.path());
  EXPECT_EQ(second.status, 0);
  EXPECT_EQ(second.out, formatMessage(msg::kAlreadyFilled, {"g.gpi"}));
  // The backup must still hold the bytes from before the first run. A second run that made its own
  // backup would put the patched bytes there and lose the original.
  EXPECT_EQ(readFolder(dir.path()), (Files{{"g.gpi", patched},
                                           {"g.gpi_org", gpi},
                                           {"g.tx1", "AB"},
                                           {"g.tx2", "text! \r\n"},
                                           {"g.tx3", ""}}));
}

// backfill with the ".gpi" file's name, when only that file is there: the base name without
// the suffix, named as typed by the base name when the file is missing.
TEST(Tools, BackfillWithTheGpiFilesName) {
  testing::TempDir dir;
  writeFolder(dir.path(), {{"t.tx1", "ABC"}});
  testing::ProcessResult missing = runKitTool("backfill", {"t.gpi"}, dir.path());
  EXPECT_EQ(missing.status, testing::kFailedStatus);
  EXPECT_EQ(missing.out, formatMessage(msg::kFileMissing, {"t.gpi"}));
  // This adds to the folder, and t.tx1 from the first step stays. That is why the next run gets
  // past t.tx1 and stops at t.tx2.
  writeFolder(dir.path(), {{"t.gpi", std::string(48, 'h')}});
  testing::ProcessResult found = runKitTool("backfill", {"t.gpi"}, dir.path());
  EXPECT_EQ(found.status, testing::kFailedStatus);
  // The name t.tx2 shows that the suffix was taken off before the text files were looked up.
  EXPECT_EQ(found.out, formatMessage(msg::kTextFileMissing, {"t.tx2"}));
}

// On a terminal the console is cleared before the first line; redirected output (every test
// above) holds the tool's lines alone.
TEST(Tools, ConsoleIsClearedOnlyOnATerminal) {
  if (testing::kitToolsUnderWine()) GTEST_SKIP() << "a terminal is tested with the native programs";
  testing::TempDir dir;
  for (std::string tool : {"csvmask", "backfill"}) {
    // The C locale keeps the messages in code page 932, which is what usage() returns.
    testing::ProcessResult r =
        testing::runOnTerminal(testing::kitToolPath(tool), {}, dir.path(), {"LC_ALL=C"});
    EXPECT_EQ(r.status, 0) << tool;
    // The two escape sequences move the cursor home and erase the screen; they are expected once,
    // ahead of the text.
    EXPECT_EQ(r.out, "\x1b[H\x1b[2J" + usage(tool)) << tool;
  }
}

// A terminal in a UTF-8 locale is given the messages in UTF-8, each name as its own bytes (a
// UTF-8 name here, and one that is no UTF-8); a terminal in another locale, and a pipe, the
// code page 932 bytes.
TEST(Tools, AUtf8TerminalGetsUtf8) {
  if (testing::kitToolsUnderWine()) GTEST_SKIP() << "a terminal is tested with the native programs";
  testing::TempDir dir;
  const std::string tokyo = "\xE6\x9D\xB1\xE4\xBA\xAC", notUtf8 = "\x93\x8C";  // 東京, 東 in CP932
  const std::string clear = "\x1b[H\x1b[2J";
  for (const std::string& base : {tokyo, notUtf8}) {
    testing::ProcessResult r = testing::runOnTerminal(testing::kitToolPath("csvmask"), {base},
                                                      dir.path(), {"LC_ALL=C.UTF-8"});
    EXPECT_EQ(r.status, testing::kFailedStatus);
    // The message is spelled out in UTF-8 because the msg constants hold code page 932 bytes. Only
    // the text around the name is converted: the second base, which is not valid UTF-8, must come
    // through byte for byte.
    EXPECT_EQ(r.out, clear + "\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB" + base +
                         ".csv\xE3\x81\x8C\xE5\xAD\x98\xE5\x9C\xA8\xE3\x81\x97\xE3\x81\xBE"
                         "\xE3\x81\x9B\xE3\x82\x93\xEF\xBC\x81\n");  // ファイル…が存在しません！
    r = testing::runOnTerminal(testing::kitToolPath("csvmask"), {base}, dir.path(),
                               {"LC_ALL=C"});
    EXPECT_EQ(r.out, clear + formatMessage(msg::kFileMissing, {base + ".csv"}));
    // The locale alone must not switch the encoding: through a pipe the same UTF-8 locale still
    // gives code page 932 bytes, and no clearing sequence.
    r = runKitTool("csvmask", {base}, dir.path(), {"LC_ALL=C.UTF-8"});
    EXPECT_EQ(r.out, formatMessage(msg::kFileMissing, {base + ".csv"}));
  }
  testing::ProcessResult usageLine =
      testing::runOnTerminal(testing::kitToolPath("backfill"), {}, dir.path(), {"LC_ALL=C.UTF-8"});
  // Written by hand in UTF-8, as usage() would give the code page 932 bytes. The literal is split
  // before the second "backfill" because its "bac" would otherwise be read as part of the hex
  // escape.
  EXPECT_EQ(usageLine.out, clear + "backfill Ver" KIT_VERSION_TEXT
                                   " - Japanese text kit for GPI files\n\xE4\xBD\xBF\xE7\x94\xA8"
                                   "\xE6\x96\xB9\xE6\xB3\x95\xEF\xBC\x9A" "backfill "
                                   "\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB\xE5\x90\x8D\n");
}

}  // namespace
}  // namespace kit
