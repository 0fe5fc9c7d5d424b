// The csvmask driver in a temporary folder: every file left behind and the whole output.
#include "csvmask/masking_pipeline.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/messages.h"
#include "tests/support/test_support.h"

namespace kit {
namespace {

using Files = std::map<std::string, std::string>;
using testing::readFolder;
using testing::writeFolder;

// Each test works in a folder of its own, which is the current folder, since the masked CSV
// lands there.
class MaskingPipelineTest : public ::testing::Test {
 protected:
  int run(const std::string& baseName, FileSystem& fs) {
    testing::StringConsole console;
    int status = runMaskingPipeline(fs, console, MaskingFiles::forBaseName(baseName));
    out_ = console.text;
    return status;
  }
  int run(const std::string& baseName) { return run(baseName, diskFileSystem()); }

  testing::TempDir dir_;
  testing::ScopedCwd cwd_{dir_.path()};
  std::string out_;
};

const std::string kSource =
    "k1,Title,\xE6\x9D\xB1\xE4\xBA\xAC \xE9\x83\xBD,\xE3\x81\xA1\r\n"  // 東京 都, ち
    "k2,\xE5\x90\x8D,a\\,b\\nc,\"q\"\r\n"                              // 名, a\,b\nc, "q"
    "k3,x\r\n";

// `files` with the masked CSV record that names the masked CSV `maskedCsv` among them, as
// `record`, made from the table beside it.
Files withRecord(Files files, const std::string& maskedCsv, const std::string& record = "t.tx4") {
  const std::string base = record.substr(0, record.size() - 4);
  files[record] =
      testing::maskedCsvRecord(maskedCsv, files.at(maskedCsv), files.at(base + ".csv"), base);
  return files;
}

// An input that is there but cannot be opened (another program holds it) is named as such, in
// place of the missing-file message, and nothing is created.
TEST_F(MaskingPipelineTest, AnInputThatCannotBeOpenedIsNamed) {
  const Files before = {{"t.csv", "a,b\r\n"}, {"t.tx1", "ABC"}};
  for (const char* input : {"t.csv", "t.tx1"}) {
    testing::TempDir dir;
    testing::ScopedCwd cwd(dir.path());
    writeFolder(dir.path(), before);
    testing::FaultyFileSystem fs;
    fs.failOpen.insert(input);
    EXPECT_EQ(run("t", fs), -1) << input;
    EXPECT_EQ(out_, formatMessage(msg::kCannotOpen, {input})) << input;
    EXPECT_EQ(readFolder(dir.path()), before) << input;
  }
}

TEST_F(MaskingPipelineTest, CompletedRunLeavesTheFourOutputs) {
  writeFolder(dir_.path(), {{"t.csv", kSource},
                            {"t.tx1", "ABC\r\nsecond line\r\n"},
                            {"t.cs1", "stale"},
                            {"t.tmp", "stale"}});
  EXPECT_EQ(run("t"), 0);
  EXPECT_EQ(out_, testing::maskCompleted("123.csv") +
                      formatMessage(msg::kKeyFieldMasked, {"t.csv", testing::linesPart({2})}));
  const Files want = withRecord({
      {"t.csv", kSource},
      {"t.tx1", "ABC\r\nsecond line\r\n"},
      {"123.csv",
       "k1,Title,000001JCAH,aaaaab\r\n"
       "k2,AAA,000002,aaaaac\r\n"
       "k3,x,000003,aaaaad\r\n"},
      {"t.tx2",
       "\xE6\x9D\xB1\xE4\xBA\xAC \xE9\x83\xBD\r\na\x12"
       "b\x11"
       "c \r\n      \r\n"},
      {"t.tx3", "\xE3\x81\xA1   \r\nq     \r\n      \r\n"},
  }, "123.csv");
  EXPECT_EQ(readFolder(dir_.path()), want);
}

// The intermediates are deleted anyway, so only the four outputs, and the plan made before
// they take their names, are made durable.
TEST_F(MaskingPipelineTest, OnlyTheOutputsAreMadeDurable) {
  writeFolder(dir_.path(), {{"t.csv", kSource}, {"t.tx1", "ABC"}});
  testing::FaultyFileSystem fs;
  EXPECT_EQ(run("t", fs), 0);
  std::map<std::string, Durability> created = fs.created;
  auto plan = created.begin();
  ASSERT_EQ(plan->first.substr(0, 14), ".csvmask-plan-");
  EXPECT_EQ(plan->second, Durability::kDurable);
  created.erase(plan);
  EXPECT_EQ(created, (std::map<std::string, Durability>{{"t.cs1", Durability::kScratch},
                                                        {"t.tmp", Durability::kScratch},
                                                        {"123.csv", Durability::kDurable},
                                                        {"t.tx2", Durability::kDurable},
                                                        {"t.tx3", Durability::kDurable},
                                                        {"t.tx4", Durability::kDurable}}));
}

TEST_F(MaskingPipelineTest, RulerNameFollowsTheCategoryName) {
  struct Case {
    const char* name;
    std::string category, ruler;
  } cases[] = {
      {"three characters in UTF-8", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", "123456789.csv"},
      {"the same in Shift-JIS: their UTF-8 bytes", "\x93\xFA\x96\x7B\x8C\xEA", "123456789.csv"},
      {"half-width katakana in Shift-JIS, three bytes each", "\xB1\xB2", "123456.csv"},
      {"neither UTF-8 nor Shift-JIS: the bytes", "\xFF\xFD", "12.csv"},
      {"UTF-16 LE: its UTF-8 bytes", std::string("\xFF\xFE\xE5\x65\x2C\x67\r\0x\0", 10),
       "123456.csv"},
      {"UTF-16 BE, a character outside the BMP: its UTF-8 bytes",
       std::string("\xFE\xFF\xD8\x3D\xDE\x00\0a", 8), "12345.csv"},
      {"UTF-16 cut inside a unit: the bytes", std::string("\xFF\xFE" "a\0b", 5), "12345.csv"},
      {"UTF-16 with a lone surrogate: the bytes", std::string("\xFF\xFE\x00\xD8", 4),
       "1234.csv"},
      {"twelve bytes", "abcdefghijkl", "123456789012.csv"},
      {"first line only, CR LF", "abc\r\nlonger line", "123.csv"},
      {"first line only, lone CR", "abc\rlonger line", "123.csv"},
      {"first line only, lone LF", "abc\nlonger line", "123.csv"},
  };
  for (const Case& c : cases) {
    testing::TempDir dir;
    testing::ScopedCwd cwd(dir.path());
    writeFolder(dir.path(), {{"t.csv", "a,b\r\n"}, {"t.tx1", c.category}});
    EXPECT_EQ(run("t"), 0) << c.name;
    EXPECT_EQ(readFolder(dir.path()).count(c.ruler), 1u) << c.name;
    EXPECT_EQ(readFolder(dir.path()).size(), 6u) << c.name;
  }
}

TEST_F(MaskingPipelineTest, FolderInTheBaseNameButRulerNameHere) {
  ASSERT_EQ(mkdir(dir_.file("work").c_str(), 0755), 0);
  writeFolder(dir_.file("work"), {{"t.csv", "a,b\r\n"}, {"t.tx1", "xy"}});
  EXPECT_EQ(run("work/t"), 0);
  EXPECT_EQ(readFolder(dir_.path()), (Files{{"12.csv", "a,b,000001,aaaaab\r\n"}}));
  EXPECT_EQ(readFolder(dir_.file("work")),
            (Files{{"t.csv", "a,b\r\n"},
                   {"t.tx1", "xy"},
                   {"t.tx2", "      \r\n"},
                   {"t.tx3", "      \r\n"},
                   {"t.tx4", testing::maskedCsvRecord("12.csv", "a,b,000001,aaaaab\r\n",
                                                      "a,b\r\n", "t")}}));
}

TEST_F(MaskingPipelineTest, EmptySourceTableGivesEmptyOutputs) {
  writeFolder(dir_.path(), {{"t.csv", ""}, {"t.tx1", "c"}});
  EXPECT_EQ(run("t"), 0);
  EXPECT_EQ(out_, testing::maskCompleted("1.csv"));
  EXPECT_EQ(readFolder(dir_.path()),
            withRecord({{"t.csv", ""}, {"t.tx1", "c"}, {"1.csv", ""}, {"t.tx2", ""}, {"t.tx3", ""}},
                       "1.csv"));
}

// Runs that are refused leave the folder exactly as it was, but for stale intermediates,
// which are gone; an earlier run's outputs are untouched.
TEST_F(MaskingPipelineTest, RefusedRunsTouchNothing) {
  std::string kanji20;  // 東 twenty times in Shift-JIS: 40 bytes, 60 in UTF-8
  for (int i = 0; i < 20; ++i) kanji20 += "\x93\x8C";
  const Files earlier = {
      {"123.csv", "earlier masked"}, {"t.tx2", "earlier digits"}, {"t.tx3", "earlier letters"}};
  struct Case {
    const char* name;
    Files inputs;
    std::string out;
    bool pastCreation = false;  // refused at a format error or later: stale intermediates go
  } cases[] = {
      {"source table missing", {{"t.tx1", "ABC"}}, formatMessage(msg::kFileMissing, {"t.csv"})},
      {"both missing: only the source is named", {}, formatMessage(msg::kFileMissing, {"t.csv"})},
      {"category file missing",
       {{"t.csv", "a,b\r\n"}},
       formatMessage(msg::kFileMissing, {"t.tx1"})},
      {"format error 1",
       {{"t.csv", "a,b\r\nc"}, {"t.tx1", "ABC"}},
       formatMessage(msg::kFormatError, {"t.csv", 2, 1}) + msg::kHintNoComma,
       true},
      {"format error 2",
       {{"t.csv", "a,"}, {"t.tx1", "ABC"}},
       formatMessage(msg::kFormatError, {"t.csv", 1, 2}) + msg::kHintSecondEmpty,
       true},
      {"format error 3",
       {{"t.csv", "a,b,c,d,e"}, {"t.tx1", "ABC"}},
       formatMessage(msg::kFormatError, {"t.csv", 1, 3}) + msg::kHintTooManyFields,
       true},
      {"format error 4 after a blank line",
       {{"t.csv", "a,b\r\n\r\n,c\r\n"}, {"t.tx1", "ABC"}},
       formatMessage(msg::kFormatError, {"t.csv", 3, 4}) + msg::kHintKeyEmpty,
       true},
      {"format error 5",
       {{"t.csv", "a,b\r\n\r\n\r\nc,d\r\nxyz\r\n"}, {"t.tx1", "ABC"}},
       formatMessage(msg::kFormatError, {"t.csv", 5, 5}) + msg::kHintNoComma,
       true},
      {"format error 6",
       {{"t.csv", "a,\r\n"}, {"t.tx1", "ABC"}},
       formatMessage(msg::kFormatError, {"t.csv", 1, 6}) + msg::kHintSecondEmpty,
       true},
      {"format error 7",
       {{"t.csv", "a,b\na,b,c,d,\n"}, {"t.tx1", "ABC"}},
       formatMessage(msg::kFormatError, {"t.csv", 2, 7}) + msg::kHintTooManyFields,
       true},
      // The line an editor shows: after blank lines of every kind of line end; the backslash
      // alone on line 8 stays as text, a record without a comma.
      {"format error after blank lines of every kind",
       {{"t.csv", "1,2\r\n\r\n\n\n\r\r\r\\\nbad\r\n"}, {"t.tx1", "ABC"}},
       formatMessage(msg::kFormatError, {"t.csv", 8, 5}) + msg::kHintNoComma,
       true},
      {"format error after a backslash kept before a line end",
       {{"t.csv", "1,2,x\\\r\nbad\r\n"}, {"t.tx1", "ABC"}},
       formatMessage(msg::kFormatError, {"t.csv", 2, 5}) + msg::kHintNoComma,
       true},
      // Quotes: a line break in a quoted cell is no new record, so the lines named are where
      // records begin; errors 8 and 9 come from the escape pass, before any of the normaliser.
      {"a quote left open: error 8 at the opening quote's line",
       {{"t.csv", "1,2\r\n3,4,\"abc\r\ndef\r\n"}, {"t.tx1", "ABC"}},
       formatMessage(msg::kFormatError, {"t.csv", 2, 8}) + msg::kHintQuoteNotClosed,
       true},
      {"text after a closing quote: error 9 at that quote's line",
       {{"t.csv", "1,2\r\n3,4,\"a\"\"b\"x\r\n"}, {"t.tx1", "ABC"}},
       formatMessage(msg::kFormatError, {"t.csv", 2, 9}) + msg::kHintTextAfterQuote,
       true},
      {"text after a closing quote, a line end inside: error 8 at the opening quote's line",
       {{"t.csv", "1,2,\"a\nb\"x\r\n"}, {"t.tx1", "ABC"}},
       formatMessage(msg::kFormatError, {"t.csv", 1, 8}) + msg::kHintQuoteNotClosed,
       true},
      {"error 8 comes before an error of the normaliser on an earlier line",
       {{"t.csv", "bad\r\n1,2,\"x"}, {"t.tx1", "ABC"}},
       formatMessage(msg::kFormatError, {"t.csv", 2, 8}) + msg::kHintQuoteNotClosed,
       true},
      {"a format error after a cell with Alt+Enter",
       {{"t.csv", "1,2,\"a\r\nb\nc\"\r\nbad\r\n"}, {"t.tx1", "ABC"}},
       formatMessage(msg::kFormatError, {"t.csv", 4, 5}) + msg::kHintNoComma,
       true},
      {"a record that spans lines is named where it begins",
       {{"t.csv", "1,2\r\n1,2,\"a\nb\",c,d,e\r\n"}, {"t.tx1", "ABC"}},
       formatMessage(msg::kFormatError, {"t.csv", 2, 7}) + msg::kHintTooManyFields,
       true},
      // A Shift-JIS table is read in UTF-8, whose lines are longer than the file's: the line
      // named is still the file's. 東 is 93 8C.
      {"error 9 in a Shift-JIS table, after a line of kanji",
       {{"t.csv", "1,2," + kanji20 + "\r\n3,4,\"x,\"y\r\n5,6,zzzzzzzzzzzzzzzzzzzzzzzzzzzzzz\r\n"},
        {"t.tx1", "ABC"}},
       formatMessage(msg::kFormatError, {"t.csv", 2, 9}) + msg::kHintTextAfterQuote,
       true},
      {"error 5 in a Shift-JIS table",
       {{"t.csv", "1,2,\x93\x8C\r\n\x93\x8C\r\n"}, {"t.tx1", "ABC"}},
       formatMessage(msg::kFormatError, {"t.csv", 2, 5}) + msg::kHintNoComma,
       true},
      {"a tab-separated line: the tab hint",
       {{"t.csv", "139.7\t35.6\tx\r\n"}, {"t.tx1", "ABC"}},
       formatMessage(msg::kFormatError, {"t.csv", 1, 5}) + msg::kHintTabSeparated,
       true},
      {"a last line with a tab and no line end", {{"t.csv", "a,b\r\nc\td"}, {"t.tx1", "ABC"}},
       formatMessage(msg::kFormatError, {"t.csv", 2, 1}) + msg::kHintTabSeparated,
       true},
      {"a tab on another line: the no-comma hint",
       {{"t.csv", "a,b\tc\r\nd\r\n"}, {"t.tx1", "ABC"}},
       formatMessage(msg::kFormatError, {"t.csv", 2, 5}) + msg::kHintNoComma,
       true},
      {"a spreadsheet's Unicode text: UTF-16 LE and tabs",
       {{"t.csv", std::string("\xFF\xFE" "a\0\t\0b\0\r\0\n\0", 12)}, {"t.tx1", "ABC"}},
       formatMessage(msg::kFormatError, {"t.csv", 1, 5}) + msg::kHintTabSeparated,
       true},
      {"format error: the table begins with a line end",
       {{"t.csv", "\r\n1,2\r\n"}, {"t.tx1", "ABC"}},
       formatMessage(msg::kFormatError, {"t.csv", 1, 5}) + msg::kHintLeadingLineEnd,
       true},
      {"category name over 259 bytes",
       {{"t.csv", "a,b\r\n"}, {"t.tx1", std::string(260, 'c')}},
       formatMessage(msg::kCategoryNameTooLong, {"t.tx1"})},
      {"category file empty",
       {{"t.csv", "a,b\r\n"}, {"t.tx1", ""}},
       formatMessage(msg::kCategoryNameEmpty, {"t.tx1"})},
      {"category file begins with CR",
       {{"t.csv", "a,b\r\n"}, {"t.tx1", "\rABC"}},
       formatMessage(msg::kCategoryNameEmpty, {"t.tx1"})},
      {"category file begins with LF",
       {{"t.csv", "a,b\r\n"}, {"t.tx1", "\nABC"}},
       formatMessage(msg::kCategoryNameEmpty, {"t.tx1"})},
      {"category file begins with CR LF, table with a format error",
       {{"t.csv", "a\r\n"}, {"t.tx1", "\r\nABC"}},
       formatMessage(msg::kCategoryNameEmpty, {"t.tx1"})},
  };
  for (const Case& c : cases) {
    testing::TempDir dir;
    testing::ScopedCwd cwd(dir.path());
    Files before = c.inputs;
    before.insert(earlier.begin(), earlier.end());
    writeFolder(dir.path(), before);
    writeFolder(dir.path(), {{"t.cs1", "stale"}, {"t.tmp", "stale"}});
    if (!c.pastCreation) before.insert({{"t.cs1", "stale"}, {"t.tmp", "stale"}});
    EXPECT_EQ(run("t"), -1) << c.name;
    EXPECT_EQ(out_, c.out) << c.name;
    EXPECT_EQ(readFolder(dir.path()), before) << c.name;
  }
}

// The outputs are as without the findings; the warnings follow the completion message, in a
// fixed order, each once, naming the first record.
TEST_F(MaskingPipelineTest, WarningsAfterACompletedRun) {
  struct Case {
    const char* name;
    std::string source, category, out;
  } cases[] = {
      {"none", "k,v,\xE6\x9D\xB1,\xF0\x9F\x98\x80\r\n", "\xE5\x9C\xB0", msg::kCompleted},
      {"category name in Shift-JIS", "k,v\r\n", "\x92\x6E\x96\xBC\r\n",
       std::string(msg::kCompleted) + formatMessage(msg::kShiftJisConverted, {"t.tx1"})},
      {"category name neither UTF-8 nor Shift-JIS", "k,v\r\n", "\x92\x6E\xFF\r\n",
       std::string(msg::kCompleted) + formatMessage(msg::kCategoryNotUtf8, {"t.tx1"})},
      {"a table and its category name in Shift-JIS", "k,v,\x93\x8C\x8B\x9E\r\n", "\x92\x6E\x96\xBC",
       std::string(msg::kCompleted) + formatMessage(msg::kShiftJisConverted, {"t.csv"}) +
           formatMessage(msg::kShiftJisConverted, {"t.tx1"})},
      {"a Shift-JIS table, a category name that is neither", "k,v,\x93\x8C\x8B\x9E\r\n", "\xFF",
       std::string(msg::kCompleted) + formatMessage(msg::kShiftJisConverted, {"t.csv"}) +
           formatMessage(msg::kCategoryNotUtf8, {"t.tx1"})},
      // UTF-8 of 東京 then a stray byte: it decodes as Shift-JIS too, but its UTF-8 characters
      // outnumber its invalid bytes.
      {"a UTF-8 table with a stray byte is not Shift-JIS", "k,v,\xE6\x9D\xB1\xE4\xBA\xAC\xB1\r\n",
       "AB",
       std::string(msg::kCompleted) +
           formatMessage(msg::kFieldNotUtf8, {"t.csv", testing::linesPart({1})})},
      {"byte-order mark in the category file is skipped", "k,v\r\n",
       "\xEF\xBB\xBF"
       "AB",
       msg::kCompleted},
      {"third field of line 2 neither UTF-8 nor Shift-JIS", "k,v\r\nk,v,\x93\x8C\x80\r\n", "AB",
       std::string(msg::kCompleted) +
           formatMessage(msg::kFieldNotUtf8, {"t.csv", testing::linesPart({2})})},
      {"blank after a comma", "k1, v\r\n", "AB",
       std::string(msg::kCompleted) +
           formatMessage(msg::kKeyFieldMasked, {"t.csv", testing::linesPart({1})})},
      {"all three, every line named",
       "k,v\r\n\r\nk,\xE5\x90\x8D\r\nk,v,x,\xC0\xAF\r\nk,v,\xFF\r\n\xE5,v\r\n", "\xFF",
       std::string(msg::kCompleted) + formatMessage(msg::kCategoryNotUtf8, {"t.tx1"}) +
           formatMessage(msg::kFieldNotUtf8, {"t.csv", testing::linesPart({4, 5})}) +
           formatMessage(msg::kKeyFieldMasked, {"t.csv", testing::linesPart({3, 6})})},
      {"more than five lines: the first five and how many more",
       "a,b,\xFF\r\na,b,\xFF\r\na,b\r\na,b,\xFF\r\na,b,\xFF\r\na,b,\xFF\r\na,b,\xFF\r\na,b,\xFF\r\n"
       "a,b,\xFF\r\n",
       "AB",
       std::string(msg::kCompleted) +
           formatMessage(msg::kFieldNotUtf8, {"t.csv", testing::linesPart({1, 2, 4, 5, 6}, 3)})},
      {"backslashes on several lines, once a line",
       "1,2,\\1200 \\500\r\n1,2,abcdef\r\n1,2,C:\\Users\\akiba\r\n1,2,x\\\r\n", "AB",
       msg::kCompleted + formatMessage(msg::kBadEscape, {"t.csv", testing::linesPart({1, 3, 4})})},
      // How tables are written by hand and by spreadsheets: the lines named are the editor's.
      {"a backslash before another byte", "1,2,a\\b,x\r\n", "AB",
       msg::kCompleted + formatMessage(msg::kBadEscape, {"t.csv", testing::linesPart({1})})},
      {"a yen amount on line 3 after a blank line", "1,2,abcdef\r\n\r\n1,2,\\1200\r\n", "AB",
       msg::kCompleted + formatMessage(msg::kBadEscape, {"t.csv", testing::linesPart({3})})},
      {"a backslash before a line end", "1,2,abc\\\n1,2,def\n", "AB",
       msg::kCompleted + formatMessage(msg::kBadEscape, {"t.csv", testing::linesPart({1})})},
      {"a backslash at the end of the table", "1,2,abc\r\n1,2,def\\", "AB",
       msg::kCompleted + formatMessage(msg::kBadEscape, {"t.csv", testing::linesPart({2})})},
      {"backslashes as meant: no warning", "1,2,a\\,b\\nc,x\\\\\\\"q\\\"\r\n", "AB",
       msg::kCompleted},
      {"spreadsheet quotes in the third field are read as quotes: no warning",
       "1,2,abcdef\r\n1,2,\"\xE6\x9D\xB1\xE4\xBA\xAC\",x\r\n", "AB", msg::kCompleted},
      {"fourth fields that end with a quote, on two lines",
       "1,2,abc,de\"\r\n1,2,x\r\n1,2,a,b\"\r\n", "AB",
       msg::kCompleted + formatMessage(msg::kQuotedField, {"t.csv", testing::linesPart({1, 3})})},
      {"a first or second field that ends with a quote is no text: no warning", "1\",2\r\n", "AB",
       msg::kCompleted},
      {"a quote left open swallows a record", "1,2,\"abc,x\r\n3,4,def\",y\r\n", "AB",
       msg::kCompleted + formatMessage(msg::kSwallowedRecord, {"t.csv", testing::linesPart({1})})},
      {"a comma on a cell's second line: no warning", "1,2,\"abc\nd, e\",y\r\n", "AB",
       msg::kCompleted},
      {"a quoted phrase at a text's start: no warning",
       "1,2,\"\xE5\x8E\x9F\xE5\xAE\xBF\" \xE5\xBE\x92\xE6\xAD\xA9,x\r\n", "AB", msg::kCompleted},
      // A path in a text: its \n and \\ are escapes all the same, and the note says so.
      {"a path whose \\n became a line break",
       "1,2,\xE5\x86\x99: C:\\Users\\nakamura\\x.jpg\r\n1,2,a\\b\r\n", "AB",
       msg::kCompleted + formatMessage(msg::kBadEscape, {"t.csv", testing::linesPart({2})}) +
           formatMessage(msg::kPathEscape, {"t.csv", testing::linesPart({1})})},
      {"a share's name", "1,2,\\\\nas01\\\xE5\x86\x99\r\n1,2,x,D:\\nakamura.jpg\r\n", "AB",
       msg::kCompleted + formatMessage(msg::kPathEscape, {"t.csv", testing::linesPart({1, 2})})},
      {"a path in the first field is no text", "C:\\\\x\\y,2\r\n1,2\r\n", "AB",
       msg::kCompleted +
           formatMessage(msg::kCoordinatesNotNumbers, {"t.csv", testing::linesPart({1})}) +
           formatMessage(msg::kBadEscape, {"t.csv", testing::linesPart({1})})},
      {"an escaped line break in a text is no path", "1,2,ab\\ncd\\\\e\r\n", "AB", msg::kCompleted},
      // Coordinates that no place has.
      {"latitude, then longitude", "35.6764,139.6993,x\r\n139.7,35.6,y\r\n-35,-139,z\r\n", "AB",
       msg::kCompleted +
           formatMessage(msg::kCoordinatesSwapped, {"t.csv", testing::linesPart({1, 3})})},
      {"beyond the ranges, compared exactly",
       "190,35,a\r\n139,95,b\r\n180,90,c\r\n-180.0,-90.000,d\r\n139,90.0000000000000000001,e\r\n"
       "0180.00000000000000000001,1,f\r\n12345678901234567890,1,g\r\n",
       "AB",
       msg::kCompleted + formatMessage(msg::kCoordinatesOutOfRange,
                                       {"t.csv", testing::linesPart({1, 2, 5, 6, 7})})},
      {"quotes inside, or escaped: no warning", "1,2,a\"b,\\\"c\\\"\r\n", "AB", msg::kCompleted},
      // A header row is left out, and has no note but its own.
      {"a header row in Japanese",
       "\xE7\xB5\x8C\xE5\xBA\xA6,\xE7\xB7\xAF\xE5\xBA\xA6,name,comment\r\n"
       "139.7671,35.6812,abc,def\r\n",
       "AB", msg::kCompleted + formatMessage(msg::kHeaderRow, {"t.csv", testing::linesPart({1})})},
      {"a header row after a blank line of a lone CR", "\xEF\xBB\xBFlon,lat\r-139.7,+35\r", "AB",
       msg::kCompleted + formatMessage(msg::kHeaderRow, {"t.csv", testing::linesPart({1})})},
      {"a header row with a backslash and quotes has no other note",
       "\"lon\",lat\\x,\"a\nb, c\",d\"\r\n139.7,35.6\r\n", "AB",
       msg::kCompleted + formatMessage(msg::kHeaderRow, {"t.csv", testing::linesPart({1})})},
      {"a first row with a digit is no header, but no number", "lon1,lat\r\n139.7,35.6\r\n", "AB",
       msg::kCompleted +
           formatMessage(msg::kCoordinatesNotNumbers, {"t.csv", testing::linesPart({1})})},
      {"codes in every record: no warning", "k1,v\r\nk2,w\r\n", "AB", msg::kCompleted},
      {"numbers from the first record: no warning", "1,2\r\n3.5,-4\r\n", "AB", msg::kCompleted},
      {"a first row of numbers cut short is no header", "1.,2\r\n3,4\r\n", "AB",
       msg::kCompleted +
           formatMessage(msg::kCoordinatesNotNumbers, {"t.csv", testing::linesPart({1})})},
      // Full-width numbers in the coordinates become ASCII; what is then no number is named,
      // in a table of coordinates only.
      {"full-width coordinates",
       "\xEF\xBC\x91\xEF\xBC\x93\xEF\xBC\x99\xEF\xBC\x8E\xEF\xBC\x97,"
       "\xE2\x88\x92\xEF\xBC\x93\xEF\xBC\x95,x\r\n"
       "139.7,35.6,y\r\n",
       "AB",
       msg::kCompleted +
           formatMessage(msg::kCoordinatesConverted, {"t.csv", testing::linesPart({1})})},
      {"coordinates that are no numbers", "139.7,35.6\r\n139.7,north\r\n\xE6\x9D\xB1,1\r\n", "AB",
       msg::kCompleted + formatMessage(msg::kKeyFieldMasked, {"t.csv", testing::linesPart({3})}) +
           formatMessage(msg::kCoordinatesNotNumbers, {"t.csv", testing::linesPart({2})})},
      {"codes, no coordinates: no note", "k1,v\r\nk2,w\r\n", "AB", msg::kCompleted},
      {"a second row that is no number: no header", "lon,lat\r\n1.,2\r\n", "AB", msg::kCompleted},
      {"a UTF-16 mark before an odd number of bytes: read as they stand",
       "\xFF\xFE" "a,b\r\n", "AB",
       msg::kCompleted + formatMessage(msg::kKeyFieldMasked, {"t.csv", testing::linesPart({1})})},
      {"every warning in its order",
       "lat,lon\r\n1,2,x\",\xFF\\q\r\n\xE5,2,\"a\n5,6,c\"\r\n35.6764,139.6993,x\r\n190,35,x\r\n"
       "\xEF\xBC\x91,2,x\r\n139.7,north,x\r\n1,2,C:\\Users\\nakamura\r\n",
       "\xFF",
       msg::kCompleted + formatMessage(msg::kCategoryNotUtf8, {"t.tx1"}) +
           formatMessage(msg::kFieldNotUtf8, {"t.csv", testing::linesPart({2})}) +
           formatMessage(msg::kKeyFieldMasked, {"t.csv", testing::linesPart({3})}) +
           formatMessage(msg::kCoordinatesConverted, {"t.csv", testing::linesPart({7})}) +
           formatMessage(msg::kCoordinatesNotNumbers, {"t.csv", testing::linesPart({8})}) +
           formatMessage(msg::kCoordinatesSwapped, {"t.csv", testing::linesPart({5})}) +
           formatMessage(msg::kCoordinatesOutOfRange, {"t.csv", testing::linesPart({6})}) +
           formatMessage(msg::kBadEscape, {"t.csv", testing::linesPart({2})}) +
           formatMessage(msg::kPathEscape, {"t.csv", testing::linesPart({9})}) +
           formatMessage(msg::kQuotedField, {"t.csv", testing::linesPart({2})}) +
           formatMessage(msg::kSwallowedRecord, {"t.csv", testing::linesPart({3})}) +
           formatMessage(msg::kHeaderRow, {"t.csv", testing::linesPart({1})})},
  };
  for (const Case& c : cases) {
    testing::TempDir dir;
    testing::ScopedCwd cwd(dir.path());
    writeFolder(dir.path(), {{"t.csv", c.source}, {"t.tx1", c.category}});
    EXPECT_EQ(run("t"), 0) << c.name;
    const Files files = readFolder(dir.path());
    std::string masked;  // the one masked CSV made: named by its digits
    for (const auto& [name, bytes] : files) {
      if (name != "t.csv" && name.size() > 4 && name.compare(name.size() - 4, 4, ".csv") == 0)
        masked = name;
    }
    EXPECT_EQ(out_, testing::namingMaskedCsv(c.out, masked)) << c.name;
    EXPECT_EQ(files.size(), 6u) << c.name;
  }
}

// A header row reaches no output: the masked CSV and the tables begin with the record after
// it, numbered 1.
TEST_F(MaskingPipelineTest, AHeaderRowIsLeftOut) {
  writeFolder(dir_.path(),
              {{"t.csv", "\xE7\xB5\x8C\xE5\xBA\xA6,lat,name\r\n\r\n1.5,2,abcdefg,hijklmn\r\n"},
               {"t.tx1", "ABC"}});
  EXPECT_EQ(run("t"), 0);
  EXPECT_EQ(out_, testing::maskCompleted("123.csv") +
                      formatMessage(msg::kHeaderRow, {"t.csv", testing::linesPart({1})}));
  const Files files = readFolder(dir_.path());
  EXPECT_EQ(files.at("123.csv"), "1.5,2,000001g,aaaaabn\r\n");
  EXPECT_EQ(files.at("t.tx2"), "abcdefg\r\n");
  EXPECT_EQ(files.at("t.tx3"), "hijklmn\r\n");
}

// A table saved as Shift-JIS is read in UTF-8: the trail bytes that are backslashes in ASCII
// (ソ is 83 5C, 表 95 5C) escape nothing, and the tables hold the texts in UTF-8.
TEST_F(MaskingPipelineTest, AShiftJisTableIsReadInUtf8) {
  writeFolder(dir_.path(), {{"t.csv", "1,2,\x83\x5C,\x95\x5C\r\n3,4,\"\x83\x5C,\x95\x5C\"\r\n"},
                            {"t.tx1", "ABC"}});
  EXPECT_EQ(run("t"), 0);
  EXPECT_EQ(out_, testing::maskCompleted("123.csv") +
                      formatMessage(msg::kShiftJisConverted, {"t.csv"}));
  const Files files = readFolder(dir_.path());
  EXPECT_EQ(files.at("123.csv"), "1,2,000001,aaaaab\r\n3,4,000002G,aaaaac\r\n");
  EXPECT_EQ(files.at("t.tx2"), "\xE3\x82\xBD   \r\n\xE3\x82\xBD\x12\xE8\xA1\xA8\r\n");
  EXPECT_EQ(files.at("t.tx3"), "\xE8\xA1\xA8   \r\n      \r\n");
  EXPECT_EQ(files.at("t.csv"), "1,2,\x83\x5C,\x95\x5C\r\n3,4,\"\x83\x5C,\x95\x5C\"\r\n");
}

// A byte-order mark at the start of the category file is no part of the category name: the
// ruler name counts the name's own bytes.
TEST_F(MaskingPipelineTest, ByteOrderMarkInTheCategoryFileIsSkipped) {
  writeFolder(dir_.path(), {{"t.csv", "k,v\r\n"}, {"t.tx1", "\xEF\xBB\xBF\xE5\x9C\xB0\r\n"}});
  EXPECT_EQ(run("t"), 0);
  EXPECT_EQ(out_, testing::maskCompleted("123.csv"));
  EXPECT_EQ(readFolder(dir_.path()).count("123.csv"), 1u);
  EXPECT_EQ(readFolder(dir_.path()).count("123456.csv"), 0u);
}

// A byte-order mark at the start of the table reaches no output; a second one is text.
TEST_F(MaskingPipelineTest, ByteOrderMarkAtTheStartIsSkipped) {
  const std::string bom = "\xEF\xBB\xBF";
  writeFolder(dir_.path(),
              {{"t.csv", bom + "k1,v,\xE6\x9D\xB1\r\n" + bom + "k2,v\r\n"}, {"t.tx1", "AB"}});
  EXPECT_EQ(run("t"), 0);
  EXPECT_EQ(out_, testing::maskCompleted("12.csv") +
                      formatMessage(msg::kKeyFieldMasked, {"t.csv", testing::linesPart({2})}));
  Files files = readFolder(dir_.path());
  EXPECT_EQ(files.at("12.csv"), "k1,v,000001,aaaaab\r\nAAAk2,v,000002,aaaaac\r\n");
  EXPECT_EQ(files.at("t.tx2"), "\xE6\x9D\xB1   \r\n      \r\n");
  EXPECT_EQ(files.at("t.tx3"), "      \r\n      \r\n");

  // Skipped before the record grammar: the table then begins with a comma.
  writeFolder(dir_.path(), {{"t.csv", bom + ",v\r\n"}});
  EXPECT_EQ(run("t"), -1);
  EXPECT_EQ(out_, formatMessage(msg::kFormatError, {"t.csv", 1, 4}) + msg::kHintKeyEmpty);
}

// The masked CSV passes over a name that is the source table's, or another table's (it has a
// category file beside it), or another name of the source table (a link).
TEST_F(MaskingPipelineTest, MaskedCsvIsNeverTheSourceTable) {
  for (std::string base : {"123", "./123"}) {
    testing::TempDir dir;
    testing::ScopedCwd cwd(dir.path());
    writeFolder(dir.path(), {{"123.csv", "a,b\r\n"}, {"123.tx1", "ABC"}});
    EXPECT_EQ(run(base), 0) << base;
    EXPECT_EQ(out_, testing::maskCompleted("234.csv")) << base;
    EXPECT_EQ(readFolder(dir.path()),
              withRecord({{"123.csv", "a,b\r\n"},
                          {"123.tx1", "ABC"},
                          {"234.csv", "a,b,000001,aaaaab\r\n"},
                          {"123.tx2", "      \r\n"},
                          {"123.tx3", "      \r\n"}},
                         "234.csv", "123.tx4"))
        << base;
  }
  writeFolder(dir_.path(), {{"123.csv", "a,b\r\n"}, {"123.tx1", "ABC"}, {"other.tx1", "xyz"}});
  ASSERT_EQ(link(dir_.file("123.csv").c_str(), dir_.file("other.csv").c_str()), 0);
  ASSERT_EQ(symlink("other.csv", dir_.file("234.csv").c_str()), 0);
  EXPECT_EQ(run("other"), 0);
  EXPECT_EQ(out_, testing::maskCompleted("345.csv"));
  EXPECT_EQ(testing::readFile(dir_.file("123.csv")), "a,b\r\n");
  EXPECT_EQ(testing::readFile(dir_.file("345.csv")), "a,b,000001,aaaaab\r\n");
}

TEST_F(MaskingPipelineTest, MoreThan999999RecordsAreRefused) {
  std::string table;
  for (int i = 0; i < 1000000; ++i) table += "a,b\n";
  writeFolder(dir_.path(), {{"t.csv", table}, {"t.tx1", "A"}});
  EXPECT_EQ(run("t"), -1);
  EXPECT_EQ(out_, formatMessage(msg::kTooManyRecords, {"t.csv"}));
  EXPECT_EQ(readFolder(dir_.path()).size(), 2u);
}

// Any create, write, close, read, keeping aside or rename that fails, and an earlier output
// that cannot be replaced, ends the run naming the file (memory that runs out, with its own
// message), and leaves the folder as it was: the inputs and every earlier output untouched
// (all of them, also when a later output's rename fails), no intermediate, no temporary
// output, no kept copy and no plan.
TEST_F(MaskingPipelineTest, IoFailuresLeaveTheFolderAsItWas) {
  using testing::Fault;
  const testing::FaultCase cases[] = {
      {"t.cs1", Fault::kCreate, msg::kWriteFailed},
      {"t.cs1", Fault::kWrite, msg::kWriteFailed},
      {"t.cs1", Fault::kClose, msg::kWriteFailed},
      {"t.tmp", Fault::kCreate, msg::kWriteFailed},
      {"t.tmp", Fault::kWrite, msg::kWriteFailed},
      {"t.tmp", Fault::kClose, msg::kWriteFailed},
      {"123.csv", Fault::kCreate, msg::kWriteFailed},
      {"123.csv", Fault::kWrite, msg::kWriteFailed},
      {"123.csv", Fault::kClose, msg::kWriteFailed},
      {"123.csv", Fault::kRename, msg::kWriteFailed},
      {"t.tx2", Fault::kCreate, msg::kWriteFailed},
      {"t.tx2", Fault::kWrite, msg::kWriteFailed},
      {"t.tx2", Fault::kClose, msg::kWriteFailed},
      {"t.tx3", Fault::kCreate, msg::kWriteFailed},
      {"t.tx3", Fault::kWrite, msg::kWriteFailed},
      {"t.tx3", Fault::kClose, msg::kWriteFailed},
      {"t.tx4", Fault::kCreate, msg::kWriteFailed},
      {"t.tx4", Fault::kWrite, msg::kWriteFailed},
      {"t.tx4", Fault::kClose, msg::kWriteFailed},
      {"t.tx4", Fault::kRename, msg::kWriteFailed},
      {"t.tx4", Fault::kKeepAside, msg::kWriteFailed},
      {"t.tx4", Fault::kNotReplaceable, msg::kWriteFailed},
      {"t.csv", Fault::kRead, msg::kReadFailed},
      {"t.tx1", Fault::kRead, msg::kReadFailed},
      {"t.cs1", Fault::kRead, msg::kReadFailed},
      {"t.tmp", Fault::kRead, msg::kReadFailed},
      {"t.tmp", Fault::kMemory, msg::kOutOfMemory},
      {"t.tx3", Fault::kMemory, msg::kOutOfMemory},
      {"123.csv", Fault::kNotReplaceable, msg::kWriteFailed},
      {"t.tx2", Fault::kNotReplaceable, msg::kWriteFailed},
      {"t.tx3", Fault::kNotReplaceable, msg::kWriteFailed},
      {"123.csv", Fault::kKeepAside, msg::kWriteFailed},
      {"t.tx2", Fault::kKeepAside, msg::kWriteFailed},
      {"t.tx3", Fault::kKeepAside, msg::kWriteFailed},
      {"t.tx2", Fault::kRename, msg::kWriteFailed},
      {"t.tx3", Fault::kRename, msg::kWriteFailed},
  };
  // A UTF-8 table, and one saved as Shift-JIS, whose escaped copy is made twice.
  const Files tables[] = {{{"t.csv", kSource}, {"t.tx1", "ABC"}},
                          {{"t.csv", "1,2,\x93\x8C\x8B\x9E,x\r\n"}, {"t.tx1", "ABC"}}};
  // With the outputs of an earlier run, and with only some of them.
  const Files earlier[] = {
      {{"123.csv", "earlier masked"},
       {"t.tx2", "earlier digits"},
       {"t.tx3", "earlier letters"},
       {"t.tx4", testing::maskedCsvRecord("123.csv", "earlier masked")}},
      {{"t.tx2", "earlier digits"}},
  };
  for (const Files& inputs : tables)
    for (const Files& outputs : earlier) {
      Files before = inputs;
      before.insert(outputs.begin(), outputs.end());
      for (const testing::FaultCase& c : cases) {
        if (c.fault == Fault::kKeepAside && !outputs.count(c.file)) continue;  // nothing to keep
        testing::TempDir dir;
        testing::ScopedCwd cwd(dir.path());
        writeFolder(dir.path(), before);
        testing::FaultyFileSystem fs;
        fs.inject(c.file, c.fault);
        std::string label = c.file + " " + testing::faultName(c.fault) + ", " +
                            std::to_string(outputs.size()) + " earlier outputs, table " +
                            inputs.at("t.csv");
        EXPECT_EQ(run("t", fs), -1) << label;
        EXPECT_EQ(out_, formatMessage(c.message, {c.file})) << label;
        EXPECT_EQ(readFolder(dir.path()), before) << label;
      }
    }
}

// The outputs are written under short temporary names in their own folders, then renamed.
TEST_F(MaskingPipelineTest, OutputsAreWrittenUnderTemporaryNamesBesideThem) {
  ASSERT_EQ(mkdir(dir_.file("work").c_str(), 0755), 0);
  writeFolder(dir_.file("work"), {{"t.csv", kSource}, {"t.tx1", "ABC"}});
  testing::FaultyFileSystem fs;
  EXPECT_EQ(run("work/t", fs), 0);
  ASSERT_EQ(fs.temporaryFor.size(), 4u);
  EXPECT_EQ(fs.temporaryFor.at("123.csv").substr(0, 9), ".csvmask-");
  EXPECT_EQ(fs.temporaryFor.at("123.csv").size(), 15u);
  for (const char* output : {"work/t.tx2", "work/t.tx3", "work/t.tx4"})
    EXPECT_EQ(fs.temporaryFor.at(output).substr(0, 14), "work/.csvmask-") << output;
  EXPECT_NE(fs.temporaryFor.at("work/t.tx2"), fs.temporaryFor.at("work/t.tx3"));
  EXPECT_EQ(readFolder(dir_.path()), (Files{{"123.csv",
                                             "k1,Title,000001JCAH,aaaaab\r\n"
                                             "k2,AAA,000002,aaaaac\r\n"
                                             "k3,x,000003,aaaaad\r\n"}}));
  EXPECT_EQ(readFolder(dir_.file("work")).size(), 5u);  // t.csv, t.tx1, t.tx2, t.tx3, t.tx4
}

TEST_F(MaskingPipelineTest, RulerNameTooLongForTheFileSystem) {
  // 259 bytes are accepted, but a 263-byte name is more than a Linux folder entry can hold.
  writeFolder(dir_.path(), {{"t.csv", "a,b\r\n"}, {"t.tx1", std::string(259, 'c')}});
  EXPECT_EQ(run("t"), -1);
  EXPECT_EQ(out_, formatMessage(msg::kWriteFailed, {makeRulerName(259)}));
  EXPECT_EQ(readFolder(dir_.path()).size(), 2u);
}

}  // namespace
}  // namespace kit
