#include "csvmask/record_normaliser.h"

#include <cstring>

#include "common/byte_runs.h"
#include "common/kit_format.h"

namespace kit {

namespace {

using format::kMinFieldBytes;

// Bytes of a first or second field that the masked CSV turns into the filler.
const ByteSet kMaskedInKeys =
    ByteSet::matching([](uint8_t b) { return format::becomesFiller(b) != 0; });

// The lead bytes of the full-width characters of a number that the first and second fields take
// as ASCII.
const ByteSet kFullWidthLeads = {0xE2, 0xEF};

// The ASCII character for the three bytes of a full-width digit (U+FF10 to U+FF19), full stop
// (U+FF0E), plus (U+FF0B) or minus (U+FF0D), or a minus sign (U+2212); 0 for anything else.
uint8_t asciiOfFullWidth(const uint8_t* s) {
  if (s[0] == 0xEF && s[1] == 0xBC) {
    if (s[2] >= 0x90 && s[2] <= 0x99) return static_cast<uint8_t>('0' + (s[2] - 0x90));
    if (s[2] == 0x8E) return '.';
    if (s[2] == 0x8B) return '+';
    if (s[2] == 0x8D) return '-';
  }
  if (s[0] == 0xE2 && s[1] == 0x88 && s[2] == 0x92) return '-';
  return 0;
}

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
  FieldCheck(NormaliserResult& result, bool textsAreUtf8)
      : result_(result), textsAreUtf8_(textsAreUtf8) {}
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
    if (!textsAreUtf8_ && !utf8_.end()) result_.nonUtf8.add(result_.lineNumber);
  }

 private:
  void feedUpTo(const uint8_t* p) {
    if (from_ && p && !textsAreUtf8_) utf8_.feed(from_, static_cast<size_t>(p - from_));
    from_ = nullptr;
  }

  NormaliserResult& result_;
  const bool textsAreUtf8_;
  Utf8Check utf8_;
  const uint8_t* from_ = nullptr;
};

// The automaton of DecimalCheck. Its states follow the whole part's significant digits as far
// as 90 and 180 tell them apart, then the fraction as far as a digit other than 0 moves an
// exact 90 or 180 beyond.
namespace decimal {

enum State : uint8_t {
  // The whole part so far, by its value after leading zeros (none yet: kZero).
  kStart,
  kSign,
  kZero,
  kOne,
  kTwoToEight,
  kNine,
  k10To17,
  k18,
  k19,
  k20To89,
  k90,
  k91To99,
  k100To179,
  k180,
  kOver180,
  // Just after the point, and within the fraction, by what the whole part was.
  kPointUnder90,
  kPoint90,
  kPointTo180,
  kPoint180,
  kPointOver180,
  kFractionUnder90,
  kFraction90,
  kFractionTo180,
  kFraction180,
  kFractionOver180,
  kNo,
  kStates
};
// Byte classes: the digits that the states tell apart, the point, a sign, anything else.
enum Class : uint8_t { k0, k1, k2To7, k8, k9, kPoint, kPlusOrMinus, kOther, kClasses };
// How far a number lies from zero.
enum Size : uint8_t { kWithin90, kWithin180, kBeyond, kNotANumber };

struct Classes {
  uint8_t of[256];
  constexpr Classes() : of() {
    for (int b = 0; b < 256; ++b) of[b] = kOther;
    of[uint8_t{'0'}] = k0;
    of[uint8_t{'1'}] = k1;
    for (int b = '2'; b <= '7'; ++b) of[b] = k2To7;
    of[uint8_t{'8'}] = k8;
    of[uint8_t{'9'}] = k9;
    of[uint8_t{'.'}] = kPoint;
    of[uint8_t{'-'}] = of[uint8_t{'+'}] = kPlusOrMinus;
  }
};

struct Machine {
  uint8_t next[kStates][kClasses];
  uint8_t size[kStates];  // a Size
  constexpr Machine() : next(), size() {
    for (int s = 0; s < kStates; ++s) {
      for (int c = 0; c < kClasses; ++c) next[s][c] = kNo;
      size[s] = kNotANumber;
    }
    next[kStart][kPlusOrMinus] = kSign;
    // The first significant digit, after a sign or leading zeros.
    for (uint8_t from : {kStart, kSign, kZero}) {
      next[from][k0] = kZero;
      next[from][k1] = kOne;
      next[from][k2To7] = next[from][k8] = kTwoToEight;
      next[from][k9] = kNine;
    }
    for (uint8_t c : {k0, k1, k2To7, k8, k9}) {
      next[kOne][c] = c == k8 ? k18 : c == k9 ? k19 : k10To17;
      next[kTwoToEight][c] = k20To89;
      next[kNine][c] = c == k0 ? k90 : k91To99;
      next[k10To17][c] = k100To179;
      next[k18][c] = c == k0 ? k180 : kOver180;
      for (uint8_t s : {k19, k20To89, k90, k91To99, k100To179, k180, kOver180})
        next[s][c] = kOver180;
      for (uint8_t s : {kPointUnder90, kFractionUnder90}) next[s][c] = kFractionUnder90;
      for (uint8_t s : {kPoint90, kFraction90}) next[s][c] = c == k0 ? kFraction90 : kFractionTo180;
      for (uint8_t s : {kPointTo180, kFractionTo180}) next[s][c] = kFractionTo180;
      for (uint8_t s : {kPoint180, kFraction180})
        next[s][c] = c == k0 ? kFraction180 : kFractionOver180;
      for (uint8_t s : {kPointOver180, kFractionOver180}) next[s][c] = kFractionOver180;
    }
    for (uint8_t s : {kZero, kOne, kTwoToEight, kNine, k10To17, k18, k19, k20To89}) {
      next[s][kPoint] = kPointUnder90;
      size[s] = kWithin90;
    }
    next[k90][kPoint] = kPoint90;
    next[k91To99][kPoint] = next[k100To179][kPoint] = kPointTo180;
    next[k180][kPoint] = kPoint180;
    next[kOver180][kPoint] = kPointOver180;
    for (uint8_t s : {k90, kFractionUnder90, kFraction90}) size[s] = kWithin90;
    for (uint8_t s : {k91To99, k100To179, k180, kFractionTo180, kFraction180}) size[s] = kWithin180;
    for (uint8_t s : {kOver180, kFractionOver180}) size[s] = kBeyond;
  }
};

// The machine by bytes rather than classes: one lookup a byte.
struct ByteMachine {
  uint8_t next[kStates][256];
  constexpr ByteMachine() : next() {
    const Classes classes;
    const Machine machine;
    for (int s = 0; s < kStates; ++s) {
      for (int b = 0; b < 256; ++b) next[s][b] = machine.next[s][classes.of[b]];
    }
  }
};

constexpr Machine kMachine{};
constexpr ByteMachine kByteMachine{};

}  // namespace decimal

