#include "csvmask/masked_csv_name.h"

#include "common/byte_runs.h"
#include "common/kit_format.h"

namespace kit {

namespace {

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
  return rulerDigits(categoryLength, rotation) + ".csv";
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
  MaskedCsvRecord record;
  if (readMaskedCsvRecord(fs, recordName, &record)) {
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
