#include "csvmask/record_normaliser.h"

#include "common/byte_runs.h"
#include "common/kit_format.h"

namespace kit {

namespace {

using format::kMinFieldBytes;

// Bytes of a first or second field that the masked CSV turns into the filler.
const ByteSet kMaskedInKeys =
    ByteSet::matching([](uint8_t b) { return format::becomesFiller(b) != 0; });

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

// Judges the fields of each record for the warnings.
// The third and fourth fields are judged as one text, from the first byte of the third to the
// end of the fourth: the comma between them is ASCII, so a character that it cuts short is
// found all the same.
class FieldCheck {
 public:
  explicit FieldCheck(NormaliserResult& result) : result_(result) {}
  // Bytes of the first or second field.
  void keyText(const uint8_t* p, size_t n) {
    if (kMaskedInKeys.find(p, n) < n) result_.maskedKey.add(result_.lineNumber);
  }
  // The record's texts begin, or go on, at p.
  void textsFrom(const uint8_t* p) { from_ = p; }
  // The texts reach the end of the span at p and go on in the next.
  void textsPause(const uint8_t* p) { feedUpTo(p); }
  // The texts end at p (null: the text before has been fed).
  void textsEnd(const uint8_t* p) {
    feedUpTo(p);
    if (!utf8_.end()) result_.nonUtf8.add(result_.lineNumber);
  }

 private:
  void feedUpTo(const uint8_t* p) {
    if (from_ && p)
      utf8_.feed(from_, static_cast<size_t>(p - from_));
    from_ = nullptr;
  }

  NormaliserResult& result_;
  Utf8Check utf8_;
  const uint8_t* from_ = nullptr;
};

// Tells whether the bytes fed are a decimal number: an optional "-" or "+", one or more
// digits, then optionally "." and one or more digits.
class DecimalCheck {
 public:
  void feed(const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n && state_ != kNo; ++i) step(p[i]);
  }
  bool number() const { return state_ == kDigits || state_ == kFraction; }

 private:
  enum State { kStart, kSign, kDigits, kPoint, kFraction, kNo };
  void step(uint8_t b) {
    const bool digit = b >= '0' && b <= '9';
    switch (state_) {
      case kStart:
        state_ = digit ? kDigits : (b == '-' || b == '+') ? kSign : kNo;
        break;
      case kSign:
        state_ = digit ? kDigits : kNo;
        break;
      case kDigits:
        state_ = digit ? kDigits : b == '.' ? kPoint : kNo;
        break;
      case kPoint:
      case kFraction:
        state_ = digit ? kFraction : kNo;
        break;
      case kNo:
        break;
    }
  }
  State state_ = kStart;
};

// Tells whether the bytes fed hold a digit: an ASCII one, or a full-width one (U+FF10 to
// U+FF19, EF BC 90 to EF BC 99 in UTF-8).
class DigitCheck {
 public:
  void feed(const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n && !digit_; ++i) {
      const uint8_t b = p[i];
      digit_ = (b >= '0' && b <= '9') || (back2_ == 0xEF && back1_ == 0xBC && b >= 0x90 && b <= 0x99);
      back2_ = back1_;
      back1_ = b;
    }
  }
  bool digit() const { return digit_; }

 private:
  bool digit_ = false;
  uint8_t back1_ = 0, back2_ = 0;
};

// Watches the first two fields of the first two records for a header row: a first record
// whose first and second fields hold no digit, before a second whose both are decimal numbers.
class TableFindings {
 public:
  explicit TableFindings(NormaliserResult& result) : result_(result) {}
  // A run of a field's text; `field` counts from 0.
  void text(int64_t field, const uint8_t* p, size_t n) {
    if (field > 1 || result_.lineNumber > 2) return;
    decimal_[field].feed(p, n);
    if (result_.lineNumber == 1) digits_.feed(p, n);
  }
  // The field ends.
  void fieldEnd(int64_t field) {
    if (field != 1 || result_.lineNumber > 2) return;
    if (result_.lineNumber == 1) {
      noDigits_ = !digits_.digit();
    } else if (noDigits_ && decimal_[0].number() && decimal_[1].number()) {
      result_.headerRow = true;
      // The row is left out: its own findings go with it.
      result_.nonUtf8.dropFirst(1);
      result_.maskedKey.dropFirst(1);
    }
    decimal_[0] = decimal_[1] = DecimalCheck();
  }

