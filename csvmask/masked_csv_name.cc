#include "csvmask/masked_csv_name.h"

#include "common/byte_runs.h"
#include "common/kit_format.h"

namespace kit {

namespace {

// Whether the file `name` holds bytes whose fingerprint is `hash` (16 lowercase hex digits).
bool fingerprintIs(FileSystem& fs, const std::string& name, const std::string& hash) {
  std::string hex;
  return fileFingerprint(fs, name, &hex) && hex == hash;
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
  return rulerDigits(categoryLength, rotation) + ".csv";
}

std::string chooseMaskedCsv(FileSystem& fs, const std::string& sourceTable,
                            const std::string& recordName, const std::string& base,
                            int64_t categoryLength) {
  std::vector<std::string> names;
  for (int k = 0; k < kMaskedCsvNames; ++k) names.push_back(makeRulerName(categoryLength, k));
  // Some table's own name, or this very table: never a masked CSV.
  auto passedOver = [&](const std::string& name) {
    const std::string base = name.substr(0, name.size() - 4);
    return name == sourceTable || fs.sameFile(name, sourceTable) ||
           fs.kind(base + ".tx1") != FileKind::kMissing;
  };
  MaskedCsvRecord record;
  // A table's files copied under another name hold the first table's record: not this one's.
  if (readMaskedCsvRecord(fs, recordName, &record) &&
      (record.base.empty() || namesEqual(record.base, base))) {
    for (const std::string& name : names) {
      if (name == record.name && !passedOver(name) && fs.kind(name) == FileKind::kRegular &&
          fingerprintIs(fs, name, record.hash))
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
