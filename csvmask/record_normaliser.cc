#include "csvmask/record_normaliser.h"

#include "common/byte_runs.h"
#include "common/kit_format.h"

namespace kit {

namespace {

using format::kMinFieldBytes;

const ByteSet kFieldEnds = {',', '\r', '\n'};
// Bytes of a first or second field that the masked CSV turns into "A".
const ByteSet kMaskedInKeys = ByteSet::matching([](uint8_t b) { return b == ' ' || b >= 0x80; });

void writeFill(ByteWriter& out, int64_t fieldLength) {
  static const uint8_t kSpaces[kMinFieldBytes] = {' ', ' ', ' ', ' ', ' ', ' '};
  if (fieldLength < kMinFieldBytes)
    out.write(kSpaces, static_cast<size_t>(kMinFieldBytes - fieldLength));
}

void writeEmptyField(ByteWriter& out) {
  out.put(',');
  writeFill(out, 0);
}

// Completes a record that ends now (at a line end or at the end of input) with the fill and
// the missing fields. Returns 0, or which error of its group the record is: 1 for a single
// field, 2 for an empty second field, 3 for more than four fields.
int completeRecord(ByteWriter& out, int64_t commas, int64_t fieldLength) {
  switch (commas) {
    case 0:
      return 1;
    case 1:
      if (fieldLength == 0) return 2;
      writeEmptyField(out);
      writeEmptyField(out);
      return 0;
    case 2:
      writeFill(out, fieldLength);
      writeEmptyField(out);
      return 0;
    case 3:
      writeFill(out, fieldLength);
      return 0;
    default:
      return 3;
  }
}

constexpr int kFirstEndOfInputError = 1;  // codes 1, 2, 3
constexpr int kSeparatorError = 4;
constexpr int kFirstLineEndError = 5;  // codes 5, 6, 7

// Judges the fields of each record for the warnings, until each has found its first record.
class FieldCheck {
 public:
  explicit FieldCheck(NormaliserResult& result) : result_(result) {}
  // Bytes of the field with index `commas`.
  void text(int64_t commas, const uint8_t* p, size_t n) {
    if (commas <= 1) {
      if (result_.firstMaskedKeyLine == 0 && kMaskedInKeys.find(p, n) < n)
        result_.firstMaskedKeyLine = result_.lineNumber;
    } else if (commas <= 3 && result_.firstNonUtf8Line == 0) {
      utf8_.feed(p, n);
    }
  }
  // The field with index `commas` has ended.
  void fieldEnd(int64_t commas) {
    if ((commas == 2 || commas == 3) && !utf8_.end() && result_.firstNonUtf8Line == 0)
      result_.firstNonUtf8Line = result_.lineNumber;
  }

 private:
  NormaliserResult& result_;
  Utf8Check utf8_;
};

}  // namespace

NormaliserResult RecordNormaliser::run(ByteReader& escaped, ByteWriter& out) {
  int64_t commas = 0;  // 0: first field current, 1: second, 2: third, 3: fourth, 4+: more
  int64_t fieldLength = 0;
  format::LineBreaks breaks;  // in a break: the record before has been closed
  NormaliserResult result;
  result.lineNumber = 1;
  FieldCheck check(result);

  for (ByteSpan v = escaped.view(); !v.empty(); v = escaped.view()) {
    if (out.failed()) return result;  // the caller reports the write
    const uint8_t* p = v.data;
    const uint8_t* const end = p + v.size;
    while (p < end) {
      // Field text up to the next separator or line end, copied whole.
      size_t run = kFieldEnds.find(p, static_cast<size_t>(end - p));
      if (run > 0) {
        check.text(commas, p, run);
        fieldLength += static_cast<int64_t>(run);
        breaks.text();
        out.write(p, run);
        p += run;
        if (p == end) break;
      }

      const uint8_t c = *p++;
      if (c == ',') {
        if (commas <= 1 && fieldLength == 0) {
          result.errorCode = kSeparatorError;
          return result;
        }
        if (commas == 2 || (commas == 3 && fieldLength == 0)) writeFill(out, fieldLength);
        check.fieldEnd(commas);
        out.put(',');
        ++commas;
        fieldLength = 0;
        continue;
      }

      // A line end. The byte that starts a break closes the record; the rest of the break
      // (the LF of CR LF, blank lines) is copied untested.
      if (breaks.lineEnd()) {
        check.fieldEnd(commas);
        if (int error = completeRecord(out, commas, fieldLength)) {
          result.errorCode = kFirstLineEndError + error - 1;
          return result;
        }
        ++result.lineNumber;
        ++result.recordCount;
        commas = 0;
        fieldLength = 0;
      }
      out.put(c);
    }
    escaped.skip(static_cast<int64_t>(v.size));
  }

  // The end of the input.
  if (commas == 0 && fieldLength == 0) return result;  // empty, or ended by a line end
  check.fieldEnd(commas);
  if (int error = completeRecord(out, commas, fieldLength)) {
    result.errorCode = kFirstEndOfInputError + error - 1;
    return result;
  }
  out.write("\r\n");
  ++result.recordCount;
  return result;
}

}  // namespace kit
