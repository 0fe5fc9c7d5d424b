#include "csvmask/placeholder_writer.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/byte_runs.h"
#include "common/byte_vector.h"
#include "common/kit_format.h"

namespace kit {

namespace {

using format::CodeKind;

// Each byte as the masked CSV shows it.
struct MaskingTable {
  uint8_t map[256];
  MaskingTable() {
    for (int b = 0; b < 256; ++b)
      map[b] = format::becomesFiller(static_cast<uint8_t>(b)) ? format::kFiller
                                                              : static_cast<uint8_t>(b);
  }
};
const MaskingTable kMasking;

// Masks a run of text of the first, second or a fifth or later field into `out`: sixteen bytes
// at a time where there is vector code, by the same rule as the table's; the table does the
// rest.
void mask(uint8_t* out, const uint8_t* in, size_t n) {
  size_t i = 0;
#if KIT_VECTOR
  const vec::Bytes filler = vec::splat(format::kFiller);
  for (; i + vec::kLanes <= n; i += vec::kLanes) {
    const vec::Bytes x = vec::load(in + i);
    const vec::Bytes toFiller = vec::asBytes(format::becomesFiller(x));
    vec::store(out + i, (x & ~toFiller) | (toFiller & filler));
  }
#endif
  for (; i < n; ++i) out[i] = kMasking.map[in[i]];
}

// Masks the bytes of a third or fourth field from position `from` on, with the letters of its
// fingerprint in place of the fillers (letters: fingerprintLetters).
void maskWithLetters(uint8_t* out, const uint8_t* in, size_t n, size_t from,
                     const uint8_t letters[32]) {
  size_t i = 0;
#if KIT_VECTOR
  for (; i + vec::kLanes <= n; i += vec::kLanes) {
    const vec::Bytes x = vec::load(in + i);
    const vec::Bytes toLetter = vec::asBytes(format::becomesFiller(x));
    const vec::Bytes letter = vec::load(letters + (from + i) % 16);
    vec::store(out + i, (x & ~toLetter) | (toLetter & letter));
  }
  if (i < n) {  // the last few through a block of their own
    uint8_t rest[vec::kLanes] = {};
    std::memcpy(rest, in + i, n - i);
    const vec::Bytes x = vec::load(rest);
    const vec::Bytes toLetter = vec::asBytes(format::becomesFiller(x));
    vec::store(rest, (x & ~toLetter) | (toLetter & vec::load(letters + (from + i) % 16)));
    std::memcpy(out + i, rest, n - i);
  }
#else
  for (; i < n; ++i) out[i] = format::becomesFiller(in[i]) ? letters[(from + i) % 16] : in[i];
#endif
}

// Writes a whole third or fourth field of n bytes (`readable` bytes from `text` on may be
// read): the code over its first six bytes (over all of them, when it has fewer), then its
// bytes past the code with the letters in place of the fillers.
void writeText(ByteWriter& out, const uint8_t* text, size_t n, size_t readable,
               const uint8_t code[]) {
  const size_t codeBytes = std::min(n, static_cast<size_t>(format::kCodeLength));
  out.write(code, codeBytes);
  if (n == codeBytes) return;
  uint8_t letters[32];
  format::fingerprintLetters(format::textFingerprint(text, n, readable), letters);
  const uint8_t* const rest = text + codeBytes;
  out.writeTransformed(rest, n - codeBytes, [&](uint8_t* o, const uint8_t* in, size_t count) {
    maskWithLetters(o, in, count, codeBytes + static_cast<size_t>(in - rest), letters);
  });
}

}  // namespace

void writePlaceholdersAndTables(ByteReader& in, ByteWriter& out, ByteWriter& digits,
                                ByteWriter& letters) {
  int64_t commas = 0;
  int32_t recordNumber = 1;
  format::LineBreaks breaks;
  uint8_t code[format::kCodeLength];
  // The digit code of record `codeNumber`, moved on by one like an odometer for the next record
  // (the usual step) rather than written anew.
  uint8_t digitCode[format::kCodeLength];
  int32_t codeNumber = -1;
  bool inText = false;  // within the third or fourth field, which is written whole at its end
  std::vector<uint8_t> pending;  // its bytes so far, when it runs on past the reader's block

  // A text field whole: masked into the masked CSV, as it stands into its table.
  auto writeField = [&](const uint8_t* text, size_t n, size_t readable) {
    writeText(out, text, n, readable, code);
    if (n > 0) (commas == 2 ? digits : letters).write(text, n);  // an empty one has no bytes
  };
  for (ByteSpan v = in.view(); !v.empty() && !out.failed() && !digits.failed() && !letters.failed();
       v = in.view()) {
    const uint8_t* p = v.data;
    const uint8_t* const end = p + v.size;
    while (p < end) {
      const size_t run = format::kFieldEnds.find(p, static_cast<size_t>(end - p));
      if (inText) {
        if (run == static_cast<size_t>(end - p)) {  // the field goes on in the next block
          pending.insert(pending.end(), p, end);
          p = end;
          break;
        }
        if (pending.empty()) {
          writeField(p, run, static_cast<size_t>(end - p));
        } else {
          pending.insert(pending.end(), p, p + run);
          writeField(pending.data(), pending.size(), pending.size());
          pending.clear();
        }
        inText = false;
      } else if (run > 0) {
        out.writeTransformed(p, run, mask);
      }
      if (run > 0) breaks.text();
      p += run;
      if (p == end) break;
      const uint8_t c = *p++;
      out.put(c);
      if (c == ',') {
        ++commas;
        if (commas == 2) {
          if (recordNumber == codeNumber + 1 && codeNumber > 0) {
            for (int i = format::kCodeLength - 1; i >= 0 && ++digitCode[i] > '9'; --i) {
              digitCode[i] = '0';
            }
          } else {
            format::writePlaceholderCode(recordNumber, CodeKind::kDigits, digitCode);
          }
          codeNumber = recordNumber;
          std::memcpy(code, digitCode, sizeof code);
          inText = true;
        } else if (commas == 3) {
          format::digitCodeToLetterCode(code);  // the same record number
          inText = true;
          digits.write("\r\n");
        }
        breaks.text();
      } else {  // CR or LF
        commas = 0;
        letters.put(c);
        if (breaks.lineEnd()) ++recordNumber;
      }
    }
    in.skip(static_cast<int64_t>(v.size));
  }
  // A field that the input ends.
  if (inText && !out.failed()) writeField(pending.data(), pending.size(), pending.size());
}

}  // namespace kit
