// backfill as a whole, on an arbitrary ".gpi" file, category file and text tables, in a file
// system in memory.
//   the ".gpi" file's bytes are never lost: afterwards they are whole under BASE.gpi or
//   BASE.gpi_org, and no other file is made but BASE.gp_;
//   the patched GPI (whole or in part) equals its input but at offsets 46 and 47 and inside
//   the texts of text records (after an "E" "N" marker and its two length bytes).
#include "backfill/backfill_driver.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/memory_doubles.h"

namespace {

// Whether byte `at` of the input may be changed: the header value, or a byte inside the text
// of some record whose marker stands in the input (every marker counts: more than the scanner
// takes, so the check is sound).
std::vector<bool> changeable(const std::string& gpi) {
  std::vector<bool> may(gpi.size() + 65540, false);
  for (size_t at : {size_t{46}, size_t{47}}) may[at] = true;
  for (size_t i = 0; i + 3 < gpi.size(); ++i) {
    if (gpi[i] != 'E' || gpi[i + 1] != 'N') continue;
    size_t length = static_cast<unsigned char>(gpi[i + 2]) |
                    static_cast<size_t>(static_cast<unsigned char>(gpi[i + 3])) << 8;
    for (size_t k = 0; k < length; ++k) may[i + 4 + k] = true;
  }
  return may;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kit;
  std::vector<std::string> in = fuzz::parts(data, size, 4);
  testing::MemoryFileSystem fs;
  fs.files = {{"t.gpi", in[0]}, {"t.tx1", in[1]}, {"t.tx2", in[2]}, {"t.tx3", in[3]}};
  testing::StringConsole console;
  int status = runBackfill(fs, console, BackfillFiles::forBaseName("t"));
  FUZZ_CHECK(status == 0 || status == -1);
  auto holds = [&](const char* name, const std::string& bytes) {
    auto it = fs.files.find(name);
    return it != fs.files.end() && it->second == bytes;
  };
  FUZZ_CHECK(holds("t.gpi", in[0]) || holds("t.gpi_org", in[0]));
  for (const auto& [name, bytes] : fs.files) {
    FUZZ_CHECK(name == "t.gpi" || name == "t.gpi_org" || name == "t.gp_" || name == "t.tx1" ||
               name == "t.tx2" || name == "t.tx3");
  }
  const std::string* patched = nullptr;
  if (fs.files.count("t.gp_")) {
    patched = &fs.files.at("t.gp_");
  } else if (fs.files.count("t.gpi_org") && fs.files.count("t.gpi")) {
    patched = &fs.files.at("t.gpi");
  }
  if (!patched) return 0;
  const std::vector<bool> may = changeable(in[0]);
  for (size_t i = 0; i < patched->size() && i < in[0].size(); ++i) {
    FUZZ_CHECK((*patched)[i] == in[0][i] || may[i]);
  }
  // Longer than its input only by the text of a record that runs past the end.
  if (patched->size() > in[0].size()) FUZZ_CHECK(may[in[0].size()]);
  return 0;
}
