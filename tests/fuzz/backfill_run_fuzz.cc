// backfill as a whole, on an arbitrary ".gpi" file, category file and text tables, in a file
// system in memory that fails one chosen operation (the fifth part of the input: its first
// byte the step, 0 for none).
//   the ".gpi" file's bytes are never lost: afterwards they are whole under BASE.gpi or
//   BASE.gpi_org, and no other file is made but BASE.gp_;
//   the patched GPI (whole or in part) equals its input but at offsets 46 and 47 and inside
//   the texts of text records (after an "E" "N" marker and its two length bytes), and is never
//   longer than its input; a completed run's is exactly as long;
//   each text that begins with a placeholder code holds the line of the table that the code
//   names, escape bytes decoded, as far as the patched GPI and the line go.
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

// Line `index` of a table as the kit counts lines: line 0 from the first byte, each further
// one after a run of CR and LF bytes; its text up to the next line end. False when there is
// no such line.
bool tableLine(const std::string& table, long index, std::string* line) {
  size_t at = 0;
  for (long k = 0; k < index; ++k) {
    at = table.find_first_of("\r\n", at);
    if (at == std::string::npos) return false;
    at = table.find_first_not_of("\r\n", at);
    if (at == std::string::npos) return false;
  }
  size_t end = table.find_first_of("\r\n", at);
  *line = table.substr(at, end == std::string::npos ? std::string::npos : end - at);
  return true;
}

// The record number of a placeholder code (six digits, or six of "a" to "j", not zero), or 0.
long codeNumber(const std::string& text) {
  if (text.size() < 6) return 0;
  bool digits = true, letters = true;
  long value = 0;
  for (int i = 0; i < 6; ++i) {
    const char c = text[i];
    digits = digits && c >= '0' && c <= '9';
    letters = letters && c >= 'a' && c <= 'j';
    value = value * 10 + (c >= 'a' ? c - 'a' : c - '0');
  }
  return (digits || letters) ? value : 0;
}

// Walks the input as the scanner does (the header value patched as it passes, a marker found
// by "E" then "N", the first record of text length 1 to 256 the category's) and checks each
// replaced text against its table line.
void checkReplacedTexts(const std::string& in, const std::string& patched,
                        const std::string& digits, const std::string& letters) {
  bool armed = false, category = false;
  size_t pos = 0;
  while (pos < in.size()) {
    unsigned char c = static_cast<unsigned char>(in[pos]);
    if (pos == 46) c = 0xE9;
    if (pos == 47) c = 0xFD;
    ++pos;
    if (!armed) {
      armed = c == 'E';
      continue;
    }
    armed = false;
    if (c != 'N' || pos + 2 > in.size()) continue;
    const size_t length = static_cast<unsigned char>(in[pos]) |
                          static_cast<size_t>(static_cast<unsigned char>(in[pos + 1])) << 8;
    pos += 2;
    if (!category) {
      if (length >= 1 && length <= 256) {
        category = true;
        pos += length;
      }
      continue;
    }
    if (pos + length > in.size()) return;  // cut short: the run stopped here, or copied it
    const std::string text = in.substr(pos, length);
    const long number = length >= 6 ? codeNumber(text) : 0;
    if (number == 0) continue;
    std::string line;
    if (!tableLine(text[0] <= '9' ? digits : letters, number - 1, &line)) return;  // run stopped
    std::string want;
    for (size_t j = 0; j < length && j < line.size(); ++j) {
      const char c = line[j];
      want.push_back(c == '\x11' ? '\n' : c == '\x12' ? ',' : c == '\x13' ? '"' : c);
    }
    // A UTF-8 character that the text's end cuts in two is blanked: from its lead byte (one of
    // the last three) to the end.
    const auto byte = [](char c) { return static_cast<unsigned char>(c); };
    if (line.size() > length && byte(line[length]) >= 0x80 && byte(line[length]) <= 0xBF) {
      for (size_t back = 1; back <= 3 && back <= want.size(); ++back) {
        if (byte(want[want.size() - back]) >= 0xC0) {
          want.replace(want.size() - back, back, back, ' ');
          break;
        }
      }
    }
    for (size_t j = 0; j < want.size() && pos + j < patched.size(); ++j)
      FUZZ_CHECK(patched[pos + j] == want[j]);
    if (line.size() < length) return;  // the run stopped at this record
    pos += length;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kit;
  std::vector<std::string> in = fuzz::parts(data, size, 5);
  testing::MemoryFileSystem fs;
  fs.files = {{"t.gpi", in[0]}, {"t.tx1", in[1]}, {"t.tx2", in[2]}, {"t.tx3", in[3]}};
  fs.failAtStep = in[4].empty() ? 0 : static_cast<uint8_t>(in[4][0]);
  fs.mappable = in[4].size() > 1 && (in[4][1] & 1);  // lookups out of order through a mapping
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
  // Nothing is written past the input's end: a text to be replaced that runs past it stops the
  // run.
  FUZZ_CHECK(patched->size() <= in[0].size());
  if (status == 0) FUZZ_CHECK(patched->size() == in[0].size());
  checkReplacedTexts(in[0], *patched, in[2], in[3]);
  return 0;
}
