#include "csvmask/table_splitter.h"

#include <cstdint>

namespace kit {

void TableSplitter::run(ByteReader& in, ByteWriter& digits, ByteWriter& letters) {
  int64_t commas = 0;
  for (int c = in.get(); c != ByteReader::kEnd; c = in.get()) {
    if (c == ',') {
      if (++commas == 3) {
        digits.put('\r');
        digits.put('\n');
      }
    } else if (c == '\r' || c == '\n') {
      commas = 0;
      letters.put(static_cast<uint8_t>(c));
    } else if (commas == 2) {
      digits.put(static_cast<uint8_t>(c));
    } else if (commas == 3) {
      letters.put(static_cast<uint8_t>(c));
    }
  }
}

}  // namespace kit