 private:
  NormaliserResult& result_;
  DecimalCheck decimal_[2];
  DigitCheck digits_;
  bool noDigits_ = false;  // the first record's first and second fields hold no digit
};

}  // namespace

NormaliserResult normaliseRecords(ByteReader& escaped, ByteWriter& out) {
  int64_t commas = 0;  // 0: first field current, 1: second, 2: third, 3: fourth, 4+: more
  int64_t fieldLength = 0;
  format::LineBreaks breaks;  // in a break: the record before has been closed
  NormaliserResult result;
  result.lineNumber = 1;
  FieldCheck check(result);
  TableFindings findings(result);
  bool started = false;  // a byte other than a line end has been read

  for (ByteSpan v = escaped.view(); !v.empty(); v = escaped.view()) {
    if (out.failed()) return result;  // the caller reports the write
    const uint8_t* p = v.data;
    const uint8_t* const end = p + v.size;
    // Every input byte is copied; only the fill and the missing fields are added. The bytes
    // from `copied` on are copied at once when something must be added, or at the span's end.
    const uint8_t* copied = p;
    if (commas == 2 || commas == 3) check.textsFrom(p);
    auto copyUpTo = [&](const uint8_t* at) {
      out.write(copied, static_cast<size_t>(at - copied));
      copied = at;
    };
    while (p < end) {
      size_t run = format::kFieldEnds.find(p, static_cast<size_t>(end - p));
      if (run > 0) {  // field text
        if (commas <= 1) check.keyText(p, run);
        findings.text(commas, p, run);
        started = true;
        fieldLength += static_cast<int64_t>(run);
        breaks.text();
        p += run;
        if (p == end) break;
      }

      if (*p == ',') {
        started = true;
        findings.fieldEnd(commas);
        if (commas <= 1 && fieldLength == 0) {
          copyUpTo(p);
          result.errorCode = kSeparatorError;
          return result;
        }
        if ((commas == 2 && fieldLength < kMinFieldBytes) || (commas == 3 && fieldLength == 0)) {
          copyUpTo(p);
          writeFill(out, fieldLength);
        }
        ++commas;
        if (commas == 2) check.textsFrom(p + 1);
        if (commas == 4) check.textsEnd(p);
        fieldLength = 0;
        ++p;
        continue;
      }

      // A line end. The byte that starts a break closes the record; the rest of the break
      // (the LF of CR LF, blank lines) is copied untested.
      if (breaks.lineEnd()) {
        if (commas == 2 || commas == 3) check.textsEnd(p);
        findings.fieldEnd(commas);
        result.beginsWithLineEnd = !started;
        if (commas != 3 || fieldLength < kMinFieldBytes) copyUpTo(p);
        if (int error = completeRecord(out, commas, fieldLength)) {
          copyUpTo(p);
          result.errorCode = kFirstLineEndError + error - 1;
          return result;
        }
        ++result.lineNumber;
        ++result.recordCount;
        commas = 0;
        fieldLength = 0;
      }
      ++p;
    }
    copyUpTo(end);
    if (commas == 2 || commas == 3) check.textsPause(end);
    escaped.skip(static_cast<int64_t>(v.size));
  }

  // The end of the input.
  if (commas == 0 && fieldLength == 0) return result;  // empty, or ended by a line end
  if (commas == 2 || commas == 3) check.textsEnd(nullptr);
  findings.fieldEnd(commas);
  if (int error = completeRecord(out, commas, fieldLength)) {
    result.errorCode = kFirstEndOfInputError + error - 1;
    return result;
  }
  out.write("\r\n");
  ++result.recordCount;
  return result;
}

}  // namespace kit
