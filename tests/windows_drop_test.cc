// The drag-and-drop batch files of the release package, run from the unpacked package as
// Explorer runs them: "cmd /c" with the batch file's full path and the full Windows paths of
// the dropped files, under wine with a Japanese locale. Each run ends with a pause, which is
// fed from standard input. The outputs must be those that the programs make when run by hand
// in the table's folder, and nothing else may be left anywhere.
#include <gtest/gtest.h>
#include <sys/stat.h>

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

const std::vector<std::string> kJapanese = {"LANG=ja_JP.UTF-8", "LC_ALL=ja_JP.UTF-8"};

// A Linux path as wine's Z: drive shows it.
std::string windowsPath(const std::string& path) {
  std::string out = "Z:";
  for (char c : path) out.push_back(c == '/' ? '\\' : c);
  return out;
}

// The command line of "cmd /c" is read as cmd reads it: wine drops a lone "%" there, so a
// path's "%" travels as "%%" (the batch file gets the path with one).
std::string onCommandLine(const std::string& path) {
  std::string out;
  for (char c : path) out += c == '%' ? std::string("%%") : std::string(1, c);
  return out;
}

// A folder with a blank and a Japanese name, and names with &, (, ), ^, % and !; 表 ends in
// the byte of a backslash in code page 932.
const std::string kFolder = "\xE8\xA1\xA8 & (old) 100% ^x! \xE5\x9C\xB0\xE5\x90\x8D";  // 表 … 地名
const std::string kBase = "\xE5\x9C\xB0\xE5\x90\x8D & 1";                              // 地名 & 1
const std::string kSjisBase = "\x92\x6E\x96\xBC & 1";  // the same in code page 932
const std::string kTable = "k1,v,\xE6\x9D\xB1\xE4\xBA\xAC,\xE3\x81\xA1\r\nk2,w,text,more\r\n";

class WindowsDrop : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testing::kitToolsUnderWine());
    if (!testing::japaneseLocaleInstalled())
      GTEST_SKIP() << "the ja_JP.UTF-8 locale is not installed";
    // What the pause prints in this locale, when a key is fed to it.
    pauseText_ = testing::runKitTool("cmd", {"/c", "pause"}, cwd_.path(), kJapanese, &kKeys).out;
    ASSERT_FALSE(pauseText_.empty());
  }

  // Drops `files` (Linux paths) on the batch file of the package.
  testing::ProcessResult drop(const std::string& batch, const std::vector<std::string>& files) {
    std::vector<std::string> args = {"/c", windowsPath(std::string(KIT_PACKAGE_DIR) + "/" + batch)};
    for (const std::string& f : files) args.push_back(onCommandLine(windowsPath(f)));
    return testing::runKitTool("cmd", args, cwd_.path(), kJapanese, &kKeys);
  }

  // The program run by hand in `dir` with the base name kBase: its output. Wine hands the
  // program the name in code page 932, as the command processor does.
  std::string byHand(const std::string& tool, const std::string& dir) {
    return testing::runKitTool(tool, {kBase}, dir, kJapanese).out;
  }

  const std::string kKeys = "\r\n\r\n";
  testing::TempDir cwd_;  // where cmd starts, as Explorer's current folder
  std::string pauseText_;
};

// Makes a folder of that name under `parent` with the source table and category file.
std::string tableFolder(const testing::TempDir& parent, const std::string& name) {
  std::string dir = parent.file(name);
  EXPECT_EQ(mkdir(dir.c_str(), 0755), 0);
  writeFolder(dir, {{kBase + ".csv", kTable}, {kBase + ".tx1", "\xE5\x9C\xB0\xE5\x90\x8D"}});
  return dir;
}

// The heading that a batch file shows above the files whose run failed.
std::string failedHeading() { return readFile(std::string(KIT_PACKAGE_DIR) + "/drop-failed.txt"); }

TEST_F(WindowsDrop, WithoutAFileItShowsHowToUseItAndPauses) {
  const std::string usage = readFile(std::string(KIT_PACKAGE_DIR) + "/drop-usage.txt");
  for (const char* batch : {"csvmask-drop.bat", "backfill-drop.bat"}) {
    testing::ProcessResult r = drop(batch, {});
    EXPECT_EQ(r.status, 0) << batch;
    EXPECT_EQ(r.out, usage + pauseText_) << batch;
    EXPECT_TRUE(readFolder(cwd_.path()).empty()) << batch;
  }
}

