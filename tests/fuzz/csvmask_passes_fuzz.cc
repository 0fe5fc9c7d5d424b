// Each pass of csvmask on arbitrary bytes, read in one block and a byte a block.
//   escape pass:        never longer than its input;
//   record normaliser:  on success every record has four fields, the third and fourth of at
//                       least six bytes, and the input (its full-width coordinates in ASCII)
//                       is what remains when the added bytes are taken out;
//   placeholder writer: ASCII without blanks, exactly as long as the normalised copy, with
//                       every separator and line end where it was;
//   table splitter:     one digit-table line a record, every line at least six bytes;
//   UTF-8 check:        fed in pieces, it judges as fed a byte at a time.
#include <functional>

#include "common/utf8_check.h"
#include "csvmask/escape_pass.h"
#include "csvmask/placeholder_writer.h"
#include "csvmask/record_normaliser.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/memory_doubles.h"

namespace kit {
namespace {

// The pass's output, which must not depend on how the input is cut into blocks.
std::string through(const std::string& in,
                    const std::function<void(ByteReader&, ByteWriter&)>& pass) {
  std::string outputs[2];
  const size_t chunks[2] = {SIZE_MAX, 1};
  for (int i = 0; i < 2; ++i) {
    ByteReader reader = testing::memoryReader(in, chunks[i]);
    ByteWriter writer = testing::memoryWriter(&outputs[i]);
    pass(reader, writer);
    FUZZ_CHECK(writer.close());
  }
  FUZZ_CHECK(outputs[0] == outputs[1]);
  return outputs[0];
}

bool isLineEnd(char c) { return c == '\r' || c == '\n'; }

// The lines of a table, a run of line ends being one break.
std::vector<std::string> lines(const std::string& table) {
  std::vector<std::string> out;
  std::string line;
  bool any = false;
  for (char c : table) {
    if (isLineEnd(c)) {
      if (any) out.push_back(line);
      line.clear();
      any = false;
    } else {
      line.push_back(c);
      any = true;
    }
  }
  if (any) out.push_back(line);
  return out;
}

// The escaped copy with the full-width numbers of each record's first two fields in ASCII, as
// the normaliser writes them.
std::string withAsciiCoordinates(const std::string& escaped) {
  std::string out;
  int field = 0;
  for (size_t i = 0; i < escaped.size(); ++i) {
    const char c = escaped[i];
    if (c == ',') ++field;
    if (isLineEnd(c)) field = 0;
    const std::string three = escaped.substr(i, 3);
    char ascii = 0;
    if (field <= 1 && three.size() == 3) {
      const auto b = static_cast<unsigned char>(three[2]);
      if (three.compare(0, 2, "\xEF\xBC") == 0) {
        ascii = b >= 0x90 && b <= 0x99 ? static_cast<char>('0' + b - 0x90)
                : b == 0x8E            ? '.'
                : b == 0x8B            ? '+'
                : b == 0x8D            ? '-'
                                       : 0;
      } else if (three == "\xE2\x88\x92") {
        ascii = '-';
      }
    }
    if (ascii) {
      out.push_back(ascii);
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

void checkNormalised(const std::string& escapedBytes, const std::string& normalised,
                     int64_t records) {
  const std::string escaped = withAsciiCoordinates(escapedBytes);
  std::vector<std::string> recordLines = lines(normalised);
  FUZZ_CHECK(static_cast<int64_t>(recordLines.size()) == records);
  for (const std::string& record : recordLines) {
    std::vector<std::string> fields(1);
    for (char c : record) {
      if (c == ',') {
        fields.emplace_back();
      } else {
        fields.back().push_back(c);
      }
    }
    FUZZ_CHECK(fields.size() == 4);
    FUZZ_CHECK(fields[2].size() >= 6 && fields[3].size() >= 6);
  }
  // Only bytes were added: the escaped copy is a subsequence of the normalised copy.
  size_t at = 0;
  for (char c : normalised) {
    if (at < escaped.size() && escaped[at] == c) ++at;
  }
  FUZZ_CHECK(at == escaped.size());
}

void checkMasked(const std::string& normalised, const std::string& masked) {
  FUZZ_CHECK(masked.size() == normalised.size());
  for (size_t i = 0; i < masked.size(); ++i) {
    const auto b = static_cast<unsigned char>(masked[i]);
    FUZZ_CHECK(b < 0x80 && b != ' ');
    const char n = normalised[i];
    FUZZ_CHECK((n == ',' || isLineEnd(n)) == (masked[i] == ',' || isLineEnd(masked[i])));
  }
}

}  // namespace
}  // namespace kit

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kit;
  const std::string in(reinterpret_cast<const char*>(data), size);

  Utf8Check whole, byteWise;
  whole.feed(data, size);
  for (size_t i = 0; i < size; ++i) byteWise.feed(data[i]);
  FUZZ_CHECK(whole.end() == byteWise.end());

  const std::string escaped = through(in, escapeSource);
  FUZZ_CHECK(escaped.size() <= in.size());

  NormaliserResult result;
  const std::string normalised =
      through(escaped, [&](ByteReader& r, ByteWriter& w) { result = normaliseRecords(r, w); });
  // Arbitrary bytes through the later passes too: no crash, and no byte above 0x7F or blank.
  // The masked CSV of the one pass of the placeholder writer and the table splitter.
  auto writePlaceholders = [](ByteReader& r, ByteWriter& w) {
    std::string d, l;
    ByteWriter digits = testing::memoryWriter(&d), letters = testing::memoryWriter(&l);
    writePlaceholdersAndTables(r, w, digits, letters);
  };
  for (char c : through(in, writePlaceholders)) {
    FUZZ_CHECK(static_cast<unsigned char>(c) < 0x80 && c != ' ');
  }
  if (!result.ok()) return 0;
  checkNormalised(escaped, normalised, result.recordCount);
  checkMasked(normalised, through(normalised, writePlaceholders));

  std::string masked, digits, letters;
  ByteReader reader = testing::memoryReader(normalised);
  ByteWriter m = testing::memoryWriter(&masked), d = testing::memoryWriter(&digits),
             l = testing::memoryWriter(&letters);
  writePlaceholdersAndTables(reader, m, d, l);
  FUZZ_CHECK(m.close() && d.close() && l.close());
  FUZZ_CHECK(masked == through(normalised, writePlaceholders));
  FUZZ_CHECK(static_cast<int64_t>(lines(digits).size()) == result.recordCount);
  for (const std::string& line : lines(digits)) FUZZ_CHECK(line.size() >= 6);
  for (const std::string& line : lines(letters)) FUZZ_CHECK(line.size() >= 6);
  return 0;
}
