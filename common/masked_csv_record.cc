#include "common/masked_csv_record.h"

#include <vector>

#include "common/byte_io.h"
#include "common/kit_format.h"

namespace kit {

namespace {
// The longest record that is read: a name of 259 digits and ".csv", a tab, 16 digits, a tab,
// 16 digits, a tab, a base name of 256 bytes, CR LF.
constexpr size_t kMaxRecordBytes = 600;
constexpr size_t kHashDigits = 16;
}  // namespace

std::string rulerDigits(int64_t length, int rotation) {
  std::string digits;
  for (int64_t i = 0; i < length; ++i)
    digits.push_back(static_cast<char>('0' + (rotation + i + 1) % 10));
  return digits;
}

std::string maskedCsvRecordLine(const std::string& name, uint64_t hash, uint64_t tableHash,
                                const std::string& base) {
  return name + "\t" + format::hex16(hash) + "\t" + format::hex16(tableHash) + "\t" + base + "\r\n";
}

bool readMaskedCsvRecord(FileSystem& fs, const std::string& recordName, MaskedCsvRecord* record) {
  if (fs.kind(recordName) != FileKind::kRegular) return false;  // a FIFO would never end
  ByteReader in = openReader(fs, recordName);
  if (!in.isOpen()) return false;
  std::string bytes;
  for (int c; bytes.size() <= kMaxRecordBytes && (c = in.get()) != ByteReader::kEnd;)
    bytes.push_back(static_cast<char>(c));
  if (in.failed() || bytes.size() > kMaxRecordBytes || bytes.size() < 2) return false;
  if (bytes.compare(bytes.size() - 2, 2, "\r\n") != 0) return false;
  bytes.resize(bytes.size() - 2);
  std::vector<std::string> fields(1);
  for (char c : bytes) {
    if (c == '\t') {
      fields.emplace_back();
    } else if (c == '\r' || c == '\n') {
      return false;
    } else {
      fields.back().push_back(c);
    }
  }
  if (fields.size() != 2 && fields.size() != 4) return false;
  if (fields[0].empty() || fields[1].size() != kHashDigits) return false;
  if (fields.size() == 4 && (fields[2].size() != kHashDigits || fields[3].empty())) return false;
  record->name = fields[0];
  record->hash = fields[1];
  record->tableHash = fields.size() == 4 ? fields[2] : "";
  record->base = fields.size() == 4 ? fields[3] : "";
  return true;
}

bool fileFingerprint(FileSystem& fs, const std::string& name, std::string* hex) {
  if (fs.kind(name) != FileKind::kRegular) return false;
  ByteReader in = openReader(fs, name);
  const int64_t size = in.size();
  if (!in.isOpen() || size < 0) return false;
  format::FingerprintStream stream(size);
  for (ByteSpan v = in.view(); !v.empty(); v = in.view()) {
    stream.take(v.data, v.size);
    in.skip(static_cast<int64_t>(v.size));
  }
  if (in.failed() || in.position() != size) return false;
  *hex = format::hex16(stream.value());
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
