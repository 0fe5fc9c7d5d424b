// The kit end to end: csvmask, the stand-in for the outside tool, then backfill. Every text
// record of the final ".gpi" must hold the real text of its field (with the escapes decoded),
// the category record the category name, and the file must keep its length.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "common/console.h"
#include "common/messages.h"
#include "tests/support/test_support.h"

namespace kit {
namespace {

using testing::readFile;
using testing::runHelper;
using testing::runKitTool;

struct Case {
  const char* name;
  std::string source, category;
  std::string texts;  // gpi_texts of the final ".gpi": the category, then "third | fourth" a line
  int records;
  std::string warnings = "";  // what csvmask prints after its completion message
};

// The masked CSV's name: a digit for each byte of the category name in the ".gpi" file, the
// category record of `texts`.
std::string rulerName(const std::string& texts) {
  std::string name;
  for (size_t i = 1; i <= texts.find('\n'); ++i) name.push_back(static_cast<char>('0' + i % 10));
  return name + ".csv";
}

void runKit(const Case& c) {
  testing::TempDir dir;
  testing::writeFile(dir.file("t.csv"), c.source);
  testing::writeFile(dir.file("t.tx1"), c.category);

  testing::ProcessResult mask = runKitTool("csvmask", {"t"}, dir.path());
  const std::string ruler = rulerName(c.texts);
  ASSERT_EQ(mask.out, testing::maskCompleted(ruler) + c.warnings) << c.name;
  ASSERT_EQ(mask.status, 0) << c.name;
  for (unsigned char ch : readFile(dir.file(ruler))) {
    ASSERT_TRUE(ch < 0x80 && ch != ' ') << c.name << ": the masked CSV is not ASCII without spaces";
  }
  ASSERT_EQ(runHelper("gpi_standin", {ruler, "t.gpi"}, dir.path()).status, 0) << c.name;
  const std::string built = readFile(dir.file("t.gpi"));

  testing::ProcessResult fill = runKitTool("backfill", {"t"}, dir.path());
  EXPECT_EQ(fill.status, 0) << c.name;
  EXPECT_EQ(fill.out, formatMessage(msg::kSummary, {c.records})) << c.name;
  EXPECT_EQ(readFile(dir.file("t.gpi_org")), built) << c.name;
  EXPECT_FALSE(testing::fileExists(dir.file("t.gp_"))) << c.name;
  const std::string final = readFile(dir.file("t.gpi"));
  EXPECT_EQ(final.size(), built.size()) << c.name;
  EXPECT_EQ(final.substr(46, 2), "\xE9\xFD") << c.name;

  testing::ProcessResult texts = runHelper("gpi_texts", {"t.gpi"}, dir.path());
  EXPECT_EQ(texts.status, 0) << c.name;
  EXPECT_EQ(texts.out, c.texts) << c.name;
}

TEST(EndToEnd, RealTextsComeBackByteForByte) {
  // UTF-8: 東京都 千代田区, 大阪府, ちよだ, おおさか; Shift-JIS: 表示 (0x95 0x5C 0x8E 0xA6), ソ
  // (0x83 0x5C), whose second bytes are backslashes in ASCII, and the category name 表.
  Case cases[] = {
      {"UTF-8, CR LF",
       "13101,ku,\xE6\x9D\xB1\xE4\xBA\xAC\xE9\x83\xBD "
       "\xE5\x8D\x83\xE4\xBB\xA3\xE7\x94\xB0\xE5\x8C\xBA,"
       "\xE3\x81\xA1\xE3\x82\x88\xE3\x81\xA0\r\n"
       "27000,fu,\xE5\xA4\xA7\xE9\x98\xAA\xE5\xBA\x9C,"
       "\xE3\x81\x8A\xE3\x81\x8A\xE3\x81\x95\xE3\x81\x8B\r\n",
       "\xE5\x9C\xB0\xE5\x90\x8D\r\n",  // 地名
       "\xE5\x9C\xB0\xE5\x90\x8D\n"
       "\xE6\x9D\xB1\xE4\xBA\xAC\xE9\x83\xBD \xE5\x8D\x83\xE4\xBB\xA3\xE7\x94\xB0\xE5\x8C\xBA | "
       "\xE3\x81\xA1\xE3\x82\x88\xE3\x81\xA0\n"
       "\xE5\xA4\xA7\xE9\x98\xAA\xE5\xBA\x9C | \xE3\x81\x8A\xE3\x81\x8A\xE3\x81\x95\xE3\x81\x8B\n",
       2},
      {"Shift-JIS, read as UTF-8, lone CR", "a,b,\x95\x5C\x8E\xA6,\x83\x5C\x83\x5C\r", "\x95\x5C",
       "\xE8\xA1\xA8\n\xE8\xA1\xA8\xE7\xA4\xBA | \xE3\x82\xBD\xE3\x82\xBD\n", 1,
       formatMessage(msg::kShiftJisConverted, {"t.csv"}) +
           formatMessage(msg::kShiftJisConverted, {"t.tx1"})},
      {"escapes: line break, comma, quotes", "a,b,one\\ntwo,\\,\"q\"\\\\\n", "cat",
       "cat\none\\ntwo | ,\"q\"\\ \n", 1},
      {"short fields, two to four fields, lone LF", "a,b\nc,d,x\ne,f,,yz\n", "AB",
       "AB\n       |       \nx      |       \n       | yz    \n", 3},
      {"blank lines and no final line end", "a,b,first,1\r\n\r\n\n\rc,d,second,2", "AB",
       "AB\nfirst  | 1     \nsecond | 2     \n", 2},
  };
  for (const Case& c : cases) runKit(c);
}

// A spreadsheet's "CSV UTF-8" export, as it writes one: a byte-order mark, a header row, cells
// with commas, doubled quotes and Alt+Enter line breaks in quotes, CR LF. The texts come back as
// they were typed in the cells. Its "CSV" export, the same table in Shift-JIS without the mark,
// comes back the same.
TEST(EndToEnd, ASpreadsheetExportComesBackAsTyped) {
  const std::string kaminarimon = "\xE9\x9B\xB7\xE9\x96\x80";           // 雷門
  const std::string nakamise = "\xE4\xBB\xB2\xE8\xA6\x8B\xE4\xB8\x96";  // 仲見世
  const std::string asakusa = "\xE6\xB5\x85\xE8\x8D\x89";               // 浅草
  const std::string hachiko =
      "\xE5\xBF\xA0\xE7\x8A\xAC\xE3\x83\x8F\xE3\x83\x81\xE5\x85\xAC";  // 忠犬ハチ公
  const std::string zou = "\xE5\x83\x8F";                              // 像
  const std::string source =
      "\xEF\xBB\xBF\xE7\xB5\x8C\xE5\xBA\xA6,\xE7\xB7\xAF\xE5\xBA\xA6,name,comment\r\n"  // 経度,緯度
      "139.7966,35.7148,\"" +
      kaminarimon + ", " + nakamise + "\"," + asakusa +
      "\r\n"
      "139.7016,35.6590,\"\"\"" +
      hachiko + "\"\"" + zou + "\",\"meet\nhere\"\r\n";
  const std::string texts = "AB\n" + kaminarimon + ", " + nakamise + " | " + asakusa + "\n\"" +
                            hachiko + "\"" + zou + " | meet\\nhere\n";
  const std::string header = formatMessage(msg::kHeaderRow, {"t.csv", testing::linesPart({1})});
  runKit({"a spreadsheet export", source, "AB", texts, 2, header});

  const std::string shiftJis =
      "\x8C\x6F\x93\x78,\x88\xDC\x93\x78,name,comment\r\n"
      "139.7966,35.7148,\"\x97\x8B\x96\xE5, \x92\x87\x8C\xA9\x90\xA2\",\x90\xF3\x91\x90\r\n"
      "139.7016,35.6590,\"\"\"\x92\x89\x8C\xA2\x83\x6E\x83\x60\x8C\xF6\"\"\x91\x9C\","
      "\"meet\nhere\"\r\n";
  runKit({"the same export in Shift-JIS", shiftJis, "AB", texts, 2,
          formatMessage(msg::kShiftJisConverted, {"t.csv"}) + header});
}

// The UTF-16 of UTF-8 text, with its byte-order mark, in either order.
std::string utf16(const std::string& utf8, bool bigEndian) {
  std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  auto unit = [&](uint32_t u) {
    const char high = static_cast<char>(u >> 8), low = static_cast<char>(u & 0xFF);
    out += bigEndian ? std::string{high, low} : std::string{low, high};
  };
  for (size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    const int length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    uint32_t c = length == 1 ? b : b & (0x3F >> (length - 1));
    for (int k = 1; k < length; ++k) c = c << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    i += static_cast<size_t>(length);
    if (c < 0x10000) {
      unit(c);
    } else {
      unit(0xD800 + ((c - 0x10000) >> 10));
      unit(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
  }
  return out;
}

// A table typed in an editor: a text that begins with a quoted phrase keeps its quotes, a path
// typed with "\\" keeps its backslashes, a cell quoted whole keeps its comma. Saved as UTF-16
// (Notepad's "UTF-16 LE" and "UTF-16 BE", table and category file), it comes back the same.
TEST(EndToEnd, ATableTypedInAnEditorComesBackAsTyped) {
  const std::string harajuku = "\xE5\x8E\x9F\xE5\xAE\xBF\"\xE3\x81\xA8";  // 原宿"と
  const std::string eki = "\xE9\xA7\x85", sha = "\xE5\x86\x99";           // 駅, 写
  const std::string jinja = "\xE7\xA5\x9E\xE7\xA4\xBE";                   // 神社
  const std::string emoji = "\xF0\x9F\x98\x80";
  const std::string source = "139.7016,35.6590,\"" + harajuku + "," + eki +
                             "\r\n139.7671,35.6812," + sha + ": C:\\\\Users\\\\x.jpg,\"a, b\"\r\n" +
                             "139.7,35.6," + emoji + ",x\r\n";
  const std::string texts = jinja + "\n\"" + harajuku + " | " + eki + "   \n" + sha +
                            ": C:\\Users\\x.jpg | a, b  \n" + emoji + "   | x     \n";
  // A path's "\\" is read as one backslash, which the path note says, typed right or not.
  const std::string path = formatMessage(msg::kPathEscape, {"t.csv", testing::linesPart({2})});
  runKit({"UTF-8", source, jinja, texts, 3, path});
  for (bool bigEndian : {false, true}) {
    runKit({bigEndian ? "UTF-16 BE" : "UTF-16 LE", utf16(source, bigEndian),
            utf16(jinja + "\r\n", bigEndian), texts, 3,
            formatMessage(msg::kUtf16Converted, {"t.csv"}) +
                formatMessage(msg::kUtf16Converted, {"t.tx1"}) + path});
  }
}

// A ".gpi" file whose records stand in reverse, shuffled, grouped or alternating order (outside
// tools may sort and group their points) gets every record's own texts: each line that gpi_texts
// shows holds the texts of one record, and every record's line is there once.
TEST(EndToEnd, RecordsInAnyOrderGetTheirOwnTexts) {
  const int kRecords = 100000;
  std::string source;
  std::vector<std::string> want;
  for (int n = 1; n <= kRecords; ++n) {
    // 名前N and よみN, in lines of varied length.
    const std::string number = std::to_string(n * 7919 % 100003);
    const std::string third = "\xE5\x90\x8D\xE5\x89\x8D" + number + std::string(n % 5, 'x');
    const std::string fourth = "\xE3\x82\x88\xE3\x81\xBF" + number;
    source += "k,v," + third + "," + fourth + (n % 3 ? "\r\n" : "\n");
    want.push_back(third + " | " + fourth);
  }
  std::sort(want.begin(), want.end());
  for (const char* order : {"--reversed", "--shuffled", "--grouped", "--alternating"}) {
    testing::TempDir dir;
    testing::writeFile(dir.file("t.csv"), source);
    testing::writeFile(dir.file("t.tx1"), "AB");
    ASSERT_EQ(runKitTool("csvmask", {"t"}, dir.path()).status, 0) << order;
    ASSERT_EQ(runHelper("gpi_standin", {"12.csv", "t.gpi", order}, dir.path()).status, 0) << order;
    testing::ProcessResult fill = runKitTool("backfill", {"t"}, dir.path());
    EXPECT_EQ(fill.out, formatMessage(msg::kSummary, {kRecords})) << order;
    EXPECT_EQ(fill.status, 0) << order;
    testing::ProcessResult texts = runHelper("gpi_texts", {"t.gpi"}, dir.path());
    ASSERT_EQ(texts.status, 0) << order;
    std::vector<std::string> got;
    size_t from = texts.out.find('\n') + 1;  // after the category
    for (size_t end; (end = texts.out.find('\n', from)) != std::string::npos; from = end + 1)
      got.push_back(texts.out.substr(from, end - from));
    EXPECT_NE(got.front(), want.front()) << order << ": the records were not reordered";
    std::sort(got.begin(), got.end());
    EXPECT_TRUE(got == want) << order;
  }
}

// Masks the table `base` (a path from `dir`), builds its ".gpi" file from the masked CSV that
// csvmask names, and back-fills it: csvmask's output, and the ".gpi" file's texts.
struct Loop {
  std::string maskOut, texts;
};
Loop maskBuildFill(const std::string& dir, const std::string& base, const std::string& masked) {
  Loop loop;
  testing::ProcessResult mask = runKitTool("csvmask", {base}, dir);
  loop.maskOut = mask.out;
  if (mask.status != 0) return loop;
  EXPECT_EQ(runHelper("gpi_standin", {masked, base + ".gpi"}, dir).status, 0) << base;
  testing::ProcessResult fill = runKitTool("backfill", {base}, dir);
  EXPECT_EQ(fill.status, 0) << base << ": " << fill.out;
  loop.texts = runHelper("gpi_texts", {base + ".gpi"}, dir).out;
  // The next loop over the same table starts afresh.
  std::remove((dir + "/" + base + ".gpi_org").c_str());
  return loop;
}

// Tables whose category names have one byte length (温泉, 公園, 寺社, 駅名: six bytes each) in one
// folder: each keeps its own masked CSV, named in what csvmask says, masked again and again in
// turn; the first texts of both are two kanji (東京 and 梅田: no fingerprint letter tells them
// apart), and every ".gpi" file comes back with its own table's texts.
TEST(EndToEnd, TablesOfOneCategoryLengthKeepTheirOwnMaskedCsv) {
  const std::string tokyo = "\xE6\x9D\xB1\xE4\xBA\xAC", umeda = "\xE6\xA2\x85\xE7\x94\xB0";
  testing::TempDir dir;
  testing::writeFolder(dir.path(), {{"a.csv", "1,2," + tokyo + ",x\r\n"},
                                    {"a.tx1", "\xE9\xA7\x85\xE5\x90\x8D"},  // 駅名
                                    {"c.csv", "1,2," + umeda + ",y\r\n"},
                                    {"c.tx1", "\xE5\xAF\xBA\xE7\xA4\xBE"}});  // 寺社
  const std::string aTexts = "\xE9\xA7\x85\xE5\x90\x8D\n" + tokyo + " | x     \n";
  const std::string cTexts = "\xE5\xAF\xBA\xE7\xA4\xBE\n" + umeda + " | y     \n";
  for (int round = 0; round < 3; ++round) {
    const Loop a = maskBuildFill(dir.path(), "a", "123456.csv");
    EXPECT_EQ(a.maskOut, testing::maskCompleted("123456.csv")) << round;
    EXPECT_EQ(a.texts, aTexts) << round;
    const Loop c = maskBuildFill(dir.path(), "c", "234567.csv");
    EXPECT_EQ(c.maskOut, testing::maskCompleted("234567.csv")) << round;
    EXPECT_EQ(c.texts, cTexts) << round;
  }
  // a's masked CSV moved away: c keeps its own, and a takes the first name again.
  std::remove(dir.file("123456.csv").c_str());
  EXPECT_EQ(maskBuildFill(dir.path(), "c", "234567.csv").texts, cTexts);
  EXPECT_EQ(maskBuildFill(dir.path(), "a", "123456.csv").texts, aTexts);

  // A masked CSV of an earlier version, with no record of whose it is, is another table's.
  testing::TempDir old;
  testing::writeFolder(old.path(), {{"a.csv", "1,2," + tokyo + ",x\r\n"},
                                    {"a.tx1", "\xE9\xA7\x85\xE5\x90\x8D"},
                                    {"123456.csv", "1,2,000001,aaaaab\r\n"}});
  const Loop past = maskBuildFill(old.path(), "a", "234567.csv");
  EXPECT_EQ(past.maskOut, testing::maskCompleted("234567.csv"));
  EXPECT_EQ(past.texts, aTexts);
  EXPECT_EQ(testing::readFile(old.file("123456.csv")), "1,2,000001,aaaaab\r\n");

  // A base name in another folder: the record lies beside the table, the masked CSV here.
  testing::TempDir here;
  ASSERT_EQ(mkdir(here.file("sub").c_str(), 0755), 0);
  testing::writeFolder(here.file("sub"), {{"a.csv", "1,2," + tokyo + ",x\r\n"},
                                          {"a.tx1", "\xE9\xA7\x85\xE5\x90\x8D"}});
  testing::writeFile(here.file("123456.csv"), "1,2,000001,aaaaab\r\n");
  for (int round = 0; round < 2; ++round) {
    const Loop sub = maskBuildFill(here.path(), "sub/a", "234567.csv");
    EXPECT_EQ(sub.maskOut, testing::maskCompleted("234567.csv")) << round;
    EXPECT_EQ(sub.texts, aTexts) << round;
  }
  EXPECT_EQ(testing::readFile(here.file("sub/a.tx4")),
            testing::maskedCsvRecord("234567.csv", testing::readFile(here.file("234567.csv")),
                                     testing::readFile(here.file("sub/a.csv")), "a"));
}

// The loop twice in one folder: edit the table, mask it, build the ".gpi" file again and
// back-fill it. The first loop's backup gives way to the second's builder output; a filled
// file back-filled once more keeps its true original.
TEST(EndToEnd, ASecondLoopInOneFolderJustWorks) {
  testing::TempDir dir;
  testing::writeFolder(dir.path(),
                       {{"t.csv", "1,2,\xE6\x9D\xB1\xE4\xBA\xAC,x\r\n"}, {"t.tx1", "AB"}});
  ASSERT_EQ(runKitTool("csvmask", {"t"}, dir.path()).status, 0);
  ASSERT_EQ(runHelper("gpi_standin", {"12.csv", "t.gpi"}, dir.path()).status, 0);
  ASSERT_EQ(runKitTool("backfill", {"t"}, dir.path()).status, 0);

  testing::writeFile(dir.file("t.csv"), "1,2,\xE6\xA2\x85\xE7\x94\xB0,y\r\n3,4,z,w\r\n");  // 梅田
  testing::ProcessResult mask = runKitTool("csvmask", {"t"}, dir.path());
  ASSERT_EQ(mask.out, testing::maskCompleted("12.csv"));
  ASSERT_EQ(runHelper("gpi_standin", {"12.csv", "t.gpi"}, dir.path()).status, 0);
  const std::string built = testing::readFile(dir.file("t.gpi"));
  testing::ProcessResult fill = runKitTool("backfill", {"t"}, dir.path());
  EXPECT_EQ(fill.status, 0);
  EXPECT_EQ(fill.out,
            formatMessage(msg::kSummary, {2}) + formatMessage(msg::kBackupReplaced, {"t.gpi_org"}));
  EXPECT_EQ(testing::readFile(dir.file("t.gpi_org")), built);
  EXPECT_FALSE(testing::fileExists(dir.file("t.gp_")));
  EXPECT_EQ(runHelper("gpi_texts", {"t.gpi"}, dir.path()).out,
            "AB\n\xE6\xA2\x85\xE7\x94\xB0 | y     \nz      | w     \n");

  const std::string filled = testing::readFile(dir.file("t.gpi"));
  testing::ProcessResult again = runKitTool("backfill", {"t"}, dir.path());
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.out, formatMessage(msg::kAlreadyFilled, {"t.gpi"}));
  EXPECT_EQ(testing::readFile(dir.file("t.gpi_org")), built);
  EXPECT_EQ(testing::readFile(dir.file("t.gpi")), filled);
  EXPECT_FALSE(testing::fileExists(dir.file("t.gp_")));
}

// A table's files copied under another name: the copy's masked CSV record names the first
// table, so the copy takes a masked CSV of its own and the first table's stays as it was. A
// table edited after csvmask, its ".gpi" file built from the old masked CSV: backfill fills it
// and says that the table changed since.
TEST(EndToEnd, ACopiedTableKeepsApartAndAnEditedOneIsNamed) {
  testing::TempDir dir;
  const std::string table = "1,2,\xE6\x9D\xB1\xE4\xBA\xAC,x\r\n";  // 東京
  testing::writeFile(dir.file("alpha.csv"), table);
  testing::writeFile(dir.file("alpha.tx1"), "AB");
  ASSERT_EQ(runKitTool("csvmask", {"alpha"}, dir.path()).out, testing::maskCompleted("12.csv"));
  const std::string alphaMasked = readFile(dir.file("12.csv"));
  for (const char* suffix : {".csv", ".tx1", ".tx2", ".tx3", ".tx4"})
    testing::writeFile(dir.file(std::string("beta") + suffix),
                       readFile(dir.file(std::string("alpha") + suffix)));
  testing::writeFile(dir.file("beta.csv"), table + "3,4,y,z\r\n");
  EXPECT_EQ(runKitTool("csvmask", {"beta"}, dir.path()).out, testing::maskCompleted("23.csv"));
  EXPECT_EQ(readFile(dir.file("12.csv")), alphaMasked);

  ASSERT_EQ(runHelper("gpi_standin", {"12.csv", "alpha.gpi"}, dir.path()).status, 0);
  testing::writeFile(dir.file("alpha.csv"), "1,2,\xE6\xA2\x85\xE7\x94\xB0,x\r\n");  // 梅田
  testing::ProcessResult fill = runKitTool("backfill", {"alpha"}, dir.path());
  EXPECT_EQ(fill.status, 0);
  EXPECT_EQ(fill.out, formatMessage(msg::kSummary, {1}) +
                          formatMessage(msg::kTableEdited, {"alpha.csv"}));
}

// Ten tables of one category length take the ten names; an eleventh is refused before
// anything is made, naming the first and the last, and the ten masked CSVs stay as they are.
TEST(EndToEnd, AnEleventhTableOfOneCategoryLengthIsRefused) {
  testing::TempDir dir;
  for (int t = 0; t <= 10; ++t) {
    const std::string base = "t" + std::to_string(t);
    testing::writeFolder(dir.path(), {{base + ".csv", "1,2,text" + std::to_string(t) + "\r\n"},
                                      {base + ".tx1", "AB"}});
  }
  const char* names[] = {"12.csv", "23.csv", "34.csv", "45.csv", "56.csv",
                         "67.csv", "78.csv", "89.csv", "90.csv", "01.csv"};
  for (int t = 0; t < 10; ++t) {
    const std::string base = "t" + std::to_string(t);
    const Loop loop = maskBuildFill(dir.path(), base, names[t]);
    EXPECT_EQ(loop.maskOut, testing::maskCompleted(names[t])) << base;
    EXPECT_EQ(loop.texts, "AB\ntext" + std::to_string(t) + "  |       \n") << base;
  }
  const std::map<std::string, std::string> before = testing::readFolder(dir.path());
  testing::ProcessResult eleventh = runKitTool("csvmask", {"t10"}, dir.path());
  EXPECT_EQ(eleventh.status, testing::kFailedStatus);
  EXPECT_EQ(eleventh.out, formatMessage(msg::kMaskedCsvsTaken, {"12.csv", "01.csv"}));
  EXPECT_EQ(testing::readFolder(dir.path()), before);
}

}  // namespace
}  // namespace kit