// Tells whether the bytes fed, a field's text, are a decimal number (an optional "-" or "+",
// one or more digits, then optionally "." and one or more digits), and how far it lies from
// zero: within 90, within 180, or beyond, compared exactly (90.0000000000000000001 is beyond
// 90). A table lookup a byte (decimal::ByteMachine).
class DecimalCheck {
 public:
  // Keys are short: every byte is looked up, also after the text is known to be no number
  // (kNo leads to itself).
  void feed(const uint8_t* p, size_t n) {
    uint8_t state = state_;
    for (size_t i = 0; i < n; ++i) state = decimal::kByteMachine.next[state][p[i]];
    state_ = state;
  }
  bool number() const { return size() != decimal::kNotANumber; }
  // Of a number.
  decimal::Size size() const { return static_cast<decimal::Size>(decimal::kMachine.size[state_]); }

 private:
  uint8_t state_ = decimal::kStart;
};

// Tells whether the bytes fed hold a digit: an ASCII one, or a full-width one (U+FF10 to
// U+FF19, EF BC 90 to EF BC 99 in UTF-8).
class DigitCheck {
 public:
  void feed(const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n && !digit_; ++i) {
      const uint8_t b = p[i];
      digit_ =
          (b >= '0' && b <= '9') || (back2_ == 0xEF && back1_ == 0xBC && b >= 0x90 && b <= 0x99);
      back2_ = back1_;
      back1_ = b;
    }
  }
  bool digit() const { return digit_; }

 private:
  bool digit_ = false;
  uint8_t back1_ = 0, back2_ = 0;
};