// The three steps by drag-and-drop, as the guide tells them: the table onto csvmask-drop.bat,
// the ".gpi" file onto backfill-drop.bat. Each output lies beside the table, as by hand.
TEST_F(WindowsDrop, OneFileThroughBothSteps) {
  testing::TempDir parent, twin;
  const std::string dir = tableFolder(parent, kFolder);
  const std::string byHandDir = tableFolder(twin, "by hand");

  testing::ProcessResult mask = drop("csvmask-drop.bat", {dir + "/" + kBase + ".csv"});
  const std::string maskedByHand = byHand("csvmask", byHandDir);
  EXPECT_EQ(mask.status, 0);
  EXPECT_EQ(mask.out, maskedByHand + pauseText_);
  EXPECT_EQ(readFolder(dir), readFolder(byHandDir));

  for (const std::string& d : {dir, byHandDir}) {
    ASSERT_EQ(testing::runHelper("gpi_standin", {"123456.csv", kBase + ".gpi"}, d).status, 0);
  }
  testing::ProcessResult fill = drop("backfill-drop.bat", {dir + "/" + kBase + ".gpi"});
  const std::string filledByHand = byHand("backfill", byHandDir);
  EXPECT_EQ(fill.status, 0);
  EXPECT_EQ(fill.out, filledByHand + pauseText_);
  EXPECT_EQ(filledByHand, formatMessage(msg::kSummary, {2}));
  EXPECT_EQ(readFolder(dir), readFolder(byHandDir));
  EXPECT_EQ(
      testing::runHelper("gpi_texts", {kBase + ".gpi"}, dir).out,
      "\xE5\x9C\xB0\xE5\x90\x8D\n\xE6\x9D\xB1\xE4\xBA\xAC | \xE3\x81\xA1   \ntext   | more  \n");
  EXPECT_TRUE(readFolder(cwd_.path()).empty());
}

// Three files at once, one of each kind the guide names (the table, the category file, and a
// table with a format error), two of them with notes: each runs in its own folder, in order,
// and once the last has run the window shows each file's path and then its messages, then
// the heading of failed runs and the file whose run failed (its path as Windows shows it),
// and the batch file ends with -1.
TEST_F(WindowsDrop, ThreeFilesAtOnce) {
  testing::TempDir parent, twin;
  const std::string first = tableFolder(parent, kFolder);
  const std::string second = tableFolder(parent, "second (copy) & more");
  const std::string third = tableFolder(parent, "third 50%");
  const std::string firstByHand = tableFolder(twin, "1");
  const std::string secondByHand = tableFolder(twin, "2");
  const std::string thirdByHand = tableFolder(twin, "3");
  for (const std::string& d : {first, firstByHand})  // a header row
    writeFolder(d, {{kBase + ".csv", "lon,lat\r\n139.7,35.6,\xE6\x9D\xB1\xE4\xBA\xAC,x\r\n"}});
  for (const std::string& d : {second, secondByHand})  // a backslash kept as a character
    writeFolder(d, {{kBase + ".csv", "1,2,C:\\Users\\me,x\r\n"}});
  for (const std::string& d : {third, thirdByHand})
    writeFolder(d, {{kBase + ".csv", "no comma\r\n"}});

  testing::ProcessResult r = drop(
      "csvmask-drop.bat",
      {first + "/" + kBase + ".csv", second + "/" + kBase + ".tx1", third + "/" + kBase + ".csv"});
  const std::string table = kSjisBase + ".csv";
  const std::string outs[] = {byHand("csvmask", firstByHand), byHand("csvmask", secondByHand),
                              byHand("csvmask", thirdByHand)};
  EXPECT_EQ(outs[0], testing::maskCompleted("123456.csv") +
                         formatMessage(msg::kHeaderRow, {table, testing::linesPart({1})}));
  EXPECT_EQ(outs[1], testing::maskCompleted("123456.csv") +
                         formatMessage(msg::kBadEscape, {table, testing::linesPart({1})}));
  EXPECT_EQ(outs[2], formatMessage(msg::kFormatError, {table, 1, 5}) + msg::kHintNoComma);
  // 表 & (old) 100% ^x! 地名, as the window shows it
  const std::string sjisFolder =
      windowsPath(parent.path()) + "\\\x95\x5C & (old) 100% ^x! \x92\x6E\x96\xBC";
  const std::string paths[] = {sjisFolder + "\\" + table,
                               windowsPath(second) + "\\" + kSjisBase + ".tx1",
                               windowsPath(third) + "\\" + table};
  EXPECT_EQ(r.status, testing::kFailedStatus);
  EXPECT_EQ(r.out, paths[0] + "\r\n" + outs[0] + paths[1] + "\r\n" + outs[1] + paths[2] + "\r\n" +
                       outs[2] + failedHeading() + paths[2] + "\r\n" + pauseText_);
  EXPECT_EQ(readFolder(first), readFolder(firstByHand));
  EXPECT_EQ(readFolder(second), readFolder(secondByHand));
  EXPECT_EQ(readFolder(third), readFolder(thirdByHand));
  EXPECT_EQ(readFolder(third).size(), 2u);  // only the table and the category file
  EXPECT_TRUE(readFolder(cwd_.path()).empty());
}

