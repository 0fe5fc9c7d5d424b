#include "csvmask/record_normaliser.h"

namespace kit {

namespace {

constexpr int64_t kMinField = 6;

void writeFill(ByteWriter& out, int64_t fieldLength) {
  for (int64_t i = fieldLength; i < kMinField; ++i) out.put(' ');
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
  void byte(int64_t commas, int c) {
    if (commas <= 1) {
      if (result_.firstMaskedKeyLine == 0 && (c == ' ' || c >= 0x80))
        result_.firstMaskedKeyLine = result_.lineNumber;
    } else if (commas <= 3 && result_.firstNonUtf8Line == 0) {
      utf8_.feed(static_cast<uint8_t>(c));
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
  bool afterLineEnd = false;
  NormaliserResult result;
  result.lineNumber = 1;
  FieldCheck check(result);

  for (;;) {
    int c = escaped.get();
    if (c == ByteReader::kEnd) {
      if (commas == 0 && fieldLength == 0) return result;  // empty, or ended by a line end
      check.fieldEnd(commas);
      if (int error = completeRecord(out, commas, fieldLength)) {
        result.errorCode = kFirstEndOfInputError + error - 1;
        return result;
      }
      out.put('\r');
      out.put('\n');
      ++result.recordCount;
      return result;
    }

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

    if (c == '\r' || c == '\n') {
      // After the byte that closed a record the rest of the run is copied untested.
      if (!afterLineEnd) {
        check.fieldEnd(commas);
        if (int error = completeRecord(out, commas, fieldLength)) {
          result.errorCode = kFirstLineEndError + error - 1;
          return result;
        }
        ++result.lineNumber;
        ++result.recordCount;
        afterLineEnd = true;
        commas = 0;
        fieldLength = 0;
      }
      out.put(static_cast<uint8_t>(c));
      continue;
    }

    check.byte(commas, c);
    ++fieldLength;
    afterLineEnd = false;
    out.put(static_cast<uint8_t>(c));
  }
}

}  // namespace kit