// Watches the first two fields of every record (as the masked CSV will hold them: full-width
// numbers in ASCII) for what they are: decimal numbers or not, and, in the first two records,
// a header row: a first record whose first and second fields hold no digit, before a second
// whose both are decimal numbers.
class TableFindings {
 public:
  explicit TableFindings(NormaliserResult& result) : result_(result) {}
  // A run of a field's text; `field` counts from 0.
  void text(int64_t field, const uint8_t* p, size_t n) {
    if (field > 1) return;
    decimal_[field].feed(p, n);
    if (result_.lineNumber == 1) digits_.feed(p, n);
  }
  // The field ends.
  void fieldEnd(int64_t field) {
    if (field != 1) return;
    const bool numbers = decimal_[0].number() && decimal_[1].number();
    result_.anyCoordinates = result_.anyCoordinates || numbers;
    if (numbers) {
      const decimal::Size first = decimal_[0].size(), second = decimal_[1].size();
      if (first == decimal::kWithin90 && second == decimal::kWithin180) {
        result_.swapped.add(result_.lineNumber);
      } else if (first == decimal::kBeyond || second != decimal::kWithin90) {
        result_.outOfRange.add(result_.lineNumber);
      }
    }
    // A masked-key note says enough about the record already.
    if (!numbers && !result_.maskedKey.holds(result_.lineNumber))
      result_.notNumbers.add(result_.lineNumber);
    if (result_.lineNumber == 1) {
      noDigits_ = !digits_.digit();
    } else if (result_.lineNumber == 2 && noDigits_ && numbers) {
      result_.headerRow = true;
      // The row is left out: its own findings go with it.
      result_.nonUtf8.dropFirst(1);
      result_.maskedKey.dropFirst(1);
      result_.converted.dropFirst(1);
      result_.notNumbers.dropFirst(1);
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

NormaliserResult normaliseRecords(ByteReader& escaped, ByteWriter& out, bool tableIsUtf8) {
  int64_t commas = 0;  // 0: first field current, 1: second, 2: third, 3: fourth, 4+: more
  int64_t fieldLength = 0;
  format::LineBreaks breaks;  // in a break: the record before has been closed
  NormaliserResult result;
  result.lineNumber = 1;
  FieldCheck check(result, tableIsUtf8);
  TableFindings findings(result);
  bool started = false;    // a byte other than a line end has been read
  bool lastBytes = false;  // fewer than three bytes are left: no full-width character begins
  int64_t tabOn = 0;       // the last record whose first field holds a tab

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
    const uint8_t* stop = end;  // where the span is left: before a character it cuts in two
    // Text of the first or second field: full-width numbers become ASCII, and the checks see
    // the field as the masked CSV will hold it. Gives the bytes taken; fewer than n when a
    // character may go on past the span.
    auto keyText = [&](const uint8_t* q, size_t n) {
      // Most keys are plain ASCII: no byte that could begin a full-width character.
      if (kMaskedInKeys.find(q, n) == n) {
        findings.text(commas, q, n);
        return n;
      }
      size_t i = 0;
      while (i < n) {
        const size_t plain = kFullWidthLeads.find(q + i, n - i);
        check.keyText(q + i, plain);
        findings.text(commas, q + i, plain);
        i += plain;
        if (i == n) break;
        const uint8_t* s = q + i;
        if (n - i < 3 && s + (n - i) == end && !lastBytes) {
          stop = s;  // the character's bytes are read with the next span
          return i;
        }
        const uint8_t ascii = n - i >= 3 ? asciiOfFullWidth(s) : 0;
        if (ascii == 0) {
          check.keyText(s, 1);
          findings.text(commas, s, 1);
          ++i;
          continue;
        }
        copyUpTo(s);
        out.put(ascii);
        copied = s + 3;
        findings.text(commas, &ascii, 1);
        result.converted.add(result.lineNumber);
        i += 3;
      }
      return n;
    };
    while (p < end) {
      size_t run = format::kFieldEnds.find(p, static_cast<size_t>(end - p));
      if (run > 0) {  // field text
        if (commas == 0 && std::memchr(p, '\t', run)) tabOn = result.lineNumber;
        if (commas <= 1) {
          const size_t taken = keyText(p, run);
          if (taken < run) {
            fieldLength += static_cast<int64_t>(taken);
            if (taken > 0) {
              started = true;
              breaks.text();
            }
            break;
          }
        }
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
          result.lineHasTab = tabOn == result.lineNumber;
          return result;
        }
        ++result.lineNumber;
        ++result.recordCount;
        commas = 0;
        fieldLength = 0;
      }
      ++p;
    }
    copyUpTo(stop);
    if (commas == 2 || commas == 3) check.textsPause(stop);
    escaped.skip(static_cast<int64_t>(stop - v.data));
    if (stop != end) {
      // The bytes left of the span come first in the next, with what follows them.
      uint8_t next[3];
      lastBytes = escaped.peek(next, sizeof next) < sizeof next;
    }
  }

  // The end of the input.
  if (commas == 0 && fieldLength == 0) return result;  // empty, or ended by a line end
  if (commas == 2 || commas == 3) check.textsEnd(nullptr);
  findings.fieldEnd(commas);
  if (int error = completeRecord(out, commas, fieldLength)) {
    result.errorCode = kFirstEndOfInputError + error - 1;
    result.lineHasTab = tabOn == result.lineNumber;
    return result;
  }
  out.write("\r\n");
  ++result.recordCount;
  return result;
}

}  // namespace kit
