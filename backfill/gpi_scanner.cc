#include "backfill/gpi_scanner.h"

#include "common/byte_runs.h"

namespace kit {

namespace {

constexpr int64_t kHeaderLow = 46;
constexpr int64_t kHeaderHigh = 47;
constexpr uint8_t kHeaderValueLow = 0xE9;  // 65001 = 0xFDE9
constexpr uint8_t kHeaderValueHigh = 0xFD;
constexpr int32_t kMaxCategoryText = 256;

const ByteSet kMarkerStart = {'E'};
const ByteSet kLineEnds = {'\r', '\n'};

// Replaces the text of the category record with the category name's first bytes. A record of
// length 0 or over 256 is not the category record and is left to the copy loop. Returns true
// when the scan goes on; otherwise `end` says why it stops.
bool categoryStep(ByteReader& gpi, ByteReader& category, ByteWriter& out, int32_t textLength,
                  RunCounters& counters, ScanResult::End* end) {
  if (textLength == 0 || textLength > kMaxCategoryText) return true;
  gpi.skip(textLength);
  int64_t copied = copyRun(category, out, kLineEnds, textLength);
  if (out.failed()) {
    *end = ScanResult::kWriteFailed;
    return false;
  }
  if (copied < textLength) {
    *end = ScanResult::kCategoryNameTooShort;
    return false;
  }
  counters.categoryCount = 1;
  return true;
}

}  // namespace

ScanResult GpiScanner::run(ByteReader& gpi, ByteReader& category, TextTables& tables,
                           ByteWriter& out, RunCounters& counters) {
  ScanResult result;
  bool headerDone = false;  // the copy loop has read past offset 47: no byte can be patched
  bool armed = false;

  for (;;) {
    if (out.failed()) {
      result.end = ScanResult::kWriteFailed;
      return result;
    }
    if (headerDone && !armed) copyRun(gpi, out, kMarkerStart);  // up to the next "E"
    int c = gpi.get();
    if (c == ByteReader::kEnd) return result;
    if (!headerDone) {
      int64_t offset = gpi.position() - 1;
      if (offset == kHeaderLow) c = kHeaderValueLow;
      if (offset == kHeaderHigh) c = kHeaderValueHigh;
      headerDone = offset >= kHeaderHigh;
    }

    out.put(static_cast<uint8_t>(c));
    if (!armed) {
      armed = c == 'E';
      continue;
    }
    armed = false;
    if (c != 'N') continue;

    // A record header: the two length bytes are copied as they are.
    int low = gpi.get();
    if (low == ByteReader::kEnd) return result;
    out.put(static_cast<uint8_t>(low));
    int high = gpi.get();
    if (high == ByteReader::kEnd) return result;
    out.put(static_cast<uint8_t>(high));
    const int32_t textLength = low | (high << 8);

    if (counters.categoryCount == 0) {
      if (!categoryStep(gpi, category, out, textLength, counters, &result.end)) return result;
      continue;
    }
    Substitution s = substitutePlaceholder(gpi, textLength, tables, out, counters);
    result.table = s.table;
    switch (s.outcome) {
      case Substitution::kUnchanged:
      case Substitution::kReplaced:
        break;
      case Substitution::kEndOfInput:
        return result;
      case Substitution::kLineNotFound:
        result.end = ScanResult::kLineNotFound;
        return result;
      case Substitution::kFaultyLine:
        result.end = ScanResult::kFaultyLine;
        return result;
      case Substitution::kWriteFailed:
        result.end = ScanResult::kWriteFailed;
        return result;
    }
  }
}

}  // namespace kit
