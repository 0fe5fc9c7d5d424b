// backfill in a temporary folder: crafted GPI bytes in, every file left behind and the whole
// output compared.
#include "backfill/backfill_driver.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "backfill/gpi_scanner.h"
#include "common/messages.h"
#include "tests/support/test_support.h"

namespace kit {
namespace {

using Files = std::map<std::string, std::string>;
using testing::readFolder;
using testing::writeFolder;

struct Outcome {
  int status;
  std::string out;
  Files files;
};

// Runs backfill with the base name "g" in `dir`, which holds what an earlier step left.
Outcome runBackfillIn(const std::string& dir, FileSystem& fs) {
  testing::ScopedCwd cwd(dir);
  testing::StringConsole console;
  int status = runBackfill(fs, console, BackfillFiles::forBaseName("g"));
  return Outcome{status, console.text, readFolder(dir)};
}

Outcome runBackfill(const Files& before, FileSystem& fs) {
  testing::TempDir dir;
  writeFolder(dir.path(), before);
  return runBackfillIn(dir.path(), fs);
}
Outcome runBackfill(const Files& before) { return runBackfill(before, diskFileSystem()); }

std::string bytes(std::initializer_list<int> list) {
  std::string s;
  for (int b : list) s.push_back(static_cast<char>(b));
  return s;
}

const std::string kHeader = std::string(46, 'h') + bytes({0xA4, 0x03});  // 48 bytes, no "E"
const std::string kPatchedHeader = std::string(46, 'h') + bytes({0xE9, 0xFD});
const std::string kSummary0 = formatMessage(msg::kSummary, {0});
const std::string kNoCodes = formatMessage(msg::kNoCode, {"g.gpi"});

std::string warning(int category, int difference, int mismatch) {
  return formatMessage(msg::kWarning, {category, difference, mismatch});
}

struct ScanCase {
  const char* name;
  std::string gpi, category, digits, letters;
  std::string patched;  // the ".gpi" after the run (the patched copy)
  std::string out;
};

// The scanner alone, in memory: its output, the summary that its counters give, and how it
// ended. Each input is read in one block, and again in blocks of a byte.
void expectScanned(const ScanCase& c, ScanResult::End end,
                   format::CodeKind table = format::CodeKind::kDigits) {
  for (size_t chunk : {SIZE_MAX, size_t{1}}) {
    ByteReader gpi = testing::memoryReader(c.gpi, chunk);
    ByteReader category = testing::memoryReader(c.category, chunk);
    ByteReader digits = testing::memoryReader(c.digits, chunk);
    ByteReader letters = testing::memoryReader(c.letters, chunk);
    std::string patched;
    ByteWriter out = testing::memoryWriter(&patched);
    TextTables tables(digits, letters);
    RunCounters counters;
    ScanResult r = scanGpi(gpi, category, tables, out, counters);
    ASSERT_TRUE(out.close());
    EXPECT_EQ(r.end, end) << c.name << " chunk " << chunk;
    if (end == ScanResult::kLineNotFound || end == ScanResult::kFaultyLine) {
      EXPECT_EQ(r.table, table) << c.name;
    }
    EXPECT_EQ(patched, c.patched) << c.name << " chunk " << chunk;
    if (end != ScanResult::kEndOfInput) continue;
    counters.sizeMismatch = patched.size() != c.gpi.size();
    testing::StringConsole console;
    printSummary(console, counters, BackfillFiles::forBaseName("g"));
    EXPECT_EQ(console.text, c.out) << c.name << " chunk " << chunk;
  }
}

// Completed runs: the patched copy takes the ".gpi" name and the input is kept as ".gpi_org".
// A run that replaced no code and would give back the input byte for byte changes no file and
// says so alone. The same case goes through the scanner in memory.
void expectCompleted(const ScanCase& c) {
  expectScanned(c, ScanResult::kEndOfInput);
  Files before = {
      {"g.gpi", c.gpi}, {"g.tx1", c.category}, {"g.tx2", c.digits}, {"g.tx3", c.letters}};
  Outcome r = runBackfill(before);
  EXPECT_EQ(r.status, 0) << c.name;
  const bool noCode = c.out.size() >= kNoCodes.size() &&
                      c.out.compare(c.out.size() - kNoCodes.size(), kNoCodes.size(), kNoCodes) == 0;
  if (noCode && c.patched == c.gpi) {
    EXPECT_EQ(r.out, formatMessage(msg::kAlreadyFilled, {"g.gpi"})) << c.name;
    EXPECT_EQ(r.files, before) << c.name;
    return;
  }
  EXPECT_EQ(r.out, c.out) << c.name;
  Files want = before;
  want["g.gpi"] = c.patched;
  want["g.gpi_org"] = c.gpi;
  EXPECT_EQ(r.files, want) << c.name;
}

TEST(GpiScanner, HeaderValueAndCategoryRecord) {
  const std::string s257(257, 's');
  ScanCase cases[] = {
      {"category record replaced", kHeader + "EN" + bytes({3, 0}) + "abc!", "XYZ\r\nrest", "", "",
       kPatchedHeader + "EN" + bytes({3, 0}) + "XYZ!", kSummary0 + kNoCodes},
      {"longer category name: its first bytes", kHeader + "EN" + bytes({3, 0}) + "abc", "WXYZ\r\n",
       "", "", kPatchedHeader + "EN" + bytes({3, 0}) + "WXY",
       kSummary0 + formatMessage(msg::kCategoryCut, {}) + kNoCodes},
      // JR駅の一覧 in a record of 10 bytes: 一 would be cut after two of its three bytes.
      {"longer category name: a character that the cut splits becomes blanks",
       kHeader + "EN" + bytes({10, 0}) + "1234567890",
       "JR\xE9\xA7\x85\xE3\x81\xAE\xE4\xB8\x80\xE8\xA6\xA7", "", "",
       kPatchedHeader + "EN" + bytes({10, 0}) + "JR\xE9\xA7\x85\xE3\x81\xAE  ",
       kSummary0 + formatMessage(msg::kCategoryCut, {}) + kNoCodes},
      {"longer category name: a whole character before the cut stays",
       kHeader + "EN" + bytes({8, 0}) + "12345678", "JR\xE9\xA7\x85\xE3\x81\xAE\xE4\xB8\x80", "",
       "", kPatchedHeader + "EN" + bytes({8, 0}) + "JR\xE9\xA7\x85\xE3\x81\xAE",
       kSummary0 + formatMessage(msg::kCategoryCut, {}) + kNoCodes},
      // A byte-order mark in the category file: passed over, unless the record was built
      // from a ruler name that counted it.
      {"category name after a byte-order mark", kHeader + "EN" + bytes({2, 0}) + "12",
       "\xEF\xBB\xBFXY\r\n", "", "", kPatchedHeader + "EN" + bytes({2, 0}) + "XY",
       kSummary0 + kNoCodes},
      {"category record that counted the mark", kHeader + "EN" + bytes({5, 0}) + "12345",
       "\xEF\xBB\xBFXY\r\n", "", "", kPatchedHeader + "EN" + bytes({5, 0}) + "\xEF\xBB\xBFXY",
       kSummary0 + kNoCodes},
      // A category name saved as Shift-JIS (地名 is 92 6E 96 BC) goes in as UTF-8 (E5 9C B0 E5
      // 90 8D), unless the record is as long as the name as saved: built before names were
      // converted.
      {"a Shift-JIS name in UTF-8", kHeader + "EN" + bytes({6, 0}) + "123456",
       "\x92\x6E\x96\xBC\r\n", "", "",
       kPatchedHeader + "EN" + bytes({6, 0}) + "\xE5\x9C\xB0\xE5\x90\x8D", kSummary0 + kNoCodes},
      {"a Shift-JIS name in an earlier record", kHeader + "EN" + bytes({4, 0}) + "1234",
       "\x92\x6E\x96\xBC\r\n", "", "", kPatchedHeader + "EN" + bytes({4, 0}) + "\x92\x6E\x96\xBC",
       kSummary0 + kNoCodes},
      {"a Shift-JIS name cut in UTF-8", kHeader + "EN" + bytes({5, 0}) + "12345",
       "\x92\x6E\x96\xBC", "", "", kPatchedHeader + "EN" + bytes({5, 0}) + "\xE5\x9C\xB0  ",
       kSummary0 + formatMessage(msg::kCategoryCut, {}) + kNoCodes},
      {"neither UTF-8 nor Shift-JIS: as saved", kHeader + "EN" + bytes({3, 0}) + "123",
       "\x92\x6E\xFF", "", "", kPatchedHeader + "EN" + bytes({3, 0}) + "\x92\x6E\xFF",
       kSummary0 + kNoCodes},
      {"length 0 is no category record",
       kHeader + "EN" + bytes({0, 0}) + "--EN" + bytes({2, 0}) + "hi", "AB", "", "",
       kPatchedHeader + "EN" + bytes({0, 0}) + "--EN" + bytes({2, 0}) + "AB", kSummary0 + kNoCodes},
      {"length 256 is the category record", kHeader + "EN" + bytes({0, 1}) + std::string(256, 's'),
       std::string(256, 'C'), "", "", kPatchedHeader + "EN" + bytes({0, 1}) + std::string(256, 'C'),
       kSummary0 + kNoCodes},
      {"length 257 is copied and searched",
       kHeader + "EN" + bytes({1, 1}) + "xEN" + bytes({2, 0}) + "zz" + s257.substr(7), "QR", "", "",
       kPatchedHeader + "EN" + bytes({1, 1}) + "xEN" + bytes({2, 0}) + "QR" + s257.substr(7),
       kSummary0 + kNoCodes},
      {"E E N holds no marker", kHeader + "EEN" + bytes({3, 0}) + "abc", "XYZ", "", "",
       kPatchedHeader + "EEN" + bytes({3, 0}) + "abc", kSummary0 + warning(0, 0, 0) + kNoCodes},
      {"E E E N holds one", kHeader + "EEEN" + bytes({3, 0}) + "abc", "XYZ", "", "",
       kPatchedHeader + "EEEN" + bytes({3, 0}) + "XYZ", kSummary0 + kNoCodes},
      {"46 bytes: no patch", std::string(46, 'h'), "X", "", "", std::string(46, 'h'),
       kSummary0 + warning(0, 0, 0) + kNoCodes},
      {"47 bytes: only offset 46", std::string(47, 'h'), "X", "", "",
       std::string(46, 'h') + bytes({0xE9}), kSummary0 + warning(0, 0, 0) + kNoCodes},
      {"E at 45, N at 46: patched first, no marker",
       std::string(45, 'h') + "EN" + bytes({1, 0}) + "a", "X", "", "",
       std::string(45, 'h') + "E" + bytes({0xE9, 0xFD, 0}) + "a",
       kSummary0 + warning(0, 0, 0) + kNoCodes},
      {"E at 46 is patched and does not arm", std::string(46, 'h') + "EN" + bytes({1, 0}) + "a",
       "X", "", "", std::string(46, 'h') + bytes({0xE9, 0xFD, 1, 0}) + "a",
       kSummary0 + warning(0, 0, 0) + kNoCodes},
      {"E N at 44: length bytes at 46 and 47 stay",
       std::string(44, 'h') + "EN" + bytes({2, 0}) + "ab" + "EN", "XY", "", "",
       std::string(44, 'h') + "EN" + bytes({2, 0}) + "XY" + "EN", kSummary0 + kNoCodes},
      {"ends right after E N", kHeader + "EN", "X", "", "", kPatchedHeader + "EN",
       kSummary0 + warning(0, 0, 0) + kNoCodes},
      {"ends after one length byte", kHeader + "EN" + bytes({5}), "X", "", "",
       kPatchedHeader + "EN" + bytes({5}), kSummary0 + warning(0, 0, 0) + kNoCodes},
      {"no text record at all", kHeader + "xyz", "X", "", "", kPatchedHeader + "xyz",
       kSummary0 + warning(0, 0, 0) + kNoCodes},
  };
  for (const ScanCase& c : cases) expectCompleted(c);
}

const std::string kCategory = "EN" + std::string(bytes({2, 0})) + "12";  // replaced by "CC"
const std::string kCategoryDone = "EN" + std::string(bytes({2, 0})) + "CC";

std::string rec(const std::string& text) {
  return "EN" + bytes({static_cast<int>(text.size() & 0xFF), static_cast<int>(text.size() >> 8)}) +
         text;
}

TEST(PlaceholderSubstitution, ReplacesCodedTextsFromTheTables) {
  const std::string digits = "first \r\n0123456789AB\r\nthird \r\n";
  const std::string letters = "one   \r\ntwo   \r\nthree \r\n";
  auto g = [](const std::string& body) { return kHeader + kCategory + body; };
  auto p = [](const std::string& body) { return kPatchedHeader + kCategoryDone + body; };
  ScanCase cases[] = {
      {"digit and letter codes", g(rec("000001") + "|" + rec("aaaaac")), "CC", digits, letters,
       p(rec("first ") + "|" + rec("two   ")), formatMessage(msg::kSummary, {1})},
      {"only the first text-length bytes of the line", g(rec("00000267")), "CC", digits, letters,
       p(rec("01234567")),
       formatMessage(msg::kSummary, {1}) + warning(1, 1, 0) +
           formatMessage(msg::kTextCut, {"g.tx2", 2})},
      {"no codes: length 5, mixed, zero values",
       g(rec("00001") + rec("00001a") + rec("aaaaaa") + rec("000000")), "CC", digits, letters,
       p(rec("00001") + rec("00001a") + rec("aaaaaa") + rec("000000")), kSummary0 + kNoCodes},
      {"same code twice, any order", g(rec("aaaaad") + rec("aaaaab") + rec("aaaaad")), "CC", digits,
       letters, p(rec("three ") + rec("one   ") + rec("three ")), kSummary0 + warning(1, -3, 0)},
      {"escape bytes decoded", g(rec("000001") + rec("aaaaab")), "CC",
       "a\x12"
       "b\x13"
       "c\x11"
       "d\r\n",
       "\x82\xA0\x11\x12\x13x\r\n", p(rec("a,b\"c\n") + rec("\x82\xA0\n,\"x")),
       formatMessage(msg::kSummary, {1}) + formatMessage(msg::kTextCut, {"g.tx2", 1})},
      {"nested record in an unchanged text", g(rec("qEN" + bytes({6, 0}) + "000003")), "CC", digits,
       letters, p(rec("qEN" + bytes({6, 0}) + "third ")),
       formatMessage(msg::kSummary, {1}) + warning(1, 1, 0)},
      {"the file ends within six bytes that are no code", g(rec("") + "EN" + bytes({8, 0}) + "00x"),
       "CC", digits, letters, p(rec("") + "EN" + bytes({8, 0}) + "00x"), kSummary0 + kNoCodes},
      {"the file ends within a shorter text", g(rec("") + "EN" + bytes({4, 0}) + "00"), "CC",
       digits, letters, p(rec("") + "EN" + bytes({4, 0}) + "00"), kSummary0 + kNoCodes},
      // Texts with fingerprints (東京タワー), and one made before them.
      {"a text with its fingerprint", g(rec("000001AHGJJCEDG")), "CC",
       "\xE6\x9D\xB1\xE4\xBA\xAC\xE3\x82\xBF\xE3\x83\xAF\xE3\x83\xBC\r\n", letters,
       p(rec("\xE6\x9D\xB1\xE4\xBA\xAC\xE3\x82\xBF\xE3\x83\xAF\xE3\x83\xBC")),
       formatMessage(msg::kSummary, {1}) + warning(1, 1, 0)},
      {"made from an earlier version's masked CSV: all A", g(rec("000001AAAAAAAAA")), "CC",
       "\xE6\x9D\xB1\xE4\xBA\xAC\xE3\x82\xBF\xE3\x83\xAF\xE3\x83\xBC\r\n", letters,
       p(rec("\xE6\x9D\xB1\xE4\xBA\xAC\xE3\x82\xBF\xE3\x83\xAF\xE3\x83\xBC")),
       formatMessage(msg::kSummary, {1}) + warning(1, 1, 0) +
           formatMessage(msg::kEarlierVersion, {"g.gpi"})},
      {"cut short by the outside tool: the split character becomes a blank", g(rec("000001AHGJ")),
       "CC", "\xE6\x9D\xB1\xE4\xBA\xAC\xE3\x82\xBF\xE3\x83\xAF\xE3\x83\xBC\r\n", letters,
       p(rec("\xE6\x9D\xB1\xE4\xBA\xAC\xE3\x82\xBF ")),
       formatMessage(msg::kSummary, {1}) + warning(1, 1, 0) +
           formatMessage(msg::kTextCut, {"g.tx2", 1})},
  };
  for (const ScanCase& c : cases) expectCompleted(c);
}

// A ".gpi" file cut at every byte: each cut is either refused as cut short (a cut inside the
// category record, inside a code, or inside a text that would be replaced) or copied with its
// length kept; nothing is ever written past the end of the input.
TEST(GpiScanner, EveryCutOfAFileIsRefusedOrCopiedWhole) {
  const std::string digits =
      "\xE6\x9D\xB1\xE4\xBA\xAC\xE3\x82\xBF\xE3\x83\xAF\xE3\x83\xBC\r\nplain text\r\n";
  const std::string whole =
      kHeader + kCategory + "E|" + rec("000001AHGJ") + rec("note") + rec("000002text") + "tail";
  for (size_t cut = 0; cut <= whole.size(); ++cut) {
    const std::string gpi = whole.substr(0, cut);
    ByteReader in = testing::memoryReader(gpi);
    ByteReader category = testing::memoryReader("CC");
    ByteReader d = testing::memoryReader(digits), l = testing::memoryReader("");
    std::string patched;
    ByteWriter out = testing::memoryWriter(&patched);
    TextTables tables(d, l);
    RunCounters counters;
    const ScanResult r = scanGpi(in, category, tables, out, counters);
    ASSERT_TRUE(out.close());
    EXPECT_LE(patched.size(), gpi.size()) << "cut at " << cut;
    EXPECT_TRUE(r.end == ScanResult::kGpiCutShort || r.end == ScanResult::kEndOfInput)
        << "cut at " << cut;
    if (r.end == ScanResult::kEndOfInput) {
      EXPECT_EQ(patched.size(), gpi.size()) << "cut at " << cut;
    }
    if (cut == whole.size()) {
      EXPECT_EQ(r.end, ScanResult::kEndOfInput);
      EXPECT_EQ(counters.digitReplacements, 2);
    }
  }
}

// Every line that can follow the summary at once, in their order: the warning, the category
// name cut, texts from an earlier version, the first text cut short, and the rename message.
TEST(BackfillDriver, TheLinesAfterTheSummaryInTheirOrder) {
  const std::string tower = "\xE6\x9D\xB1\xE4\xBA\xAC\xE3\x82\xBF\xE3\x83\xAF\xE3\x83\xBC";
  const Files before = {{"g.gpi", kHeader + "EN" + bytes({3, 0}) + "abc" + rec("000001AAAAAAAAA") +
                                      rec("aaaaabAHGJ") + rec("000001AHGJJCEDG")},
                        {"g.tx1", "WXYZ"},
                        {"g.tx2", tower + "\r\n"},
                        {"g.tx3", tower + "\r\n"}};
  const std::string lines =
      formatMessage(msg::kSummary, {2}) + warning(1, 1, 0) + formatMessage(msg::kCategoryCut, {}) +
      formatMessage(msg::kEarlierVersion, {"g.gpi"}) + formatMessage(msg::kTextCut, {"g.tx3", 1});
  const std::string patched = kPatchedHeader + "EN" + bytes({3, 0}) + "WXY" + rec(tower) +
                              rec("\xE6\x9D\xB1\xE4\xBA\xAC\xE3\x82\xBF ") + rec(tower);
  Outcome done = runBackfill(before);
  EXPECT_EQ(done.status, 0);
  EXPECT_EQ(done.out, lines);
  EXPECT_EQ(done.files.at("g.gpi"), patched);

  testing::FaultyFileSystem fs;
  fs.failRenameTo.insert("g.gpi");
  Outcome notInPlace = runBackfill(before, fs);
  EXPECT_EQ(notInPlace.status, -1);
  EXPECT_EQ(notInPlace.out, lines + formatMessage(msg::kResultNotInPlace, {"g.gpi", "g.gp_"}));
  EXPECT_EQ(notInPlace.files.at("g.gp_"), patched);
}

TEST(PlaceholderSubstitution, LineIndexesIgnoreEmptyLinesAndLineEndKinds) {
  for (std::string sep : {"\r\n", "\r", "\n", "\r\n\r\n\n"}) {
    std::string table = "one   " + sep + "two   " + sep + "three " + sep;
    ScanCase c{"separators",
               kHeader + kCategory + rec("aaaaad") + rec("000002"),
               "CC",
               table,
               table,
               kPatchedHeader + kCategoryDone + rec("three ") + rec("two   "),
               formatMessage(msg::kSummary, {1})};
    expectCompleted(c);
  }
}

// Fatal errors: all files closed, one message, no rename; ".gp_" keeps what was written.
TEST(GpiScanner, FatalErrorsStopBeforeAnyRename) {
  struct Case {
    const char* name;
    std::string gpi, category, digits, letters;
    std::string partial;  // the ".gp_" left behind
    std::string out;
    ScanResult::End end;  // how the scanner ends
    format::CodeKind table;
  } cases[] = {
      {"category name too short", kHeader + "EN" + bytes({3, 0}) + "abc", "XY\r\n", "", "",
       kPatchedHeader + "EN" + bytes({3, 0}) + "XY",
       formatMessage(msg::kCategoryNameTooShort, {"g.tx1"}) +
           formatMessage(msg::kCategoryHint, {"12"}),
       ScanResult::kCategoryNameTooShort,
       format::CodeKind::kDigits},
      {"code beyond the table", kHeader + kCategory + rec("000010"), "CC",
       "a     \r\nb     \r\nc     \r\n", "", kPatchedHeader + kCategoryDone + "EN" + bytes({6, 0}),
       formatMessage(msg::kLineNotFound, {"g.tx2"}), ScanResult::kLineNotFound,
       format::CodeKind::kDigits},
      {"letter table naming", kHeader + kCategory + rec("aaaaac"), "CC", "", "x     \r\n",
       kPatchedHeader + kCategoryDone + "EN" + bytes({6, 0}),
       formatMessage(msg::kLineNotFound, {"g.tx3"}), ScanResult::kLineNotFound,
       format::CodeKind::kLetters},
      {"table that begins with a line end", kHeader + kCategory + rec("000001"), "CC",
       "\r\nfirst \r\n", "", kPatchedHeader + kCategoryDone + "EN" + bytes({6, 0}),
       formatMessage(msg::kFaultyLine, {"g.tx2"}), ScanResult::kFaultyLine,
       format::CodeKind::kDigits},
      {"raw LF inside the text length", kHeader + kCategory + rec("000001xx"), "CC",
       "abc\ndefgh\r\n", "", kPatchedHeader + kCategoryDone + "EN" + bytes({8, 0}) + "abc",
       formatMessage(msg::kFaultyLine, {"g.tx2"}), ScanResult::kFaultyLine,
       format::CodeKind::kDigits},
      // A ".gpi" file built from another table's masked CSV, or before the table was edited:
      // 東京タワー masked, against 東京スカイ (the same length), 東京スカイツリー (longer) and
      // 東京 (shorter, which the line's end shows).
      {"another table of the same length", kHeader + kCategory + rec("000001AHGJJCEDG"), "CC",
       "\xE6\x9D\xB1\xE4\xBA\xAC\xE3\x82\xB9\xE3\x82\xAB\xE3\x82\xA4\r\n", "",
       kPatchedHeader + kCategoryDone + "EN" + bytes({15, 0}),
       formatMessage(msg::kGpiMismatch, {"g.gpi", "g.tx2", 1}), ScanResult::kMismatch,
       format::CodeKind::kDigits},
      {"an edited table with a longer text", kHeader + kCategory + rec("aaaaabAHGJJCEDG"), "CC", "",
       "\xE6\x9D\xB1\xE4\xBA\xAC\xE3\x82\xB9\xE3\x82\xAB\xE3\x82\xA4\xE3\x83\x84\xE3\x83"
       "\xAA\xE3\x83\xBC\r\n",
       kPatchedHeader + kCategoryDone + "EN" + bytes({15, 0}),
       formatMessage(msg::kGpiMismatch, {"g.gpi", "g.tx3", 1}), ScanResult::kMismatch,
       format::CodeKind::kLetters},
      {"an edited table with a shorter text", kHeader + kCategory + rec("000001AHGJJCEDG"), "CC",
       "\xE6\x9D\xB1\xE4\xBA\xAC\r\n", "",
       kPatchedHeader + kCategoryDone + "EN" + bytes({15, 0}) + "\xE6\x9D\xB1\xE4\xBA\xAC",
       formatMessage(msg::kFaultyLine, {"g.tx2"}), ScanResult::kFaultyLine,
       format::CodeKind::kDigits},
      {"an ASCII letter that differs", kHeader + kCategory + rec("000002Tower"), "CC",
       "first \r\n123456Towel\r\n", "", kPatchedHeader + kCategoryDone + "EN" + bytes({11, 0}),
       formatMessage(msg::kGpiMismatch, {"g.gpi", "g.tx2", 2}), ScanResult::kMismatch,
       format::CodeKind::kDigits},
      {"all A but a digit that differs", kHeader + kCategory + rec("000001AAAAAAAAA9"), "CC",
       "\xE6\x9D\xB1\xE4\xBA\xAC\xE3\x82\xBF\xE3\x83\xAF\xE3\x83\xBC"
       "8\r\n",
       "", kPatchedHeader + kCategoryDone + "EN" + bytes({16, 0}),
       formatMessage(msg::kGpiMismatch, {"g.gpi", "g.tx2", 1}), ScanResult::kMismatch,
       format::CodeKind::kDigits},
      {"six digits that are no placeholder", kHeader + kCategory + rec("000003 is a number"), "CC",
       "a\r\nb\r\n0123456789012345678\r\n", "",
       kPatchedHeader + kCategoryDone + "EN" + bytes({18, 0}),
       formatMessage(msg::kGpiMismatch, {"g.gpi", "g.tx2", 3}), ScanResult::kMismatch,
       format::CodeKind::kDigits},
      // A ".gpi" file cut short inside a text that would be replaced is refused before its line
      // is looked for (code 000009 names no line), and nothing is written past its end.
      {"the category record runs past the end", kHeader + "EN" + bytes({5, 0}) + "ab", "ABCDE", "",
       "", kPatchedHeader + "EN" + bytes({5, 0}), formatMessage(msg::kGpiCutShort, {"g.gpi"}),
       ScanResult::kGpiCutShort, format::CodeKind::kNone},
      {"a coded text runs past the end", kHeader + kCategory + "EN" + bytes({8, 0}) + "000009a",
       "CC", "first \r\n", "", kPatchedHeader + kCategoryDone + "EN" + bytes({8, 0}),
       formatMessage(msg::kGpiCutShort, {"g.gpi"}), ScanResult::kGpiCutShort,
       format::CodeKind::kNone},
      {"the file ends within a code's digits", kHeader + kCategory + "EN" + bytes({8, 0}) + "0000",
       "CC", "first \r\n", "", kPatchedHeader + kCategoryDone + "EN" + bytes({8, 0}),
       formatMessage(msg::kGpiCutShort, {"g.gpi"}), ScanResult::kGpiCutShort,
       format::CodeKind::kNone},
      {"the file ends within a code's letters", kHeader + kCategory + "EN" + bytes({6, 0}) + "aab",
       "CC", "", "", kPatchedHeader + kCategoryDone + "EN" + bytes({6, 0}),
       formatMessage(msg::kGpiCutShort, {"g.gpi"}), ScanResult::kGpiCutShort,
       format::CodeKind::kNone},
      {"the file ends where a code would begin", kHeader + kCategory + "EN" + bytes({6, 0}), "CC",
       "", "", kPatchedHeader + kCategoryDone + "EN" + bytes({6, 0}),
       formatMessage(msg::kGpiCutShort, {"g.gpi"}), ScanResult::kGpiCutShort,
       format::CodeKind::kNone},
  };
  for (const Case& c : cases) {
    Files before = {
        {"g.gpi", c.gpi}, {"g.tx1", c.category}, {"g.tx2", c.digits}, {"g.tx3", c.letters}};
    expectScanned({c.name, c.gpi, c.category, c.digits, c.letters, c.partial, ""}, c.end, c.table);
    Outcome r = runBackfill(before);
    EXPECT_EQ(r.status, -1) << c.name;
    EXPECT_EQ(r.out, c.out) << c.name;
    Files want = before;
    want["g.gp_"] = c.partial;
    EXPECT_EQ(r.files, want) << c.name;
  }
  // The table line that begins the table after a leading line end is line 1.
  expectCompleted({"line 1 after a leading line end", kHeader + kCategory + rec("000002"), "CC",
                   "\r\nfirst \r\n", "", kPatchedHeader + kCategoryDone + rec("first "),
                   formatMessage(msg::kSummary, {1}) + warning(1, 1, 0)});
}

TEST(BackfillDriver, MissingInputsAreReportedInOrder) {
  const Files all = {
      {"g.gpi", kHeader}, {"g.tx1", "X"}, {"g.tx2", ""}, {"g.tx3", ""}, {"g.gp_", "earlier"}};
  struct Case {
    std::string missing;
    std::string out;
  } cases[] = {
      {"g.gpi", formatMessage(msg::kFileMissing, {"g"})},
      {"g.tx1", formatMessage(msg::kTextFileMissing, {"g.tx1"})},
      {"g.tx2", formatMessage(msg::kTextFileMissing, {"g.tx2"})},
      {"g.tx3", formatMessage(msg::kTextFileMissing, {"g.tx3"})},
  };
  for (const Case& c : cases) {
    Files before = all;
    before.erase(c.missing);
    Outcome r = runBackfill(before);
    EXPECT_EQ(r.status, -1) << c.missing;
    EXPECT_EQ(r.out, c.out) << c.missing;
    EXPECT_EQ(r.files, before) << c.missing;
  }
  Outcome none = runBackfill({});
  EXPECT_EQ(none.out, formatMessage(msg::kFileMissing, {"g"}));
  EXPECT_TRUE(none.files.empty());
}

// A ".gpi" file built with another category than the masked CSV's digits: the category file's
// byte-order mark never reaches the device (it is used only for a record of the ruler digits
// that counted it, as earlier versions named the masked CSV), and the too-short message is
// followed by the category the file must be built with: the digits of the masked CSV that
// BASE.tx4 names, else those of the category name's length.
TEST(BackfillDriver, ACategoryRecordThatIsNotTheNamesGetsTheCategoryToUse) {
  const std::string jinja = "\xE7\xA5\x9E\xE7\xA4\xBE";  // 神社, six bytes
  const std::string marked = "\xEF\xBB\xBF" + jinja + "\r\n";
  auto category = [](const std::string& text) {
    return "EN" + bytes({static_cast<int>(text.size()), 0}) + text;
  };
  const std::string body = rec("000001") + rec("aaaaab");
  const Files tables = {{"g.tx2", "dtext \r\n"}, {"g.tx3", "ltext \r\n"}};
  struct Case {
    const char* name;
    std::string record, category, tx4;
    std::string out;
    std::string filledCategory;  // the category record after a completed run
  } cases[] = {
      {"the builder's default, a marked name", "My points", marked, "",
       formatMessage(msg::kCategoryNameTooShort, {"g.tx1"}) +
           formatMessage(msg::kCategoryHint, {"123456"}),
       ""},
      {"seven digits, a marked name", "1234567", marked, "",
       formatMessage(msg::kCategoryNameTooShort, {"g.tx1"}) +
           formatMessage(msg::kCategoryHint, {"123456"}),
       ""},
      {"the same without the mark", "1234567", jinja, "",
       formatMessage(msg::kCategoryNameTooShort, {"g.tx1"}) +
           formatMessage(msg::kCategoryHint, {"123456"}),
       ""},
      {"the digits from the masked CSV record", "My points", marked,
       "345678.csv\t0123456789abcdef\r\n",
       formatMessage(msg::kCategoryNameTooShort, {"g.tx1"}) +
           formatMessage(msg::kCategoryHint, {"345678"}),
       ""},
      {"a record of another form is not read", "My points", marked, "345678.csv\r\n",
       formatMessage(msg::kCategoryNameTooShort, {"g.tx1"}) +
           formatMessage(msg::kCategoryHint, {"123456"}),
       ""},
      {"the ruler digits that counted the mark, as earlier versions named it", "123456789", marked,
       "", formatMessage(msg::kSummary, {1}), "\xEF\xBB\xBF" + jinja},
      {"a longer category: too short, without the mark", "Shrines!", marked, "",
       formatMessage(msg::kCategoryNameTooShort, {"g.tx1"}) +
           formatMessage(msg::kCategoryHint, {"123456"}),
       ""},
      {"a shorter category: cut, without the mark", "1234", marked, "",
       formatMessage(msg::kSummary, {1}) + formatMessage(msg::kCategoryCut, {}),
       "\xE7\xA5\x9E "},
  };
  for (const Case& c : cases) {
    Files before = tables;
    before["g.gpi"] = kHeader + category(c.record) + body;
    before["g.tx1"] = c.category;
    if (!c.tx4.empty()) before["g.tx4"] = c.tx4;
    Outcome r = runBackfill(before);
    EXPECT_EQ(r.out, c.out) << c.name;
    if (c.filledCategory.empty()) {
      EXPECT_EQ(r.status, -1) << c.name;
      EXPECT_EQ(r.files.count("g.gpi_org"), 0u) << c.name;
      EXPECT_EQ(r.files.at("g.gpi"), before.at("g.gpi")) << c.name;
    } else {
      EXPECT_EQ(r.status, 0) << c.name;
      EXPECT_EQ(r.files.at("g.gpi"),
                kPatchedHeader + category(c.filledCategory) + rec("dtext ") + rec("ltext "))
          << c.name;
    }
  }
}

// The source table edited after csvmask masked it (the masked CSV record holds the fingerprint
// of its bytes as stored): a line after the summary's says so, and the run is otherwise as it
// was. A table as it was, a record of two fields, a missing table or record: no line.
TEST(BackfillDriver, ATableEditedSinceItWasMaskedIsNamed) {
  const std::string table = "1,2,dtext,ltext\r\n";
  const std::string gpi = kHeader + kCategory + rec("000001") + rec("aaaaab");
  const Files inputs = {{"g.gpi", gpi}, {"g.tx1", "CC"}, {"g.tx2", "dtext \r\n"},
                        {"g.tx3", "ltext \r\n"}};
  const std::string record = testing::maskedCsvRecord("12.csv", "masked", table, "g");
  const std::string edited = formatMessage(msg::kTableEdited, {"g.csv"});
  const std::string summary = formatMessage(msg::kSummary, {1});
  struct Case {
    const char* name;
    Files extra;
    std::string out;
  } cases[] = {
      {"the table as it was masked", {{"g.csv", table}, {"g.tx4", record}}, summary},
      {"a text changed", {{"g.csv", "1,2,dtext,LTEXT\r\n"}, {"g.tx4", record}}, summary + edited},
      {"a record added", {{"g.csv", table + "3,4,x\r\n"}, {"g.tx4", record}}, summary + edited},
      {"no table", {{"g.tx4", record}}, summary},
      {"no record", {{"g.csv", "edited"}}, summary},
      {"a record of two fields",
       {{"g.csv", "edited"}, {"g.tx4", testing::maskedCsvRecord("12.csv", "masked")}},
       summary},
  };
  for (const Case& c : cases) {
    Files before = inputs;
    before.insert(c.extra.begin(), c.extra.end());
    Outcome r = runBackfill(before);
    EXPECT_EQ(r.status, 0) << c.name;
    EXPECT_EQ(r.out, c.out) << c.name;
    EXPECT_EQ(r.files.at("g.gpi_org"), gpi) << c.name;
  }
  // A filled file back-filled again: its own line, then the table's.
  testing::TempDir dir;
  writeFolder(dir.path(), inputs);
  writeFolder(dir.path(), {{"g.csv", table}, {"g.tx4", record}});
  ASSERT_EQ(runBackfillIn(dir.path(), diskFileSystem()).status, 0);
  writeFolder(dir.path(), {{"g.csv", "1,2,changed,ltext\r\n"}});
  Outcome again = runBackfillIn(dir.path(), diskFileSystem());
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.out, formatMessage(msg::kAlreadyFilled, {"g.gpi"}) + edited);
}

// A filled file back-filled again would come out as it is: the run writes and renames nothing,
// and says so alone; a ".gp_" left by an earlier run stays as it was, and so does a filled file
// without its backup. A builder's file of ASCII texts alone (no code) is still copied with its
// header patched, as any file that a run changes.
TEST(BackfillDriver, ASecondRunOfAFilledFileChangesNoFile) {
  testing::TempDir dir;
  const std::string input = kHeader + kCategory + rec("000001") + rec("aaaaab");
  writeFolder(
      dir.path(),
      {{"g.gpi", input}, {"g.tx1", "CC"}, {"g.tx2", "dtext \r\n"}, {"g.tx3", "ltext \r\n"}});
  const std::string patched = kPatchedHeader + kCategoryDone + rec("dtext ") + rec("ltext ");

  Outcome first = runBackfillIn(dir.path(), diskFileSystem());
  EXPECT_EQ(first.status, 0);
  EXPECT_EQ(first.out, formatMessage(msg::kSummary, {1}));
  EXPECT_EQ(first.files.at("g.gpi"), patched);
  EXPECT_EQ(first.files.at("g.gpi_org"), input);
  EXPECT_EQ(first.files.count("g.gp_"), 0u);

  const std::string filled = formatMessage(msg::kAlreadyFilled, {"g.gpi"});
  Outcome second = runBackfillIn(dir.path(), diskFileSystem());
  EXPECT_EQ(second.status, 0);
  EXPECT_EQ(second.out, filled);
  EXPECT_EQ(second.files, first.files);

  writeFolder(dir.path(), {{"g.gp_", "an earlier run's"}});
  std::remove((dir.path() + "/g.gpi_org").c_str());
  Files before = readFolder(dir.path());
  Outcome third = runBackfillIn(dir.path(), diskFileSystem());
  EXPECT_EQ(third.status, 0);
  EXPECT_EQ(third.out, filled);
  EXPECT_EQ(third.files, before);

  // Texts of ASCII alone, with no code: the header still changes.
  const std::string ascii = kHeader + kCategory + rec("plain1") + rec("plain2");
  Outcome builder = runBackfill(
      {{"g.gpi", ascii}, {"g.tx1", "CC"}, {"g.tx2", "dtext \r\n"}, {"g.tx3", "ltext \r\n"}});
  EXPECT_EQ(builder.status, 0);
  EXPECT_EQ(builder.out, kSummary0 + kNoCodes);
  EXPECT_EQ(builder.files.at("g.gpi"), kPatchedHeader + kCategoryDone + rec("plain1") + rec("plain2"));
  EXPECT_EQ(builder.files.at("g.gpi_org"), ascii);
}

// When only the second rename fails, the input is already the backup and the result stays
// under its own name; the message follows the warning.
// A second loop in one folder: the table edited, masked and built again. The first loop's
// backup is a builder's output that this run's input supersedes: it gives way, with a note.
// Any other earlier backup stays: a filled file, or a run through the earlier-version rule.
TEST(BackfillDriver, ASecondLoopReplacesTheFirstLoopsBackup) {
  const std::string firstBuilt = kHeader + kCategory + rec("000001") + rec("aaaaab");
  const std::string secondBuilt = kHeader + kCategory + rec("000001") + rec("aaaaab") + "|";
  const std::string tables[] = {"dtext \r\n", "ltext \r\n"};
  const std::string patched = kPatchedHeader + kCategoryDone + rec("dtext ") + rec("ltext ") + "|";
  const Files inputs = {
      {"g.gpi", secondBuilt}, {"g.tx1", "CC"}, {"g.tx2", tables[0]}, {"g.tx3", tables[1]}};
  {
    testing::TempDir dir;
    writeFolder(dir.path(), inputs);
    writeFolder(dir.path(), {{"g.gpi_org", firstBuilt}});
    Outcome r = runBackfillIn(dir.path(), diskFileSystem());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, formatMessage(msg::kSummary, {1}) +
                         formatMessage(msg::kBackupReplaced, {"g.gpi_org"}));
    Files want = inputs;
    want["g.gpi"] = patched;
    want["g.gpi_org"] = secondBuilt;
    EXPECT_EQ(r.files, want);
  }
  const std::string tower =
      "\xE6\x9D\xB1\xE4\xBA\xAC\xE3\x82\xBF\xE3\x83\xAF\xE3\x83\xBC";  // 東京タワー
  struct Case {
    const char* name;
    std::string earlier, input, tx2;
    std::string said;
  } kept[] = {
      {"a filled file: the true original stays", kPatchedHeader + kCategoryDone + rec("dtext "),
       secondBuilt, tables[0], formatMessage(msg::kSummary, {1})},
      {"texts of an earlier version's masked CSV (fillers all A)", firstBuilt,
       kHeader + kCategory + rec("000001AAAAAAAAA"), tower + "\r\n",
       formatMessage(msg::kSummary, {1}) + warning(1, 1, 0) +
           formatMessage(msg::kEarlierVersion, {"g.gpi"})},
  };
  for (const Case& c : kept) {
    testing::TempDir dir;
    writeFolder(dir.path(), inputs);
    writeFolder(dir.path(), {{"g.gpi_org", c.earlier}, {"g.gpi", c.input}, {"g.tx2", c.tx2}});
    Outcome r = runBackfillIn(dir.path(), diskFileSystem());
    EXPECT_EQ(r.status, -1) << c.name;
    EXPECT_EQ(r.out, c.said + formatMessage(msg::kResultNotInPlace, {"g.gpi_org", "g.gp_"}))
        << c.name;
    EXPECT_EQ(r.files.at("g.gpi_org"), c.earlier) << c.name;
    EXPECT_EQ(r.files.at("g.gpi"), c.input) << c.name;
  }
}

