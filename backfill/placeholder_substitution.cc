#include "backfill/placeholder_substitution.h"

#include <algorithm>
#include <string>

#include "common/byte_runs.h"
#include "common/kit_format.h"

namespace kit {

namespace {

using format::kCodeLength;

// Reads the rest of the table's current line into `line`, a run at a time; stops at its line
// end, which stays unread.
void readLine(ByteReader& table, std::string* line) {
  line->clear();
  for (ByteSpan v = table.view(); !v.empty(); v = table.view()) {
    const size_t run = format::kLineEnds.find(v.data, v.size);
    line->append(reinterpret_cast<const char*>(v.data), run);
    table.skip(static_cast<int64_t>(run));
    if (run < v.size) break;
  }
}

enum class Match { kYes, kEarlierVersion, kNo };

// Compares a GPI text (`got` of its `length` bytes at hand) with the table line it names.
Match matchText(const std::string& line, const std::string& text, size_t got, size_t length) {
  const uint8_t* l = reinterpret_cast<const uint8_t*>(line.data());
  uint8_t letters[32];
  format::fingerprintLetters(format::textFingerprint(l, line.size()), letters);
  bool lettersMatch = true, allA = true, anyLetter = false;
  for (size_t i = kCodeLength; i < length; ++i) {
    const uint8_t b = l[i];
    const int have = i < got ? static_cast<uint8_t>(text[i]) : -1;
    if (format::becomesFiller(b)) {
      anyLetter = true;
      lettersMatch = lettersMatch && have == letters[i % 16];
      allA = allA && have == format::kFiller;
    } else if ((b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z')) {
      if (have != b) return Match::kNo;
    }
  }
  if (lettersMatch) return Match::kYes;
  return anyLetter && allA ? Match::kEarlierVersion : Match::kNo;
}

}  // namespace

void cutUtf8Tail(uint8_t* kept, size_t keptBytes, uint8_t firstLeftOut) {
  if (firstLeftOut < 0x80 || firstLeftOut > 0xBF) return;
  for (size_t back = 1; back <= 3 && back <= keptBytes; ++back) {
    if (kept[keptBytes - back] >= 0xC0) {
      std::fill(kept + keptBytes - back, kept + keptBytes, ' ');
      return;
    }
  }
}

ScanResult substitutePlaceholder(ByteReader& gpi, int32_t textLength, TextTables& tables,
                                 ByteWriter& patched, RunCounters& counters) {
  ScanResult result;
  if (textLength < kCodeLength) return result;

  // The code probe looks at six bytes without moving past them.
  uint8_t probe[kCodeLength];
  if (gpi.peek(probe, kCodeLength) < kCodeLength) {
    result.end = ScanResult::kEndOfInput;
    return result;
  }
  const format::PlaceholderCode code = format::parsePlaceholderCode(probe);
  if (code.kind == format::CodeKind::kNone) return result;

  const bool digits = code.kind == format::CodeKind::kDigits;
  result.table = code.kind;
  result.number = code.number;
  ByteReader& table = digits ? tables.digits : tables.letters;
  TableLookup& lookup = digits ? tables.digitLookup : tables.letterLookup;
  if (!lookup.find(code.number - 1)) {
    result.end = ScanResult::kLineNotFound;
    return result;
  }
  std::string& line = tables.line;
  readLine(table, &line);
  const size_t length = static_cast<size_t>(textLength);
  if (table.failed() || line.size() < length) {
    // What the line holds is written, as far as it goes, before the run stops.
    gpi.skip(textLength);
    for (char c : line) patched.put(format::decodeEscapeByte(static_cast<uint8_t>(c)));
    result.end = patched.failed() ? ScanResult::kWriteFailed : ScanResult::kFaultyLine;
    return result;
  }
  std::string& text = tables.text;
  text.resize(length);
  const size_t got = gpi.peek(reinterpret_cast<uint8_t*>(&text[0]), length);
  const Match match = matchText(line, text, got, length);
  if (match == Match::kNo) {
    result.end = ScanResult::kMismatch;
    return result;
  }
  if (match == Match::kEarlierVersion) counters.earlierVersion = true;
  gpi.skip(textLength);

  // The line's first bytes, decoded, in place of the text.
  for (size_t i = 0; i < length; ++i)
    text[i] = static_cast<char>(format::decodeEscapeByte(static_cast<uint8_t>(line[i])));
  if (line.size() > length) {
    cutUtf8Tail(reinterpret_cast<uint8_t*>(&text[0]), length, static_cast<uint8_t>(line[length]));
    if (counters.firstCutNumber == 0) {
      counters.firstCutNumber = code.number;
      counters.firstCutTable = code.kind;
    }
  }
  patched.write(text);
  if (patched.failed()) {
    result.end = ScanResult::kWriteFailed;
  } else {
    ++(digits ? counters.digitReplacements : counters.letterReplacements);
  }
  return result;
}

}  // namespace kit
