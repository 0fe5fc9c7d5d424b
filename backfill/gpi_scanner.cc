#include "backfill/gpi_scanner.h"

#include "backfill/placeholder_substitution.h"
#include "common/messages.h"

namespace kit {

namespace {

constexpr int64_t kHeaderLow = 46;
constexpr int64_t kHeaderHigh = 47;
constexpr uint8_t kHeaderValueLow = 0xE9;  // 65001 = 0xFDE9
constexpr uint8_t kHeaderValueHigh = 0xFD;
constexpr int32_t kMaxCategoryText = 256;

// Replaces the text of the category record with the category name's first bytes. Returns
// false on a fatal error. A record of length 0 or over 256 is not the category record and is
// left to the copy loop.
bool categoryStep(BackfillRun& run, int32_t textLength) {
  if (textLength == 0 || textLength > kMaxCategoryText) return true;
  ByteReader& gpi = run.files.gpi;
  gpi.seek(gpi.position() + textLength);
  for (int32_t i = 0; i < textLength; ++i) {
    int c = run.files.category.get();
    if (c == ByteReader::kEnd || c == '\r' || c == '\n') {
      run.fail(msg::kCategoryNameTooShort, run.files.category, run.names.categoryFile);
      return false;
    }
    run.files.patched.put(static_cast<uint8_t>(c));
  }
  run.counters.categoryCount = 1;
  return true;
}

}  // namespace

GpiScanner::End GpiScanner::run(BackfillRun& run) {
  ByteReader& gpi = run.files.gpi;
  ByteWriter& out = run.files.patched;
  bool headerDone = false;  // the copy loop has read past offset 47: no byte can be patched
  bool armed = false;

  for (;;) {
    int c = gpi.get();
    if (c == ByteReader::kEnd) return End::kEndOfInput;
    if (!headerDone) {
      int64_t offset = gpi.position() - 1;
      if (offset == kHeaderLow) c = kHeaderValueLow;
      if (offset == kHeaderHigh) c = kHeaderValueHigh;
      headerDone = offset >= kHeaderHigh;
    }

    if (!armed) {
      armed = c == 'E';
      out.put(static_cast<uint8_t>(c));
      continue;
    }
    armed = false;
    out.put(static_cast<uint8_t>(c));
    if (c != 'N') continue;

    // A record header: the two length bytes are copied as they are.
    int low = gpi.get();
    if (low == ByteReader::kEnd) return End::kEndOfInput;
    out.put(static_cast<uint8_t>(low));
    int high = gpi.get();
    if (high == ByteReader::kEnd) return End::kEndOfInput;
    out.put(static_cast<uint8_t>(high));
    const int32_t textLength = low | (high << 8);

    if (run.counters.categoryCount == 0) {
      if (!categoryStep(run, textLength)) return End::kFatal;
      continue;
    }
    switch (substitutePlaceholder(run, textLength)) {
      case Substitution::kUnchanged:
      case Substitution::kReplaced:
        break;
      case Substitution::kEndOfInput:
        return End::kEndOfInput;
      case Substitution::kFatal:
        return End::kFatal;
    }
  }
}

}  // namespace kit
