/*
 * Checks how the masked CSV's name is built and chosen. The first test pins the digits of the
 * rotations and the layout of the record line. The others run chooseMaskedCsv in a temporary
 * folder made the current one, since the names it tries are relative. A table of cases sets the
 * record's claim against the first free name, and the last test fills every name to reach the
 * empty result.
 */
#include "csvmask/masked_csv_name.h"

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace kit {
namespace {

using Files = std::map<std::string, std::string>;

TEST(MaskedCsvName, TheTenRotations) {
  EXPECT_EQ(makeRulerName(6, 0), "123456.csv");
  EXPECT_EQ(makeRulerName(6, 1), "234567.csv");
  EXPECT_EQ(makeRulerName(6, 9), "012345.csv");
  // Past ten digits the sequence wraps: from 4 it runs 4567890, then 12345, which makes twelve.
  EXPECT_EQ(makeRulerName(12, 3), "456789012345.csv");
  EXPECT_EQ(makeRulerName(1, 9), "0.csv");
  // Small hashes show the padding: each is written as 16 lowercase digits with leading zeros.
  EXPECT_EQ(maskedCsvRecordLine("123.csv", 0xABCDEF, 0x12, "t"),
            "123.csv\t0000000000abcdef\t0000000000000012\tt\r\n");
}

// Which name a table "t" with a category name of three bytes takes, with these files in the
// folder.
TEST(MaskedCsvName, ThisTablesOwnOrTheFirstFree) {
  // 345.csv is the third rotation, so it can win over a free 123.csv only through the record. A
  // case whose record is refused falls back to the search in order and gets 123.csv.
  const std::string mine = "masked bytes\r\n";
  const std::string record = testing::maskedCsvRecord("345.csv", mine, "a table", "t");
  const std::string earlier = testing::maskedCsvRecord("345.csv", mine);  // of two fields
  struct Case {
    const char* name;
    // Both the folder's contents before the call and what must still be there after it.
    Files files;
    std::string want;
  } cases[] = {
      {"an empty folder", {}, "123.csv"},
      {"another table's masked CSV", {{"123.csv", "1,2,000001,aaaaab\r\n"}}, "234.csv"},
      {"one that holds no record is free", {{"123.csv", "\r\n\r\n"}}, "123.csv"},
      {"an empty one is free", {{"123.csv", ""}}, "123.csv"},
      {"the record names this table's",
       {{"123.csv", ""}, {"234.csv", "x"}, {"345.csv", mine}, {"t.tx4", record}},
       "345.csv"},
      {"an earlier version's record of two fields names this table's",
       {{"345.csv", mine}, {"t.tx4", earlier}},
       "345.csv"},
      {"the record of a table copied from another, of another name",
       {{"345.csv", mine}, {"t.tx4", testing::maskedCsvRecord("345.csv", mine, "a table", "alpha")}},
       "123.csv"},
      {"a record of three fields", {{"345.csv", mine}, {"t.tx4", record.substr(0, record.rfind('\t')) + "\r\n"}},
       "123.csv"},
      {"the masked CSV changed since: another table's",
       {{"345.csv", mine + "more"}, {"t.tx4", record}},
       "123.csv"},
      {"a record of another shape", {{"345.csv", mine}, {"t.tx4", "345.csv\t0123\r\n"}}, "123.csv"},
      {"a record without its line end",
       {{"345.csv", mine}, {"t.tx4", record.substr(0, record.size() - 2)}},
       "123.csv"},
      {"a record that names no masked CSV of this length",
       {{"12.csv", mine}, {"t.tx4", testing::maskedCsvRecord("12.csv", mine)}},
       "123.csv"},
      {"some table's own name: it has a category file",
       {{"123.tx1", "ABC"}, {"123.csv", ""}},
       "234.csv"},
      {"the record's name is some table's own name",
       {{"345.csv", mine}, {"345.tx1", "ABC"}, {"t.tx4", record}},
       "123.csv"},
  };
  for (const Case& c : cases) {
    testing::TempDir dir;
    testing::ScopedCwd cwd(dir.path());
    testing::writeFolder(dir.path(), c.files);
    EXPECT_EQ(chooseMaskedCsv(diskFileSystem(), "t.csv", "t.tx4", "t", 3), c.want) << c.name;
    EXPECT_EQ(testing::readFolder(dir.path()), c.files) << c.name;  // nothing is touched
  }
}

TEST(MaskedCsvName, NoneWhenAllTenAreTaken) {
  testing::TempDir dir;
  testing::ScopedCwd cwd(dir.path());
  // Two bytes give 12.csv, 23.csv and so on to 01.csv, each holding one record, so none counts as
  // free.
  for (int k = 0; k < kMaskedCsvNames; ++k)
    testing::writeFile(dir.file(makeRulerName(2, k)), "a,b,000001,aaaaab\r\n");
  EXPECT_EQ(chooseMaskedCsv(diskFileSystem(), "t.csv", "t.tx4", "t", 2), "");
  // The source table's own name is passed over too.
  std::remove(dir.file("23.csv").c_str());
  // 23.csv is now missing and would be free, but it equals the source table's name; the other nine
  // are still taken.
  EXPECT_EQ(chooseMaskedCsv(diskFileSystem(), "23.csv", "23.tx4", "23", 2), "");
  // For table t the same gap is an ordinary free name.
  EXPECT_EQ(chooseMaskedCsv(diskFileSystem(), "t.csv", "t.tx4", "t", 2), "23.csv");
}

}  // namespace
}  // namespace kit