// Files that a batch file does not take are named, each with what to drop, and count as failed;
// nothing runs for them: a workbook and csvmask's own masked CSV on csvmask-drop.bat, among a
// table that goes through; a table whose ".gpi" file is not beside it on backfill-drop.bat.
TEST_F(WindowsDrop, OnlyItsOwnFilesAreTaken) {
  testing::TempDir parent, twin;
  const std::string dir = tableFolder(parent, kFolder);
  const std::string byHandDir = tableFolder(twin, "by hand");
  for (const std::string& d : {dir, byHandDir})  // another table's masked CSV, for its name
    writeFolder(d, {{"123456.csv", "1,2,000001,aaaaab\r\n"}});
  writeFolder(dir, {{kBase + ".xlsx", "PK"}});
  const std::string sjisDir =
      windowsPath(parent.path()) + "\\\x95\x5C & (old) 100% ^x! \x92\x6E\x96\xBC";
  const std::string workbook = sjisDir + "\\" + kSjisBase + ".xlsx";
  const std::string masked = sjisDir + "\\123456.csv";
  const std::string table = sjisDir + "\\" + kSjisBase + ".csv";
  const std::string line = readFile(std::string(KIT_PACKAGE_DIR) + "/drop-not-table.txt");
  const std::string maskedLine = readFile(std::string(KIT_PACKAGE_DIR) + "/drop-masked-csv.txt");
  testing::ProcessResult r = drop("csvmask-drop.bat", {dir + "/" + kBase + ".xlsx",
                                                       dir + "/123456.csv", dir + "/" + kBase + ".csv"});
  const std::string maskedByHand = byHand("csvmask", byHandDir);
  EXPECT_EQ(r.status, testing::kFailedStatus);
  EXPECT_EQ(r.out, workbook + "\r\n" + workbook + line + masked + "\r\n" + masked + maskedLine +
                       table + "\r\n" + maskedByHand + failedHeading() + workbook + "\r\n" +
                       masked + "\r\n" + pauseText_);
  Files after = readFolder(byHandDir);
  after[kBase + ".xlsx"] = "PK";
  EXPECT_EQ(readFolder(dir), after);

  // One file, the table, on backfill-drop.bat with no ".gpi" file beside it.
  const std::string notGpi = readFile(std::string(KIT_PACKAGE_DIR) + "/drop-not-gpi.txt");
  testing::ProcessResult fill = drop("backfill-drop.bat", {dir + "/" + kBase + ".csv"});
  EXPECT_EQ(fill.status, testing::kFailedStatus);
  EXPECT_EQ(fill.out, table + notGpi + failedHeading() + table + "\r\n" + pauseText_);
  EXPECT_EQ(readFolder(dir).count(kBase + ".gp_"), 0u);
}

