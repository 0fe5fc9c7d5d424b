#include "common/masked_csv_record.h"

#include "common/byte_io.h"
#include "common/kit_format.h"

namespace kit {

namespace {
// The longest record that is read: a name of 259 digits and ".csv", a tab, 16 digits, CR LF.
constexpr size_t kMaxRecordBytes = 300;
}  // namespace

std::string rulerDigits(int64_t length, int rotation) {
  std::string digits;
  for (int64_t i = 0; i < length; ++i)
    digits.push_back(static_cast<char>('0' + (rotation + i + 1) % 10));
  return digits;
}

std::string maskedCsvRecordLine(const std::string& name, uint64_t hash) {
  return name + "\t" + format::hex16(hash) + "\r\n";
}

bool readMaskedCsvRecord(FileSystem& fs, const std::string& recordName, MaskedCsvRecord* record) {
  if (fs.kind(recordName) != FileKind::kRegular) return false;  // a FIFO would never end
  ByteReader in = openReader(fs, recordName);
  if (!in.isOpen()) return false;
  std::string bytes;
  for (int c; bytes.size() <= kMaxRecordBytes && (c = in.get()) != ByteReader::kEnd;)
    bytes.push_back(static_cast<char>(c));
  if (in.failed() || bytes.size() > kMaxRecordBytes) return false;
  const size_t tab = bytes.find('\t');
  if (tab == std::string::npos || bytes.size() != tab + 1 + 16 + 2) return false;
  if (bytes.compare(bytes.size() - 2, 2, "\r\n") != 0) return false;
  record->name = bytes.substr(0, tab);
  record->hash = bytes.substr(tab + 1, 16);
  return true;
}

std::string rulerDigitsOf(const MaskedCsvRecord& record) {
  const std::string& name = record.name;
  if (name.size() <= 4 || name.compare(name.size() - 4, 4, ".csv") != 0) return "";
  const std::string digits = name.substr(0, name.size() - 4);
  for (int rotation = 0; rotation < 10; ++rotation) {
    if (digits == rulerDigits(static_cast<int64_t>(digits.size()), rotation)) return digits;
  }
  return "";
}

}  // namespace kit