// Each step of the second loop's commit failing: everything is back as it was, the result
// under its own name, and the run says so; nothing of the kit's is left.
TEST(BackfillDriver, ASecondLoopsFailedStepPutsTheEarlierBackupBack) {
  const std::string firstBuilt = kHeader + kCategory + rec("000001") + rec("aaaaab");
  const std::string secondBuilt = firstBuilt + "|";
  const Files before = {{"g.gpi", secondBuilt},
                        {"g.gpi_org", firstBuilt},
                        {"g.tx1", "CC"},
                        {"g.tx2", "dtext \r\n"},
                        {"g.tx3", "ltext \r\n"}};
  const std::string patched = kPatchedHeader + kCategoryDone + rec("dtext ") + rec("ltext ") + "|";
  for (int failing = 1; failing <= 5; ++failing) {
    testing::MemoryFileSystem fs;
    fs.files = before;
    int step = 0;
    fs.failWhen = [&](const std::string& event) {
      const bool commitStep = event.rfind("create .csvmask-plan-", 0) == 0 ||
                              event.rfind("keep ", 0) == 0 || event.rfind("rename ", 0) == 0;
      return commitStep && ++step == failing;
    };
    testing::StringConsole console;
    EXPECT_EQ(runBackfill(fs, console, BackfillFiles::forBaseName("g")), -1) << failing;
    EXPECT_EQ(console.text, formatMessage(msg::kSummary, {1}) +
                                formatMessage(msg::kResultNotInPlace, {"g.gpi_org", "g.gp_"}))
        << failing;
    Files want = before;
    want["g.gp_"] = patched;
    EXPECT_EQ(fs.files, want) << failing;
  }
}

