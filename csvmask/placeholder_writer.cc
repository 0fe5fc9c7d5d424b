#include "csvmask/placeholder_writer.h"

namespace kit {

void formatPlaceholderCode(int32_t recordNumber, bool letters, char code[6]) {
  const char zero = letters ? 'a' : '0';
  for (int i = 5; i >= 0; --i) {
    code[i] = static_cast<char>(zero + recordNumber % 10);
    recordNumber /= 10;
  }
}

void PlaceholderWriter::run(ByteReader& in, ByteWriter& out) {
  enum Due { kNone, kDigitCode, kLetterCode };
  int64_t commas = 0;
  int32_t recordNumber = 1;
  bool afterLineEnd = false;
  Due due = kNone;

  for (int c = in.get(); c != ByteReader::kEnd; c = in.get()) {
    if (due != kNone) {
      // The code takes the place of this byte and the five after it.
      char code[6];
      formatPlaceholderCode(recordNumber, due == kLetterCode, code);
      due = kNone;
      for (int i = 0; i < 5; ++i) {
        out.put(static_cast<uint8_t>(code[i]));
        in.get();
      }
      c = static_cast<uint8_t>(code[5]);
    }

    if (c >= 0x80 || c == ' ') {
      out.put('A');
      afterLineEnd = false;
    } else if (c == ',') {
      out.put(',');
      ++commas;
      if (commas == 2) due = kDigitCode;
      if (commas == 3) due = kLetterCode;
      afterLineEnd = false;
    } else if (c == '\r' || c == '\n') {
      out.put(static_cast<uint8_t>(c));
      commas = 0;
      if (!afterLineEnd) ++recordNumber;
      afterLineEnd = true;
    } else {
      out.put(static_cast<uint8_t>(c));
      afterLineEnd = false;
    }
  }
}

}  // namespace kit
