#include "backfill/placeholder_substitution.h"

#include "common/messages.h"

namespace kit {

uint8_t decodeEscapeByte(uint8_t b) {
  switch (b) {
    case 0x11:
      return '\n';
    case 0x12:
      return ',';
    case 0x13:
      return '"';
    default:
      return b;
  }
}

namespace {
constexpr int kCodeLength = 6;
}

Substitution substitutePlaceholder(BackfillRun& run, int32_t textLength) {
  if (textLength < kCodeLength) return Substitution::kUnchanged;
  ByteReader& gpi = run.files.gpi;

  // Code probe: six bytes, then back to the start of the text.
  const int64_t textStart = gpi.position();
  int32_t value = 0;
  int digitBytes = 0;
  int letterBytes = 0;
  bool ended = false;
  for (int i = 0; i < kCodeLength; ++i) {
    value *= 10;
    int c = gpi.get();
    if (c == ByteReader::kEnd) {
      ended = true;
      break;
    }
    if (c >= '0' && c <= '9') {
      value += c - '0';
      ++digitBytes;
    } else if (c >= 'a' && c <= 'j') {
      value += c - 'a';
      ++letterBytes;
    }
  }
  gpi.seek(textStart);
  if (ended) return Substitution::kEndOfInput;
  if ((digitBytes != kCodeLength && letterBytes != kCodeLength) || value == 0) {
    return Substitution::kUnchanged;
  }

  const bool digitCode = digitBytes == kCodeLength;
  ByteReader& table = digitCode ? run.files.digits : run.files.letters;
  TableLookup& lookup = digitCode ? run.digitLookup : run.letterLookup;
  const std::string& tableName = digitCode ? run.names.digitTable : run.names.letterTable;

  if (!lookup.find(value - 1)) {
    run.fail(msg::kLineNotFound, table, tableName);
    return Substitution::kFatal;
  }
  gpi.seek(textStart + textLength);
  ByteWriter& out = run.files.patched;
  for (int32_t i = 0; i < textLength; ++i) {
    int c = table.get();
    if (c == ByteReader::kEnd || c == '\r' || c == '\n') {
      run.fail(msg::kFaultyLine, table, tableName);
      return Substitution::kFatal;
    }
    out.put(decodeEscapeByte(static_cast<uint8_t>(c)));
  }
  ++(digitCode ? run.counters.digitReplacements : run.counters.letterReplacements);
  return Substitution::kReplaced;
}

}  // namespace kit