// A text table cut short by another program after backfill mapped it (its records out of
// order): the run ends with the read-failure message, renames nothing, and is not ended by
// the signal.
TEST(BackfillDriver, ATableCutShortWhileMappedIsAReadFailure) {
  std::string gpi = kHeader + kCategory, digits;
  for (int n = 1; n <= 3000; ++n) {
    char code[7];
    std::snprintf(code, sizeof code, "%06d", 3001 - n);  // reversed: out of order at once
    gpi += rec(code);
    digits += "d" + std::to_string(n) + "     \r\n";
  }
  testing::TempDir dir;
  writeFolder(dir.path(), {{"g.gpi", gpi}, {"g.tx1", "CC"}, {"g.tx2", digits}, {"g.tx3", ""}});
  testing::FaultyFileSystem fs;
  fs.cutWhenMapped.insert("g.tx2");
  Outcome r = runBackfillIn(dir.path(), fs);
  EXPECT_EQ(r.status, -1);
  EXPECT_EQ(r.out, formatMessage(msg::kReadFailed, {"g.tx2"}));
  EXPECT_EQ(r.files.at("g.gpi"), gpi);
  EXPECT_EQ(r.files.count("g.gpi_org"), 0u);
}

TEST(BackfillDriver, SecondRenameFailsAfterTheWarning) {
  testing::FaultyFileSystem fs;
  fs.failRenameTo.insert("g.gpi");
  const std::string input = kHeader + "xyz";
  Outcome r = runBackfill({{"g.gpi", input}, {"g.tx1", "X"}, {"g.tx2", ""}, {"g.tx3", ""}}, fs);
  EXPECT_EQ(r.status, -1);
  EXPECT_EQ(r.out, kSummary0 + warning(0, 0, 0) + kNoCodes +
                       formatMessage(msg::kResultNotInPlace, {"g.gpi", "g.gp_"}));
  EXPECT_EQ(r.files, (Files{{"g.gpi_org", input},
                            {"g.gp_", kPatchedHeader + "xyz"},
                            {"g.tx1", "X"},
                            {"g.tx2", ""},
                            {"g.tx3", ""}}));
}

