// The kit end to end in memory: csvmask on an arbitrary table and category file, the stand-in
// for the outside tool, then backfill. Every table that csvmask accepts comes back exactly:
// the category record holds the category name, and each record the third and fourth field of
// its source record, escapes decoded and short texts padded with blanks to six bytes. The
// expected texts come from a reading of the source table written here, apart from the kit's.
#include "backfill/backfill_driver.h"
#include "csvmask/masking_pipeline.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/memory_doubles.h"
#include "tools/stand_in_gpi.h"

namespace {

using Texts = std::vector<std::pair<std::string, std::string>>;

// The third and fourth field of each record of an accepted source table, as they must come
// back. A backslash makes the next byte text ("n" a line break), a double quote is kept, a
// run of line ends ends a record, and commas separate fields.
Texts expectedTexts(std::string table) {
  if (table.compare(0, 3, "\xEF\xBB\xBF") == 0) table.erase(0, 3);
  Texts texts;
  std::vector<std::string> fields(1);
  auto endRecord = [&] {
    if (fields.size() > 1 || !fields[0].empty()) {
      fields.resize(4);
      for (size_t f : {size_t{2}, size_t{3}}) {
        if (fields[f].size() < 6) fields[f].resize(6, ' ');
      }
      texts.emplace_back(fields[2], fields[3]);
    }
    fields.assign(1, "");
  };
  // The escape bytes as they stand in the table are read back as what they stand for.
  auto text = [](char c) { return c == '\x11' ? '\n' : c == '\x12' ? ',' : c == '\x13' ? '"' : c; };
  for (size_t i = 0; i < table.size(); ++i) {
    char c = table[i];
    if (c == '\\') {
      if (++i == table.size()) break;
      c = table[i];
      if (c == '\r' || c == '\n') {  // a backslash before a line end is dropped
        endRecord();
      } else {
        fields.back().push_back(c == 'n' ? '\n' : text(c));
      }
    } else if (c == ',') {
      fields.emplace_back();
    } else if (c == '\r' || c == '\n') {
      endRecord();
    } else {
      fields.back().push_back(text(c));
    }
  }
  endRecord();
  return texts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kit;
  std::vector<std::string> in = fuzz::parts(data, size, 2);
  testing::MemoryFileSystem fs;
  fs.files = {{"t.csv", in[0]}, {"t.tx1", in[1]}};
  testing::StringConsole console;
  if (runMaskingPipeline(fs, console, MaskingFiles::forBaseName("t")) != 0) return 0;

  const size_t categoryLength = fuzz::categoryLength(in[1]);
  // backfill takes a record of 1 to 256 bytes for the category record; csvmask accepts 259,
  // but no file system holds a ruler name of more than 255 bytes.
  if (categoryLength > 256) return 0;
  const std::string ruler = makeRulerName(static_cast<int64_t>(categoryLength));
  std::string gpi;
  if (!standin::buildGpi(fs.files.at(ruler), ruler.substr(0, categoryLength), &gpi)) return 0;
  fs.files["t.gpi"] = gpi;
  int status = runBackfill(fs, console, BackfillFiles::forBaseName("t"));
  FUZZ_CHECK(status == 0);

  std::string category;
  Texts texts;
  FUZZ_CHECK(standin::readTexts(fs.files.at("t.gpi"), &category, &texts));
  FUZZ_CHECK(category == in[1].substr(0, categoryLength));
  FUZZ_CHECK(texts == expectedTexts(in[0]));
  FUZZ_CHECK(fs.files.at("t.gpi_org") == gpi);
  return 0;
}
