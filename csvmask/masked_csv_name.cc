#include "csvmask/masked_csv_name.h"

#include "common/byte_runs.h"
#include "common/kit_format.h"

namespace kit {

namespace {

// The longest record that is read: a name of 259 digits and ".csv", a tab, 16 digits, CR LF.
constexpr int64_t kMaxRecordBytes = 300;

// The name and the hash that a masked CSV record holds; false when it holds no such line.
bool readRecord(FileSystem& fs, const std::string& recordName, std::string* name,
                std::string* hash) {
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
  *name = bytes.substr(0, tab);
  *hash = bytes.substr(tab + 1, 16);
  return true;
}

// Whether the file `name` holds bytes whose fingerprint is `hash` (16 lowercase hex digits).
bool fingerprintIs(FileSystem& fs, const std::string& name, const std::string& hash) {
  ByteReader in = openReader(fs, name);
  const int64_t size = in.size();
  if (!in.isOpen() || size < 0) return false;
  format::FingerprintStream stream(size);
  for (ByteSpan v = in.view(); !v.empty(); v = in.view()) {
    stream.take(v.data, v.size);
    in.skip(static_cast<int64_t>(v.size));
  }
  return !in.failed() && in.position() == size && format::hex16(stream.value()) == hash;
}

enum class Holds { kNoRecord, kRecords, kUnreadable };

Holds whatItHolds(FileSystem& fs, const std::string& name) {
  ByteReader in = openReader(fs, name);
  if (!in.isOpen()) return Holds::kUnreadable;
  skipRun(in, ByteSet::allBut({'\r', '\n'}));
  const int next = in.peek();
  if (in.failed()) return Holds::kUnreadable;
  return next == ByteReader::kEnd ? Holds::kNoRecord : Holds::kRecords;
}

}  // namespace

std::string makeRulerName(int64_t categoryLength, int rotation) {
  std::string name;
  for (int64_t i = 0; i < categoryLength; ++i)
    name.push_back(static_cast<char>('0' + (rotation + i + 1) % 10));
  return name + ".csv";
}

std::string maskedCsvRecordLine(const std::string& name, uint64_t hash) {
  return name + "\t" + format::hex16(hash) + "\r\n";
}

std::string chooseMaskedCsv(FileSystem& fs, const std::string& sourceTable,
                            const std::string& recordName, int64_t categoryLength) {
  std::vector<std::string> names;
  for (int k = 0; k < kMaskedCsvNames; ++k) names.push_back(makeRulerName(categoryLength, k));
  // Some table's own name, or this very table: never a masked CSV.
  auto passedOver = [&](const std::string& name) {
    const std::string base = name.substr(0, name.size() - 4);
    return name == sourceTable || fs.sameFile(name, sourceTable) ||
           fs.kind(base + ".tx1") != FileKind::kMissing;
  };
  std::string recorded, hash;
  if (readRecord(fs, recordName, &recorded, &hash)) {
    for (const std::string& name : names) {
      if (name == recorded && !passedOver(name) && fs.kind(name) == FileKind::kRegular &&
          fingerprintIs(fs, name, hash))
        return name;
    }
  }
  for (const std::string& name : names) {
    if (passedOver(name)) continue;
    const FileKind kind = fs.kind(name);
    if (kind == FileKind::kMissing) return name;
    if (kind == FileKind::kRegular && whatItHolds(fs, name) == Holds::kNoRecord) return name;
  }
  return "";
}

}  // namespace kit
