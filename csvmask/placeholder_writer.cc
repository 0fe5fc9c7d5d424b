#include "csvmask/placeholder_writer.h"

#include <algorithm>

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

// Masks a run of field text into `out`: sixteen bytes at a time where there is vector code,
// by the same rule as the table's; the table does the rest.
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

}  // namespace

void writePlaceholders(ByteReader& in, ByteWriter& out) {
  int64_t commas = 0;
  int32_t recordNumber = 1;
  format::LineBreaks breaks;
  uint8_t code[format::kCodeLength];
  int codeLeft = 0;  // characters of `code` still to be written over the field's first bytes

  for (ByteSpan v = in.view(); !v.empty() && !out.failed(); v = in.view()) {
    const uint8_t* p = v.data;
    const uint8_t* const end = p + v.size;
    while (p < end) {
      if (codeLeft > 0) {  // the code takes the place of six bytes, whatever they are
        size_t n = std::min(static_cast<size_t>(codeLeft), static_cast<size_t>(end - p));
        out.write(code + format::kCodeLength - codeLeft, n);
        codeLeft -= static_cast<int>(n);
        p += n;
        continue;
      }
      size_t run = format::kFieldEnds.find(p, static_cast<size_t>(end - p));
      if (run > 0) {
        out.writeTransformed(p, run, mask);
        breaks.text();
        p += run;
        if (p == end) break;
      }
      const uint8_t c = *p++;
      out.put(c);
      if (c == ',') {
        ++commas;
        if (commas == 2) {
          format::writePlaceholderCode(recordNumber, CodeKind::kDigits, code);
          codeLeft = format::kCodeLength;
        } else if (commas == 3) {
          format::digitCodeToLetterCode(code);  // the same record number
          codeLeft = format::kCodeLength;
        }
        breaks.text();
      } else {  // CR or LF
        commas = 0;
        if (breaks.lineEnd()) ++recordNumber;
      }
    }
    in.skip(static_cast<int64_t>(v.size));
  }
  // A code begun just before the end is written whole, so that the output keeps the
  // input's length.
  if (codeLeft > 0 && codeLeft < format::kCodeLength)
    out.write(code + format::kCodeLength - codeLeft, static_cast<size_t>(codeLeft));
}

}  // namespace kit