// The guide's steps word for word, with the bundled example in a folder of a Japanese name.
TEST_F(WindowsDrop, TheGuidesStepsWithTheBundledExample) {
  testing::TempDir parent;
  const std::string dir = parent.file("\xE5\x9C\xB0\xE5\x90\x8D\xE3\x81\xAE\xE8\xA1\xA8 2026");
  ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  const std::string table = readFile(std::string(KIT_EXAMPLES_DIR) + "/places.csv");
  const std::string category = readFile(std::string(KIT_EXAMPLES_DIR) + "/places.tx1");
  writeFolder(dir, {{"places.csv", table}, {"places.tx1", category}});

  testing::ProcessResult mask = drop("csvmask-drop.bat", {dir + "/places.csv"});
  EXPECT_EQ(mask.status, 0);
  EXPECT_EQ(mask.out, testing::maskCompleted("123456789012345.csv") + pauseText_);
  Files files = readFolder(dir);
  EXPECT_EQ(files.size(), 6u);
  ASSERT_EQ(files.count("123456789012345.csv"), 1u);
  EXPECT_EQ(files.count("places.tx2") + files.count("places.tx3"), 2u);

  ASSERT_EQ(testing::runHelper("gpi_standin", {"123456789012345.csv", "places.gpi"}, dir).status,
            0);
  const std::string built = readFile(dir + "/places.gpi");
  testing::ProcessResult fill = drop("backfill-drop.bat", {dir + "/places.gpi"});
  EXPECT_EQ(fill.status, 0);
  EXPECT_EQ(fill.out, formatMessage(msg::kSummary, {8}) + pauseText_);
  EXPECT_EQ(readFile(dir + "/places.gpi_org"), built);
  EXPECT_EQ(readFolder(dir).size(), 8u);  // and no places.gp_
  EXPECT_TRUE(readFolder(cwd_.path()).empty());
}

// A path that leads to no file (as when Explorer passes a path cut short) is named whole by
// the program's own message.
TEST_F(WindowsDrop, APathThatLeadsToNoFile) {
  testing::TempDir parent;
  const std::string missing = parent.file("gone") + "/" + kBase + ".gpi";
  testing::ProcessResult r = drop("backfill-drop.bat", {missing});
  std::string sjisMissing = windowsPath(parent.file("gone")) + "\\" + kSjisBase;
  EXPECT_EQ(r.status, testing::kFailedStatus);
  EXPECT_EQ(r.out, formatMessage(msg::kFileMissing, {sjisMissing}) + failedHeading() + sjisMissing +
                       ".gpi\r\n" + pauseText_);
  EXPECT_TRUE(readFolder(cwd_.path()).empty());
}

// A table whose name code page 932 cannot hold (🗼タワー), in a folder with ¥ in its name,
// dropped on both batch files: each file keeps its own Unicode name.
TEST_F(WindowsDrop, NamesThatCodePage932CannotHold) {
  testing::TempDir parent;
  const std::string dir = parent.file("\xC2\xA5 yen");
  ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  const std::string base = "\xF0\x9F\x97\xBC\xE3\x82\xBF\xE3\x83\xAF\xE3\x83\xBC";
  writeFolder(dir, {{base + ".csv", kTable}, {base + ".tx1", "\xE5\x9C\xB0\xE5\x90\x8D"}});
  testing::ProcessResult mask = drop("csvmask-drop.bat", {dir + "/" + base + ".csv"});
  EXPECT_EQ(mask.status, 0);
  EXPECT_EQ(mask.out, testing::maskCompleted("123456.csv") + pauseText_);
  const Files masked = readFolder(dir);
  ASSERT_EQ(masked.count("123456.csv"), 1u);
  EXPECT_EQ(masked.count(base + ".tx2") + masked.count(base + ".tx3"), 2u);
  ASSERT_EQ(testing::runHelper("gpi_standin", {"123456.csv", base + ".gpi"}, dir).status, 0);
  testing::ProcessResult fill = drop("backfill-drop.bat", {dir + "/" + base + ".gpi"});
  EXPECT_EQ(fill.status, 0);
  EXPECT_EQ(fill.out, formatMessage(msg::kSummary, {2}) + pauseText_);
  EXPECT_TRUE(testing::fileExists(dir + "/" + base + ".gpi_org"));
  EXPECT_TRUE(readFolder(cwd_.path()).empty());
}

}  // namespace
}  // namespace kit
