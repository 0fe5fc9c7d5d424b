// csvmask as a whole, on an arbitrary source table and category file, in a file system in
// memory that holds an earlier run's outputs too, and that fails one chosen operation (a
// create, write, close, rename, removal, keeping aside or sync) or has an output planted as a hard
// link to an input. The third part of the input chooses: its first byte the fault's step (0:
// none), its second byte the planted link (0: none).
//   the inputs never change;
//   after a failed run and the next run in the folder (which finishes an undo that a failed
//     step left), every earlier output is as it was, byte for byte (all of them), and nothing
//     else is there but what a failed removal left;
//     (a sync that fails after the commit leaves the new outputs, and the run fails);
//   a planted link is refused before anything is created;
//   a completed run leaves no intermediate, a record of its masked CSV and of the table as
//     stored, a masked CSV of ASCII without blanks exactly as
//     long as the normalised copy, and text tables whose every line is at least six bytes, one
//     digit-table line a record; no temporary, unless a removal failed.
#include "common/kit_format.h"
#include "csvmask/escape_pass.h"
#include "csvmask/masking_pipeline.h"
#include "csvmask/record_normaliser.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/memory_doubles.h"

namespace kit {
namespace {

// The normalised copy of a table, without a header row, which no output holds.
std::string normalisedCopy(const std::string& table) {
  std::string escaped, normalised;
  ByteReader in = testing::memoryReader(table);
  ByteWriter out = testing::memoryWriter(&escaped);
  escapeSource(in, out);
  out.close();
  ByteReader again = testing::memoryReader(escaped);
  ByteWriter normal = testing::memoryWriter(&normalised);
  const NormaliserResult r = normaliseRecords(again, normal);
  normal.close();
  if (r.headerRow) {
    const size_t end = normalised.find_first_of("\r\n");
    normalised.erase(0, normalised.find_first_not_of("\r\n", end));
  }
  return normalised;
}

size_t shortLines(const std::string& table, size_t* count) {
  size_t shorter = 0, length = 0;
  *count = 0;
  for (size_t i = 0; i <= table.size(); ++i) {
    bool end = i == table.size() || table[i] == '\r' || table[i] == '\n';
    if (!end) {
      ++length;
      continue;
    }
    if (length > 0) {
      ++*count;
      if (length < 6) ++shorter;
    }
    length = 0;
  }
  return shorter;
}

bool leftByAFailedRemoval(const std::string& name) {
  return name == "t.cs1" || name == "t.tmp" || name.find(".csvmask-") != std::string::npos;
}

}  // namespace
}  // namespace kit

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kit;
  std::vector<std::string> in = fuzz::parts(data, size, 3);
  testing::MemoryFileSystem fs;
  fs.files = {{"t.csv", in[0]},
              {"t.tx1", in[1]},
              {"t.tx2", "earlier digits"},
              {"t.tx3", "earlier letters"},
              {"1.csv", "earlier masked"},
              {"123.csv", "earlier masked"}};
  fs.failAtStep = in[2].size() > 0 ? static_cast<uint8_t>(in[2][0]) : 0;
  const char* outputs[] = {"t.cs1", "t.tmp", "t.tx2", "t.tx3", "t.tx4", "123.csv"};
  const int planted = in[2].size() > 1 ? static_cast<uint8_t>(in[2][1]) % 13 : 0;
  if (planted > 0) fs.link(outputs[(planted - 1) / 2], planted % 2 ? "t.csv" : "t.tx1");
  const auto before = fs.files;
  std::vector<std::string> events;
  fs.events = &events;
  testing::StringConsole console;
  const MaskingFiles names = MaskingFiles::forBaseName("t");
  int status = runMaskingPipeline(fs, console, names);
  const bool faulted = fs.failAtStep > 0 && fs.steps >= fs.failAtStep;
  FUZZ_CHECK(status == 0 || status == -1);
  FUZZ_CHECK(fs.files.at("t.csv") == in[0] && fs.files.at("t.tx1") == in[1]);
  const size_t categoryLength = fuzz::categoryLength(in[1]);
  // A masked CSV's name that leads to an input is passed over; any other output, refused.
  if (planted > 0 && std::string(outputs[(planted - 1) / 2]) != "123.csv")
    FUZZ_CHECK(status == -1);  // refused, whatever refusal came first
  for (const auto& [name, bytes] : fs.files) {
    if (!before.count(name) && leftByAFailedRemoval(name)) FUZZ_CHECK(faulted);
  }
  // A sync that fails after the commit (the plan's removal) leaves the new outputs, which the
  // run reports as a write failure: they may not survive a power cut.
  bool committed = false;
  for (const std::string& e : events) {
    if (e.find("(fails)") != std::string::npos) break;
    committed = committed || e.rfind("remove .csvmask-plan-", 0) == 0;
  }
  if (status != 0 && committed) return 0;
  if (status != 0) {
    // A failed step of the undo leaves the plan for the next run, which finishes the undo.
    fs.failAtStep = 0;
    testing::StringConsole next;
    runMaskingPipeline(fs, next, MaskingFiles::forBaseName("missing"));
    for (const auto& [name, bytes] : before)
      FUZZ_CHECK(fs.files.count(name) && fs.files.at(name) == bytes);
    for (const auto& [name, bytes] : fs.files)
      FUZZ_CHECK(before.count(name) || leftByAFailedRemoval(name));
    return 0;
  }
  FUZZ_CHECK(faulted || (!fs.files.count("t.cs1") && !fs.files.count("t.tmp")));
  // The masked CSV is one of the ten names, the one that the record names, with its bytes'
  // fingerprint; the earlier masked CSVs without a record are another table's, and stay.
  const std::string& record = fs.files.at("t.tx4");
  const std::string maskedName = record.substr(0, record.find('\t'));
  bool candidate = false;
  for (int k = 0; k < kMaskedCsvNames; ++k)
    candidate = candidate || maskedName == makeRulerName(static_cast<int64_t>(categoryLength), k);
  FUZZ_CHECK(candidate);
  if (planted == 0) FUZZ_CHECK(maskedName != "1.csv" && maskedName != "123.csv");
  const std::string& masked = fs.files.at(maskedName);
  auto fingerprint = [](const std::string& bytes) {
    return format::textFingerprint(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  };
  // ... and the table's fingerprint, of its bytes as stored, and its base name.
  FUZZ_CHECK(record ==
             maskedCsvRecordLine(maskedName, fingerprint(masked), fingerprint(in[0]), "t"));
  if (planted == 0)
    FUZZ_CHECK(fs.files.at("1.csv") == "earlier masked" && fs.files.at("123.csv") == "earlier masked");
  for (char c : masked) FUZZ_CHECK(static_cast<unsigned char>(c) < 0x80 && c != ' ');
  FUZZ_CHECK(masked.size() == normalisedCopy(fuzz::asRead(in[0])).size());
  size_t digitLines = 0, letterLines = 0;
  FUZZ_CHECK(shortLines(fs.files.at("t.tx2"), &digitLines) == 0);
  FUZZ_CHECK(shortLines(fs.files.at("t.tx3"), &letterLines) == 0);
  FUZZ_CHECK(digitLines == letterLines);
  return 0;
}
