#include "csvmask/placeholder_writer.h"

#include <algorithm>
#include <cstring>

#include "common/byte_runs.h"
#include "common/kit_format.h"

namespace kit {

namespace {

using format::CodeKind;

const ByteSet kFieldEnds = {',', '\r', '\n'};

// Each byte as the masked CSV shows it: "A" for a space and for every byte from 0x80 up.
struct MaskingTable {
  uint8_t map[256];
  MaskingTable() {
    for (int b = 0; b < 256; ++b) map[b] = b == ' ' || b >= 0x80 ? 'A' : static_cast<uint8_t>(b);
  }
};
const MaskingTable kMasking;

// Masks a run of field text into `out`. With the compiler's vector types (SSE2 on x86-64)
// sixteen bytes are masked at a time by the same rule as the table's; the table does the rest.
void mask(uint8_t* out, const uint8_t* in, size_t n) {
  size_t i = 0;
#if defined(__GNUC__)
  typedef uint8_t Bytes __attribute__((vector_size(16)));
  for (; i + 16 <= n; i += 16) {
    Bytes x;
    std::memcpy(&x, in + i, 16);
    const Bytes toA = (Bytes)((x >= 0x80) | (x == ' '));
    const Bytes y = (x & ~toA) | (toA & 'A');
    std::memcpy(out + i, &y, 16);
  }
#endif
  for (; i < n; ++i) out[i] = kMasking.map[in[i]];
}

}  // namespace

void PlaceholderWriter::run(ByteReader& in, ByteWriter& out) {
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
      size_t run = kFieldEnds.find(p, static_cast<size_t>(end - p));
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
