// The kit end to end in memory: csvmask on an arbitrary table and category file, the stand-in
// for the outside tool, then backfill. Every table that csvmask accepts comes back exactly:
// the category record holds the category name, and each record the third and fourth field of
// its source record, escapes decoded and short texts padded with blanks to six bytes. The
// expected texts come from a reading of the source table written here, apart from the kit's.
//
// The third part of the input is another table: a ".gpi" file built from its masked CSV is
// back-filled with the first table's text tables, which must be refused exactly when some
// compared position of some text differs from the first table's line (worked out here, with
// the fingerprint computed by this target), with the message that names the first such text;
// and must be filled when none does.
#include <cctype>
#include <regex>

#include "backfill/backfill_driver.h"
#include "common/messages.h"
#include "csvmask/masking_pipeline.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/memory_doubles.h"
#include "tools/stand_in_gpi.h"

namespace {

using Texts = std::vector<std::pair<std::string, std::string>>;

// The third and fourth field of each record of an accepted source table, as they must come
// back. Outside quotes, a backslash makes a comma, "n" (a line break), a backslash or a double
// quote that follows it text, and stays itself before anything else; a run of line ends ends
// a record, and commas separate fields. A field that begins with a double quote is quoted
// (unless the quote opens a phrase, below):
// two double quotes are one, commas and line breaks (CR LF, CR, LF: one each) are text, the
// backslash's escapes of a comma, "n" and a backslash hold, and the first lone double quote
// closes it.
Texts expectedTexts(std::string table) {
  table = kit::fuzz::asRead(table);
  if (table.compare(0, 3, "\xEF\xBB\xBF") == 0) table.erase(0, 3);
  std::vector<std::vector<std::string>> records;
  std::vector<std::string> fields(1);
  auto endRecord = [&] {
    if (fields.size() > 1 || !fields[0].empty()) records.push_back(fields);
    fields.assign(1, "");
  };
  // The escape bytes as they stand in the table are read back as what they stand for.
  auto text = [](char c) { return c == '\x11' ? '\n' : c == '\x12' ? ',' : c == '\x13' ? '"' : c; };
  bool quoted = false, fieldStart = true, recordHasBytes = false;
  for (size_t i = 0; i < table.size(); ++i) {
    const char c = table[i];
    const char next = i + 1 < table.size() ? table[i + 1] : '\0';
    if (quoted) {
      if (c == '"' && next == '"') {
        fields.back().push_back('"');
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else if (c == '\\' && (next == ',' || next == 'n' || next == '\\')) {
        fields.back().push_back(next == 'n' ? '\n' : next);
        ++i;
      } else if (c == '\r' || c == '\n') {
        fields.back().push_back('\n');
        if (c == '\r' && next == '\n') ++i;
      } else {
        fields.back().push_back(text(c));
      }
      continue;
    }
    // A field that begins with a quote is quoted, unless the quote opens a phrase: the first
    // lone quote after it is followed by something else than a comma or a line end, with no
    // comma, line end or doubled quote between them. A phrase is plain text, quotes and all.
    if (c == '"' && fieldStart) {
      const size_t stop = table.find_first_of(",\r\n\"", i + 1);
      const bool phrase = stop != std::string::npos && table[stop] == '"' &&
                          stop + 1 < table.size() &&
                          std::string(",\r\n\"").find(table[stop + 1]) == std::string::npos;
      if (!phrase) {
        quoted = true;
        fieldStart = false;
        recordHasBytes = true;
        continue;
      }
    }
    fieldStart = c == ',' || c == '\r' || c == '\n';
    if (c == '\\') {
      if (next == ',' || next == 'n' || next == '\\' || next == '"') {
        fields.back().push_back(next == 'n' ? '\n' : next);
        ++i;
      } else {  // a backslash that escapes nothing stays; the next byte is read afresh
        fields.back().push_back('\\');
      }
      recordHasBytes = true;
    } else if (c == ',') {
      fields.emplace_back();
      recordHasBytes = true;
    } else if (c == '\r' || c == '\n') {
      if (recordHasBytes) endRecord();
      recordHasBytes = false;
      fields.assign(1, "");
    } else {
      fields.back().push_back(text(c));
      recordHasBytes = true;
    }
  }
  if (recordHasBytes) endRecord();
  // A first record whose first two fields hold no digit, before one whose first two are
  // decimal numbers, is a header row, which no output holds.
  auto hasDigit = [](const std::string& f) {
    return f.find_first_of("0123456789") != std::string::npos ||
           std::regex_search(f, std::regex("\xEF\xBC[\x90-\x99]"));
  };
  // After its full-width digits, full stop, plus and minus became ASCII.
  auto decimal = [](std::string f) {
    static const std::pair<const char*, const char*> kAscii[] = {
        {"\xEF\xBC\x8E", "."}, {"\xEF\xBC\x8B", "+"}, {"\xEF\xBC\x8D", "-"}, {"\xE2\x88\x92", "-"}};
    for (const auto& [wide, ascii] : kAscii)
      f = std::regex_replace(f, std::regex(wide), ascii);
    for (char d = '0'; d <= '9'; ++d)
      f = std::regex_replace(f, std::regex(std::string("\xEF\xBC") + static_cast<char>(0x90 + d - '0')),
                             std::string(1, d));
    return std::regex_match(f, std::regex("[-+]?[0-9]+(\\.[0-9]+)?"));
  };
  if (records.size() >= 2 && records[0].size() >= 2 && records[1].size() >= 2 &&
      !hasDigit(records[0][0]) && !hasDigit(records[0][1]) && decimal(records[1][0]) &&
      decimal(records[1][1]))
    records.erase(records.begin());
  Texts texts;
  for (std::vector<std::string> r : records) {
    r.resize(4);
    for (size_t f : {size_t{2}, size_t{3}}) {
      if (r[f].size() < 6) r[f].resize(6, ' ');
    }
    texts.emplace_back(r[2], r[3]);
  }
  return texts;
}



// The fingerprint of a text, by its definition, a byte at a time.
uint64_t fingerprint(const std::string& t) {
  uint64_t h = 0xCBF29CE484222325ull ^ t.size();
  for (size_t k = 0; k < t.size(); k += 8) {
    uint64_t w = 0;
    for (size_t j = 0; j < 8 && k + j < t.size(); ++j)
      w |= static_cast<uint64_t>(static_cast<unsigned char>(t[k + j])) << (8 * j);
    h = (h ^ w) * 0x100000001B3ull;
  }
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 33;
  return h;
}

// The lines of a text table: a run of CR and LF bytes separates two.
std::vector<std::string> tableLines(const std::string& table) {
  std::vector<std::string> lines(1);
  bool inBreak = false;
  for (char c : table) {
    if (c == '\r' || c == '\n') {
      inBreak = true;
    } else {
      if (inBreak) lines.emplace_back();
      inBreak = false;
      lines.back().push_back(c);
    }
  }
  if (inBreak) lines.emplace_back();  // the table's end begins no line: drop it below
  if (inBreak) lines.pop_back();
  return lines;
}

enum class Verdict { kFits, kEarlier, kDiffers };

// How a ".gpi" text of another table compares with the line its code names.
Verdict compareText(const std::string& text, const std::string& line) {
  const uint64_t h = fingerprint(line);
  bool letters = true, allA = true, anyLetter = false;
  for (size_t i = 6; i < text.size(); ++i) {
    const unsigned char b = static_cast<unsigned char>(line[i]);
    if (b >= 0x80 || b == ' ') {
      anyLetter = true;
      letters = letters && text[i] == static_cast<char>('A' + ((h >> (4 * (i % 16))) & 15));
      allA = allA && text[i] == 'A';
    } else if (std::isalnum(b)) {
      if (text[i] != line[i]) return Verdict::kDiffers;
    }
  }
  if (letters) return Verdict::kFits;
  return anyLetter && allA ? Verdict::kEarlier : Verdict::kDiffers;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kit;
  std::vector<std::string> in = fuzz::parts(data, size, 3);
  testing::MemoryFileSystem fs;
  fs.files = {{"t.csv", in[0]}, {"t.tx1", in[1]}};
  testing::StringConsole console;
  if (runMaskingPipeline(fs, console, MaskingFiles::forBaseName("t")) != 0) return 0;

  const size_t categoryLength = fuzz::categoryLength(in[1]);
  // backfill takes a record of 1 to 256 bytes for the category record; csvmask accepts 259,
  // but no file system holds a ruler name of more than 255 bytes.
  if (categoryLength > 256) return 0;
  const std::string ruler = makeRulerName(static_cast<int64_t>(categoryLength));
  const std::string digits = fs.files.at("t.tx2"), letters = fs.files.at("t.tx3");
  std::string gpi;
  if (!standin::buildGpi(fs.files.at(ruler), ruler.substr(0, categoryLength), &gpi)) return 0;
  fs.files["t.gpi"] = gpi;
  int status = runBackfill(fs, console, BackfillFiles::forBaseName("t"));
  FUZZ_CHECK(status == 0);

  std::string category;
  Texts texts;
  FUZZ_CHECK(standin::readTexts(fs.files.at("t.gpi"), &category, &texts));
  FUZZ_CHECK(category == fuzz::categoryName(in[1]));
  FUZZ_CHECK(texts == expectedTexts(in[0]));
  FUZZ_CHECK(fs.files.at("t.gpi_org") == gpi);

  // The other table, masked on its own, and its ".gpi" file back-filled with the first
  // table's text tables.
  testing::MemoryFileSystem other;
  other.files = {{"u.csv", in[2]}, {"u.tx1", in[1]}};
  if (runMaskingPipeline(other, console, MaskingFiles::forBaseName("u")) != 0) return 0;
  std::string otherGpi;
  if (!standin::buildGpi(other.files.at(ruler), ruler.substr(0, categoryLength), &otherGpi))
    return 0;
  Texts masked;
  FUZZ_CHECK(standin::readTexts(otherGpi, &category, &masked));
  // What the run must say: the first text that does not fit stops it.
  const std::vector<std::string> tables[2] = {tableLines(digits), tableLines(letters)};
  std::string want;
  for (size_t r = 0; r < masked.size() && want.empty(); ++r) {
    for (int f = 0; f < 2 && want.empty(); ++f) {
      const std::string& text = f == 0 ? masked[r].first : masked[r].second;
      const std::string name = f == 0 ? "t.tx2" : "t.tx3";
      const std::vector<std::string>& lines = tables[f];
      if (r >= lines.size()) {
        want = formatMessage(msg::kLineNotFound, {name});
      } else if (lines[r].size() < text.size()) {
        want = formatMessage(msg::kFaultyLine, {name});
      } else if (compareText(text, lines[r]) == Verdict::kDiffers) {
        want = formatMessage(msg::kGpiMismatch, {"t.gpi", name, static_cast<int>(r + 1)});
      }
    }
  }
  testing::MemoryFileSystem mixed;
  mixed.files = {{"t.gpi", otherGpi}, {"t.tx1", in[1]}, {"t.tx2", digits}, {"t.tx3", letters}};
  testing::StringConsole said;
  status = runBackfill(mixed, said, BackfillFiles::forBaseName("t"));
  if (!want.empty()) {
    FUZZ_CHECK(status == -1 && said.text == want);
    FUZZ_CHECK(mixed.files.at("t.gpi") == otherGpi && !mixed.files.count("t.gpi_org"));
  } else {
    FUZZ_CHECK(status == 0);
    FUZZ_CHECK(said.text.find(formatMessage(msg::kSummary, {static_cast<int>(masked.size())})) ==
               0);
  }
  return 0;
}
