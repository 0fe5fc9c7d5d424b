/*
 * Scans each block for field ends, carrying the comma count from block to block, so a field or CR
 * LF split between blocks comes out whole.
 */
#include "csvmask/table_splitter.h"

#include <cstdint>

#include "common/kit_format.h"

namespace kit {

void splitTables(ByteReader& in, ByteWriter& digits, ByteWriter& letters) {
  int64_t commas = 0;
  for (ByteSpan v = in.view(); !v.empty() && !digits.failed() && !letters.failed(); v = in.view()) {
    const uint8_t* p = v.data;
    const uint8_t* const end = p + v.size;
    while (p < end) {
      size_t run = format::kFieldEnds.find(p, static_cast<size_t>(end - p));
      if (commas == 2) digits.write(p, run);
      if (commas == 3) letters.write(p, run);
      p += run;
      if (p == end) break;
      const uint8_t c = *p++;
      if (c == ',') {
        // Waiting for the third comma keeps blank lines, which have none, out of the digit table.
        if (++commas == 3) digits.write("\r\n");
      } else {  // CR or LF
        commas = 0;
        letters.put(c);
      }
    }
    in.skip(static_cast<int64_t>(v.size));
  }
}

}  // namespace kit