// Any create, write, close or read that fails ends the run naming the file, and memory that
// runs out ends it with its message: all files closed, no rename, the inputs untouched, and
// ".gp_" (unless it could not be created) holding a first part of the result.
// An input that is there but cannot be opened (another program holds it) is named itself, the
// ".gpi" file too (not the base name that the missing-file message names); nothing is created.
TEST(BackfillDriver, AnInputThatCannotBeOpenedIsNamed) {
  const Files before = {{"g.gpi", kHeader + kCategory + rec("000001") + rec("aaaaab")},
                        {"g.tx1", "CC"},
                        {"g.tx2", "dtext \r\n"},
                        {"g.tx3", "ltext \r\n"}};
  for (const char* input : {"g.gpi", "g.tx1", "g.tx2", "g.tx3"}) {
    testing::FaultyFileSystem fs;
    fs.failOpen.insert(input);
    Outcome r = runBackfill(before, fs);
    EXPECT_EQ(r.status, -1) << input;
    EXPECT_EQ(r.out, formatMessage(msg::kCannotOpen, {input})) << input;
    EXPECT_EQ(r.files, before) << input;
  }
}

TEST(BackfillDriver, IoFailuresRenameNothing) {
  using testing::Fault;
  const testing::FaultCase cases[] = {
      {"g.gp_", Fault::kCreate, msg::kWriteFailed}, {"g.gp_", Fault::kWrite, msg::kWriteFailed},
      {"g.gp_", Fault::kClose, msg::kWriteFailed},  {"g.gpi", Fault::kRead, msg::kReadFailed},
      {"g.tx1", Fault::kRead, msg::kReadFailed},    {"g.tx2", Fault::kRead, msg::kReadFailed},
      {"g.tx3", Fault::kRead, msg::kReadFailed},    {"g.gp_", Fault::kMemory, msg::kOutOfMemory},
      {"g.tx2", Fault::kMemory, msg::kOutOfMemory},
  };
  // The digit table fails while its line is copied, the letter table while its line is
  // looked for.
  const Files before = {{"g.gpi", kHeader + kCategory + rec("000001") + rec("aaaaac")},
                        {"g.tx1", "CC"},
                        {"g.tx2", "dtext \r\n"},
                        {"g.tx3", "first \r\nltext \r\n"}};
  const std::string patched = kPatchedHeader + kCategoryDone + rec("dtext ") + rec("ltext ");
  for (const testing::FaultCase& c : cases) {
    testing::FaultyFileSystem fs;
    fs.inject(c.file, c.fault);
    const std::string label = c.file + " " + testing::faultName(c.fault);
    Outcome r = runBackfill(before, fs);
    EXPECT_EQ(r.status, -1) << label;
    EXPECT_EQ(r.out, formatMessage(c.message, {c.file})) << label;
    Files left = r.files;
    // Memory runs out at an open or a create, which all come before ".gp_" is made; the ".gpi"
    // file is first read to learn whether the run changes anything, before it too.
    const bool neverCreated = c.fault == Fault::kMemory ||
                              (c.file == "g.gp_" && c.fault == Fault::kCreate) ||
                              (c.file == "g.gpi" && c.fault == Fault::kRead);
    if (!neverCreated) {
      ASSERT_EQ(left.count("g.gp_"), 1u) << label;
      EXPECT_EQ(patched.compare(0, left["g.gp_"].size(), left["g.gp_"]), 0) << label;
      left.erase("g.gp_");
    }
    EXPECT_EQ(left, before) << label;
  }
}

}  // namespace
}  // namespace kit
