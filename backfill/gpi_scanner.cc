#include "backfill/gpi_scanner.h"

#include <cstring>
#include <string>

#include "common/byte_runs.h"
#include "common/kit_format.h"
#include "common/masked_csv_record.h"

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
  uint8_t recordText[kMaxCategoryText];
  const size_t recordBytes = static_cast<size_t>(textLength);
  if (gpi.peek(recordText, recordBytes) < recordBytes) return ScanResult::kGpiCutShort;
  gpi.skip(textLength);
  const format::CategoryLine line = format::readCategoryLine(category);
  if (category.failed()) return ScanResult::kCategoryNameTooShort;  // reported as the read
  static const std::string kMark = "\xEF\xBB\xBF";
  const size_t length = static_cast<size_t>(textLength);
  // The name in UTF-8 when it was saved as Shift-JIS, unless the record is not as long as
  // that but exactly as long as the name as saved (a file built before names were converted).
  // As saved, without the byte-order mark; with it, as earlier versions took it, only when the
  // record is the ruler digits that counted the mark (a builder's category set otherwise never
  // puts the mark on the device).
  const int64_t record = static_cast<int64_t>(length);
  const bool builtFromSaved =
      line.shiftJis && length != line.converted.size() &&
      (record == line.savedBytes || (line.marked && record == line.savedBytes + 3));
  std::string name = line.shiftJis && !builtFromSaved ? line.converted : line.asSaved;
  const bool rulerWithMark = length == name.size() + kMark.size() &&
                             std::memcmp(recordText, rulerDigits(record).data(), length) == 0;
  if ((!line.shiftJis || builtFromSaved) && name.size() < length && line.marked && rulerWithMark)
    name = kMark + name;
  auto* bytes = reinterpret_cast<uint8_t*>(name.data());
  if (name.size() < length) {
    out.write(bytes, name.size());
    return out.failed() ? ScanResult::kWriteFailed : ScanResult::kCategoryNameTooShort;
  }
  if (name.size() > length) {
    counters.categoryCut = true;
    cutUtf8Tail(bytes, length, bytes[length]);
  }
  out.write(bytes, length);
  if (out.failed()) return ScanResult::kWriteFailed;
  counters.categoryReplaced = true;
  return ScanResult::kGoOn;
}

}  // namespace

bool holdsPlaceholderCodes(ByteReader& gpi) {
  bool armed = false, categorySeen = false;
  for (int c; (c = gpi.get()) != ByteReader::kEnd;) {
    const int64_t offset = gpi.position() - 1;
    if (offset == kHeaderLow) c = kHeaderValueLow;  // as the copy loop reads them
    if (offset == kHeaderHigh) c = kHeaderValueHigh;
    if (!armed) {
      armed = c == 'E';
      continue;
    }
    armed = false;
    if (c != 'N') continue;
    const int low = gpi.get(), high = gpi.get();
    if (high == ByteReader::kEnd) return false;
    const int32_t textLength = low | (high << 8);
    if (!categorySeen) {
      categorySeen = textLength > 0 && textLength <= kMaxCategoryText;
      gpi.skip(categorySeen ? textLength : 0);
      continue;
    }
    uint8_t code[format::kCodeLength];
    if (textLength >= format::kCodeLength && gpi.peek(code, sizeof code) == sizeof code &&
        format::parsePlaceholderCode(code).kind != format::CodeKind::kNone)
      return true;
  }
  return false;
}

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
