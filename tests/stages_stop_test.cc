// Every pass stops at the first failed write: with a writer that fails at once, it reads no
// more than a few blocks of a big input instead of reading on to its end.
#include <gtest/gtest.h>

#include "backfill/gpi_scanner.h"
#include "csvmask/escape_pass.h"
#include "csvmask/placeholder_writer.h"
#include "csvmask/record_normaliser.h"
#include "tests/support/test_support.h"

namespace kit {
namespace {

// Each case runs one pass over an input held in memory with one output that refuses its first
// byte, then asks the writer whether it failed and the reader how far it got. The position is what
// tells an early stop from a late one, since a pass that read on to the end would leave the writer
// failed too. Each case gets a fresh reader and writer, so neither carries over.
constexpr int64_t kBig = 64 << 20;              // the input: 64 MiB
// 262144 bytes, 1/256 of kBig: room for buffering, yet far from the end of the input.
constexpr int64_t kFewBlocks = 4 * (64 << 10);  // what a stopped pass may have read

// The record is 26 bytes, and whole records are added until kBig is reached, so the table ends on
// a record, 22 bytes past 64 MiB.
std::string bigTable() {
  std::string record = "k1,v,\xE6\x9D\xB1\xE4\xBA\xAC\xE9\x83\xBD   ,\xE3\x81\xA1\xE3\x82\x88\r\n";
  std::string table;
  while (static_cast<int64_t>(table.size()) < kBig) table += record;
  return table;
}

// With a limit of 0 the sink refuses any write of one byte or more, and `out` stays empty.
ByteWriter failingWriter(std::string* out) {
  return ByteWriter(std::make_unique<testing::MemorySink>(out, 0));
}

TEST(Stages, StopAtTheFirstFailedWrite) {
  const std::string table = bigTable();
  struct Case {
    const char* name;
    std::function<void(ByteReader&, ByteWriter&)> pass;
  } cases[] = {
      {"escape pass", escapeSource},
      {"record normaliser", [](ByteReader& in, ByteWriter& out) { normaliseRecords(in, out); }},
      {"placeholder writer and table splitter, masked CSV",
       [](ByteReader& in, ByteWriter& out) {
         // This pass has three outputs, so it has three cases, each with the failing writer in
         // another place and the other two working.
         std::string d, l;
         ByteWriter digits = testing::memoryWriter(&d), letters = testing::memoryWriter(&l);
         writePlaceholdersAndTables(in, out, digits, letters);
       }},
      {"placeholder writer and table splitter, digit table",
       [](ByteReader& in, ByteWriter& out) {
         std::string m, l;
         ByteWriter masked = testing::memoryWriter(&m), letters = testing::memoryWriter(&l);
         writePlaceholdersAndTables(in, masked, out, letters);
       }},
      {"placeholder writer and table splitter, letter table",
       [](ByteReader& in, ByteWriter& out) {
         std::string m, d;
         ByteWriter masked = testing::memoryWriter(&m), digits = testing::memoryWriter(&d);
         writePlaceholdersAndTables(in, masked, digits, out);
       }},
      {"GPI scanner",
       [](ByteReader& in, ByteWriter& out) {
         ByteReader category = testing::memoryReader("ABC");
         ByteReader digits = testing::memoryReader("");
         ByteReader letters = testing::memoryReader("");
         TextTables tables(digits, letters);
         RunCounters counters;
         // The reported end matters too: the scan must give the failed write as its reason for
         // stopping.
         EXPECT_EQ(scanGpi(in, category, tables, out, counters).end, ScanResult::kWriteFailed);
       }},
  };
  for (const Case& c : cases) {
    std::string out;
    ByteReader in = testing::memoryReader(table);
    ByteWriter writer = failingWriter(&out);
    c.pass(in, writer);
    EXPECT_TRUE(writer.failed()) << c.name;
    EXPECT_LE(in.position(), kFewBlocks) << c.name;
  }
}

}  // namespace
}  // namespace kit
