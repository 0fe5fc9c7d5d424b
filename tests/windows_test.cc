// What only the Windows programs have: arguments split by the C runtime's rules as the
// command processor passes them, the exit code that it sees, and base names in the system's
// ANSI code page. Runs under wine (KIT_WINE), from batch files whose lines are typed bytes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>

#include "common/console.h"
#include "common/messages.h"
#include "tests/support/test_support.h"

namespace kit {
namespace {

using Files = std::map<std::string, std::string>;
using testing::readFile;
using testing::readFolder;
using testing::writeFolder;

// Runs the batch file's lines (each followed by a line that echoes the exit code) with
// "cmd /c" in `dir`; `env` is added to wine's environment.
testing::ProcessResult runBatch(const testing::TempDir& dir, const std::vector<std::string>& lines,
                                const std::vector<std::string>& env = {}) {
  std::string batch = "@echo off\r\n";
  for (const std::string& line : lines) batch += line + "\r\necho status=%ERRORLEVEL%\r\n";
  testing::writeFile(dir.file("run.bat"), batch);
  return testing::runKitTool("cmd", {"/c", "run.bat"}, dir.path(), env);
}

TEST(WindowsCommandLine, SplitByTheRuntimeRulesAndExitCodeMinusOne) {
  ASSERT_TRUE(testing::kitToolsUnderWine());
  struct Case {
    const char* line;
    std::string out;
  } cases[] = {
      {"csvmask.exe \"my table\"",
       formatMessage(msg::kFileMissing, {"my table.csv"}) + "status=-1\r\n"},
      {"csvmask.exe my table", formatMessage(msg::kFileMissing, {"my.csv"}) + "status=-1\r\n"},
      {"csvmask.exe \"\"", formatMessage(msg::kFileMissing, {".csv"}) + "status=-1\r\n"},
      {"csvmask.exe a b", formatMessage(msg::kFileMissing, {"a.csv"}) + "status=-1\r\n"},
      {"csvmask.exe\ta\tb", formatMessage(msg::kFileMissing, {"a.csv"}) + "status=-1\r\n"},
      {"csvmask.exe *", formatMessage(msg::kFileMissing, {"*.csv"}) + "status=-1\r\n"},
      {"backfill.exe t?", formatMessage(msg::kFileMissing, {"t?"}) + "status=-1\r\n"},
      {"csvmask.exe \"say \\\"hi\\\"\"",
       formatMessage(msg::kFileMissing, {"say \"hi\".csv"}) + "status=-1\r\n"},
      {"csvmask.exe", "csvmask Ver" KIT_VERSION_TEXT " - Japanese text kit for GPI files\n" +
                          std::string(msg::kUsagePrefix) + "csvmask" + msg::kUsageSuffix +
                          "status=0\r\n"},
      {"csvmask.exe \"t\" ignored", testing::maskCompleted("123.csv") + "status=0\r\n"},
  };
  for (const Case& c : cases) {
    testing::TempDir dir;
    // Files that a wildcard would match if it were expanded.
    writeFolder(dir.path(), {{"t.csv", "a,b\r\n"}, {"t.tx1", "ABC"}});
    testing::ProcessResult r = runBatch(dir, {c.line});
    // The batch file, and so cmd, ends with the exit code of the tool, as wine shows it.
    bool failed = c.out.find("status=-1") != std::string::npos;
    EXPECT_EQ(r.status, failed ? testing::kFailedStatus : 0) << c.line;
    EXPECT_EQ(r.out, c.out) << c.line;
  }
}

// On a console, "cls" through the command processor clears the screen before the first line
// (wine draws that as a screenful of cleared lines on the terminal it runs in); redirected
// output is never cleared, which every exact comparison of output shows.
TEST(WindowsConsole, ClearedOnAConsoleBeforeTheBanner) {
  ASSERT_TRUE(testing::kitToolsUnderWine());
  testing::TempDir dir;
  testing::ProcessResult r =
      testing::runOnTerminal(std::getenv("KIT_WINE"), {"csvmask"}, dir.path());
  EXPECT_EQ(r.status, 0);
  // The console draws text a character at a time between its own escape sequences, and
  // blanks as cursor moves.
  std::string text;
  for (size_t i = 0; i < r.out.size(); ++i) {
    if (r.out[i] == '\x1b' && i + 1 < r.out.size() && r.out[i + 1] == '[') {
      i += 2;
      while (i < r.out.size() && !std::isalpha(static_cast<unsigned char>(r.out[i]))) ++i;
    } else if (r.out[i] != ' ') {
      text.push_back(r.out[i]);
    }
  }
  EXPECT_NE(text.find("csvmaskVer" KIT_VERSION_TEXT "-JapanesetextkitforGPIfiles"),
            std::string::npos)
      << text;
  size_t firstLetter = r.out.find('c');  // no escape sequence of the console holds a "c"
  size_t cleared = 0;
  for (size_t at = r.out.find("\x1b[K"); at < firstLetter; at = r.out.find("\x1b[K", at + 1))
    ++cleared;
  EXPECT_GE(cleared, 10u) << "no screen was cleared before the banner";
}

// On a Japanese system the base name arrives in code page 932 and the files of the set carry
// it; wine stores such names on Linux in UTF-8.
TEST(WindowsCodePage, JapaneseBaseNameThroughTheWholeKit) {
  ASSERT_TRUE(testing::kitToolsUnderWine());
  if (!testing::japaneseLocaleInstalled())
    GTEST_SKIP() << "the ja_JP.UTF-8 locale is not installed";
  const std::vector<std::string> japanese = {"LANG=ja_JP.UTF-8", "LC_ALL=ja_JP.UTF-8"};
  const std::string sjis = "\x92\x6E\x96\xBC";          // 地名 in code page 932
  const std::string utf8 = "\xE5\x9C\xB0\xE5\x90\x8D";  // 地名 in UTF-8, as Linux names it
  // Shift-JIS texts (あ, 東京, とう), read in UTF-8.
  const std::string table = "1,\x82\xA0,\x93\x8C\x8B\x9E,\x82\xC6\x82\xA4\r\n";
  const std::string tokyo = "\xE6\x9D\xB1\xE4\xBA\xAC", tou = "\xE3\x81\xA8\xE3\x81\x86";

  testing::TempDir dir;
  writeFolder(dir.path(), {{utf8 + ".csv", table}, {utf8 + ".tx1", "AB"}});
  testing::ProcessResult mask = runBatch(dir, {"csvmask.exe " + sjis}, japanese);
  EXPECT_EQ(mask.out,
            testing::maskCompleted("12.csv") +
                formatMessage(msg::kShiftJisConverted, {sjis + ".csv"}) +
                formatMessage(msg::kKeyFieldMasked, {sjis + ".csv", testing::linesPart({1})}) +
                "status=0\r\n");
  Files masked = readFolder(dir.path());
  EXPECT_EQ(masked.at("12.csv"), "1,AAA,000001,aaaaab\r\n");
  EXPECT_EQ(masked.at(utf8 + ".tx2"), tokyo + "\r\n");
  EXPECT_EQ(masked.at(utf8 + ".tx3"), tou + "\r\n");

  ASSERT_EQ(testing::runHelper("gpi_standin", {"12.csv", utf8 + ".gpi"}, dir.path()).status, 0);
  testing::ProcessResult fill =
      runBatch(dir, {"backfill.exe " + sjis, "backfill.exe " + sjis + "x"}, japanese);
  EXPECT_EQ(fill.out, formatMessage(msg::kSummary, {1}) + "status=0\r\n" +
                          formatMessage(msg::kFileMissing, {sjis + "x"}) + "status=-1\r\n");
  EXPECT_EQ(testing::runHelper("gpi_texts", {utf8 + ".gpi"}, dir.path()).out,
            "AB\n" + tokyo + " | " + tou + "\n");
  EXPECT_TRUE(testing::fileExists(dir.file(utf8 + ".gpi_org")));

  // 表 (0x95 0x5C) ends in the byte of a backslash: no folder part, so the temporary outputs
  // lie in the current folder and take their names there.
  testing::TempDir other;
  const std::string hyou = "\xE8\xA1\xA8";  // 表 in UTF-8, as Linux names it
  writeFolder(other.path(), {{hyou + ".csv", "1,a,text,more\r\n"}, {hyou + ".tx1", "AB"}});
  testing::ProcessResult second = runBatch(other, {"csvmask.exe \x95\x5C"}, japanese);
  EXPECT_EQ(second.out, testing::maskCompleted("12.csv") + "status=0\r\n");
  EXPECT_EQ(readFolder(other.path()),
            (Files{{hyou + ".csv", "1,a,text,more\r\n"},
                   {hyou + ".tx1", "AB"},
                   {hyou + ".tx2", "text  \r\n"},
                   {hyou + ".tx3", "more  \r\n"},
                   {hyou + ".tx4", testing::maskedCsvRecord("12.csv", "1,a,000001,aaaaab\r\n",
                                                            "1,a,text,more\r\n", hyou)},
                   {"12.csv", "1,a,000001,aaaaab\r\n"},
                   {"run.bat", readFile(other.file("run.bat"))}}));
}

// Names that code page 932 cannot hold (an emoji, an accented letter) and a ¥ in a folder's
// name go through both tools as Windows holds them: every file takes its own Unicode name, and
// no character becomes another (¥ would have been a backslash). Messages show such names in
// code page 932 with "?" for what it cannot hold.
TEST(WindowsNames, UnicodeNamesThroughBothTools) {
  ASSERT_TRUE(testing::kitToolsUnderWine());
  if (!testing::japaneseLocaleInstalled())
    GTEST_SKIP() << "the ja_JP.UTF-8 locale is not installed";
  const std::vector<std::string> japanese = {"LANG=ja_JP.UTF-8", "LC_ALL=ja_JP.UTF-8"};
  const std::string tower = "\xF0\x9F\x97\xBC\xE3\x82\xBF\xE3\x83\xAF\xE3\x83\xBC";  // 🗼タワー
  const std::string yenFolder =
      "\xC2\xA5"
      "folder";  // ¥folder
  for (const std::string& base : {tower, std::string("Caf\xC3\xA9"), yenFolder + "/t"}) {
    testing::TempDir dir;
    if (base == yenFolder + "/t") {
      ASSERT_EQ(mkdir(dir.file(yenFolder).c_str(), 0755), 0);
    }
    writeFolder(dir.path(), {{base + ".csv", "139.7,35.6,\xE6\x9D\xB1\xE4\xBA\xAC,x\r\n"},
                             {base + ".tx1", "AB"}});
    testing::ProcessResult mask = testing::runKitTool("csvmask", {base}, dir.path(), japanese);
    EXPECT_EQ(mask.out, testing::maskCompleted("12.csv")) << base;
    EXPECT_EQ(mask.status, 0) << base;
    EXPECT_TRUE(testing::fileExists(dir.file(base + ".tx2"))) << base;
    EXPECT_TRUE(testing::fileExists(dir.file(base + ".tx3"))) << base;
    EXPECT_TRUE(testing::fileExists(dir.file(base + ".tx4"))) << base;
    ASSERT_EQ(testing::runHelper("gpi_standin", {"12.csv", base + ".gpi"}, dir.path()).status, 0);
    testing::ProcessResult fill = testing::runKitTool("backfill", {base}, dir.path(), japanese);
    EXPECT_EQ(fill.out, formatMessage(msg::kSummary, {1})) << base;
    EXPECT_EQ(testing::runHelper("gpi_texts", {base + ".gpi"}, dir.path()).out,
              "AB\n\xE6\x9D\xB1\xE4\xBA\xAC | x     \n")
        << base;
  }
  // A message names what code page 932 cannot hold with "?".
  testing::TempDir dir;
  testing::ProcessResult missing =
      testing::runKitTool("csvmask", {"Caf\xC3\xA9"}, dir.path(), japanese);
  EXPECT_EQ(missing.out, formatMessage(msg::kFileMissing, {"Caf?.csv"}));
  // The limit of 256 counts the bytes in code page 932 (地 is 2 there, 3 in UTF-8), and a
  // character that it cannot hold as 2 bytes for each UTF-16 unit.
  std::string chi127, e127;
  for (int i = 0; i < 127; ++i) chi127 += "\xE5\x9C\xB0", e127 += "\xC3\xA9";
  const std::string sjisChi127 = [] {
    std::string s;
    for (int i = 0; i < 127; ++i) s += "\x92\x6E";
    return s;
  }();
  EXPECT_EQ(testing::runKitTool("csvmask", {"d/" + chi127}, dir.path(), japanese).out,
            formatMessage(msg::kFileMissing, {"d/" + sjisChi127 + ".csv"}));
  EXPECT_EQ(testing::runKitTool("csvmask", {"d/" + chi127 + "x"}, dir.path(), japanese).out,
            msg::kBaseNameTooLong);
  EXPECT_EQ(testing::runKitTool("csvmask", {"d/" + e127 + "x"}, dir.path(), japanese).out,
            msg::kBaseNameTooLong);
}

// Output to a file and to a pipe is the same bytes: the messages in code page 932, each name
// in code page 932 as well, with nothing of the form that a console is given (UTF-16, made
// from the names as Windows holds them, which only a real console shows).
TEST(WindowsConsole, AFileAndAPipeGetTheSameBytes) {
  ASSERT_TRUE(testing::kitToolsUnderWine());
  if (!testing::japaneseLocaleInstalled())
    GTEST_SKIP() << "the ja_JP.UTF-8 locale is not installed";
  const std::vector<std::string> japanese = {"LANG=ja_JP.UTF-8", "LC_ALL=ja_JP.UTF-8"};
  const std::string utf8 = "\xE5\x9C\xB0\xE5\x90\x8D", sjis = "\x92\x6E\x96\xBC";  // 地名
  const Files inputs = {{utf8 + ".csv", "1,2,a b,c\r\n"}, {utf8 + ".tx1", "AB"}};
  testing::TempDir toFile, toPipe;
  writeFolder(toFile.path(), inputs);
  writeFolder(toPipe.path(), inputs);
  runBatch(toFile,
           {"csvmask.exe " + sjis + " > done.txt", "csvmask.exe " + sjis + "x > missing.txt"},
           japanese);
  testing::ProcessResult done = runBatch(toPipe, {"csvmask.exe " + sjis}, japanese);
  testing::ProcessResult missing = runBatch(toPipe, {"csvmask.exe " + sjis + "x"}, japanese);
  EXPECT_EQ(readFile(toFile.file("done.txt")) + "status=0\r\n", done.out);
  EXPECT_EQ(readFile(toFile.file("missing.txt")) + "status=-1\r\n", missing.out);
  EXPECT_EQ(done.out, testing::maskCompleted("12.csv") + "status=0\r\n");
  EXPECT_EQ(missing.out, formatMessage(msg::kFileMissing, {sjis + "x.csv"}) + "status=-1\r\n");
}

// On a console the messages go as UTF-16: wine's terminal shows them in its locale's UTF-8,
// with a name that code page 932 cannot hold as it is (today's bytes would show "Caf?").
TEST(WindowsConsole, AConsoleShowsNamesAsWindowsHoldsThem) {
  ASSERT_TRUE(testing::kitToolsUnderWine());
  if (!testing::japaneseLocaleInstalled())
    GTEST_SKIP() << "the ja_JP.UTF-8 locale is not installed";
  testing::TempDir dir;
  const std::string lang = std::getenv("LANG") ? std::getenv("LANG") : "";
  const std::string all = std::getenv("LC_ALL") ? std::getenv("LC_ALL") : "";
  setenv("LANG", "ja_JP.UTF-8", 1);
  setenv("LC_ALL", "ja_JP.UTF-8", 1);
  testing::ProcessResult r =
      testing::runOnTerminal(std::getenv("KIT_WINE"), {"csvmask", "Caf\xC3\xA9"}, dir.path());
  auto restore = [](const char* name, const std::string& value) {
    if (value.empty())
      unsetenv(name);
    else
      setenv(name, value.c_str(), 1);
  };
  restore("LANG", lang);
  restore("LC_ALL", all);
  std::string text;  // without the console's escape sequences, blanks and line ends
  for (size_t i = 0; i < r.out.size(); ++i) {
    if (r.out[i] == '\x1b' && i + 1 < r.out.size() && r.out[i + 1] == '[') {
      i += 2;
      while (i < r.out.size() && !std::isalpha(static_cast<unsigned char>(r.out[i]))) ++i;
    } else if (r.out[i] != ' ' && r.out[i] != '\r' && r.out[i] != '\n') {
      text.push_back(r.out[i]);
    }
  }
  // ファイルCafé.csvが存在しません！
  EXPECT_NE(text.find("\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB"
                      "Caf\xC3\xA9.csv"
                      "\xE3\x81\x8C\xE5\xAD\x98\xE5\x9C\xA8\xE3\x81\x97\xE3\x81\xBE\xE3\x81\x9B"
                      "\xE3\x82\x93\xEF\xBC\x81"),
            std::string::npos)
      << text;
}

// Windows compares names in any case: a suffix typed in capitals is a suffix too.
TEST(WindowsCommandLine, ASuffixInCapitals) {
  ASSERT_TRUE(testing::kitToolsUnderWine());
  testing::TempDir dir;
  writeFolder(dir.path(), {{"t.csv", "a,b\r\n"}, {"t.tx1", "ABC"}});
  testing::ProcessResult r = testing::runKitTool("csvmask", {"t.CSV"}, dir.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, testing::maskCompleted("123.csv"));
  EXPECT_EQ(readFolder(dir.path()).count("t.tx2"), 1u);
}

// The lock that keeps runs apart, held by a helper of the test's own (a Windows program that
// takes it as the tools do): each run finds the folder held and touches nothing; once the
// helper lets go, a run goes ahead. No timing decides anything: the helper says when it holds
// the lock, and holds it until the test says.
TEST(WindowsLock, AFolderHeldByAnotherRunIsLeftAlone) {
  ASSERT_TRUE(testing::kitToolsUnderWine());
  testing::TempDir dir;
  writeFolder(dir.path(), {{"t.csv", "a,b\r\n"},
                           {"t.tx1", "ABC"},
                           {"t.gpi", std::string(48, 'h')},
                           {".csvmask-plan-AAAAAA", "-\tt.tx2\n"}});
  const int helper =
      testing::startProcess(std::getenv("KIT_WINE"), {"hold_folder_lock.exe", "."}, dir.path());
  for (int i = 0; i < 3000 && !testing::fileExists(dir.file("held")); ++i) usleep(20000);
  ASSERT_TRUE(testing::fileExists(dir.file("held")));
  const Files before = readFolder(dir.path());
  for (const char* tool : {"csvmask", "backfill"}) {
    testing::ProcessResult r = testing::runKitTool(tool, {"t"}, dir.path());
    EXPECT_EQ(r.status, testing::kFailedStatus) << tool;
    EXPECT_EQ(r.out, msg::kFolderBusy) << tool;
    EXPECT_EQ(readFolder(dir.path()), before) << tool;
  }
  testing::writeFile(dir.file("release"), "");
  EXPECT_EQ(testing::waitForProcess(helper), 0);
  testing::ProcessResult r = testing::runKitTool("csvmask", {"t"}, dir.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, testing::maskCompleted("123.csv"));
}

// A table held open by another program, sharing nothing, is named as a file in use, and nothing
// is created; once the program lets go, the run goes through.
TEST(WindowsFilesInUse, AnInputHeldByAnotherProgramIsNamed) {
  testing::TempDir dir;
  writeFolder(dir.path(), {{"t.csv", "a,b\r\n"}, {"t.tx1", "AB"}});
  const int helper = testing::startProcess(std::getenv("KIT_WINE"),
                                           {"hold_file.exe", "t.csv", "exclusive"}, dir.path());
  for (int i = 0; i < 3000 && !testing::fileExists(dir.file("held")); ++i) usleep(20000);
  ASSERT_TRUE(testing::fileExists(dir.file("held")));
  const Files before = readFolder(dir.path());
  testing::ProcessResult held = testing::runKitTool("csvmask", {"t"}, dir.path());
  EXPECT_EQ(held.status, testing::kFailedStatus);
  EXPECT_EQ(held.out, formatMessage(msg::kCannotOpen, {"t.csv"}));
  EXPECT_EQ(readFolder(dir.path()), before);
  testing::writeFile(dir.file("release"), "");
  EXPECT_EQ(testing::waitForProcess(helper), 0);
  testing::ProcessResult r = testing::runKitTool("csvmask", {"t"}, dir.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, testing::maskCompleted("12.csv"));
}

}  // namespace
}  // namespace kit
