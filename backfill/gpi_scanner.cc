#include "backfill/gpi_scanner.h"

#include "common/byte_runs.h"
#include "common/kit_format.h"

namespace kit {

namespace {

constexpr int64_t kHeaderLow = 46;
constexpr int64_t kHeaderHigh = 47;
constexpr uint8_t kHeaderValueLow = 0xE9;  // 65001 = 0xFDE9
constexpr uint8_t kHeaderValueHigh = 0xFD;
constexpr int32_t kMaxCategoryText = 256;

const ByteSet kMarkerStart = {'E'};

// Replaces the text of the category record with the category name's first bytes. A record of
// length 0 or over 256 is not the category record and is left to the copy loop. A longer
// category name is cut, and a UTF-8 character that the cut would split becomes blanks.
ScanResult::End categoryStep(ByteReader& gpi, ByteReader& category, ByteWriter& out,
                             int32_t textLength, RunCounters& counters) {
  if (textLength == 0 || textLength > kMaxCategoryText) return ScanResult::kGoOn;
  // A category record that runs past the end of the file is refused, not filled past it.
  if (gpi.skip(textLength) < textLength) return ScanResult::kGpiCutShort;
  uint8_t name[kMaxCategoryText];
  int32_t got = 0;
  auto readName = [&] {
    got = 0;
    for (int c;
         got < textLength && (c = category.peek()) != ByteReader::kEnd && !format::isLineEnd(c);
         ++got) {
      name[got] = static_cast<uint8_t>(category.get());
    }
  };
  // The name without a byte-order mark; with it, as earlier versions took it, when the record
  // was built from a ruler name that counted the mark.
  const bool marked = format::skipByteOrderMark(category);
  readName();
  if (got < textLength && marked && category.seek(0)) readName();
  if (got < textLength) {
    out.write(name, static_cast<size_t>(got));
    return out.failed() ? ScanResult::kWriteFailed : ScanResult::kCategoryNameTooShort;
  }
  const int next = category.peek();
  if (next != ByteReader::kEnd && !format::isLineEnd(next)) {
    counters.categoryCut = true;
    cutUtf8Tail(name, static_cast<size_t>(got), static_cast<uint8_t>(next));
  }
  out.write(name, static_cast<size_t>(got));
  if (out.failed()) return ScanResult::kWriteFailed;
  counters.categoryReplaced = true;
  return ScanResult::kGoOn;
}

}  // namespace

ScanResult scanGpi(ByteReader& gpi, ByteReader& category, TextTables& tables, ByteWriter& out,
                   RunCounters& counters) {
  ScanResult result;
  result.end = ScanResult::kEndOfInput;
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

    if (!counters.categoryReplaced) {
      result.end = categoryStep(gpi, category, out, textLength, counters);
    } else {
      result = substitutePlaceholder(gpi, textLength, tables, out, counters);
    }
    if (result.end != ScanResult::kGoOn) return result;
    result.end = ScanResult::kEndOfInput;
  }
}

}  // namespace kit
