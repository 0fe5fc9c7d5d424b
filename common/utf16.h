// Text saved as UTF-16 (Notepad's "UTF-16 LE" and "UTF-16 BE", a spreadsheet's "Unicode text"):
// a byte-order mark, FF FE for little-endian units or FE FF for big-endian ones, then two-byte
// units, a character outside the Basic Multilingual Plane as a high surrogate (D800 to DBFF)
// followed by a low one (DC00 to DFFF). The kit reads such a file in UTF-8, without the mark,
// when it decodes whole: an even number of bytes after the mark and no surrogate alone.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/byte_io.h"

namespace kit {

enum class Utf16Order { kNone, kLittleEndian, kBigEndian };

// Decodes units fed a byte at a time.
class Utf16Decoder {
 public:
  explicit Utf16Decoder(bool bigEndian) : bigEndian_(bigEndian) {}
  enum Result { kMore, kCharacter, kBroken };
  // Takes one byte; with kCharacter, *character is the code point that it completes.
  Result take(uint8_t b, uint32_t* character);
  // Nothing is left half read.
  bool whole() const { return byte_ < 0 && high_ == 0; }

 private:
  bool bigEndian_;
  int byte_ = -1;      // the first byte of a unit whose second has not come
  uint32_t high_ = 0;  // a high surrogate whose low one has not come
};

// Whether the text from `in`'s position to its end was saved as UTF-16, and in which order:
// its mark, then units that decode whole. Reads to the end, or to the first unit that does not
// decode; the caller seeks back and checks in.failed().
Utf16Order savedAsUtf16(ByteReader& in);

// A source over the UTF-8 conversion of a UTF-16 file, read through `raw` (which must outlive
// it) from its first byte, past the mark. Positions are those of the converted bytes; a seek
// back starts the conversion again from the mark. Units that do not decode (the file changed
// since it was judged) are a read error, as a read error of `raw` is.
class Utf16Source : public ConvertedSource {
 public:
  Utf16Source(ByteReader& raw, Utf16Order order)
      : raw_(raw), bigEndian_(order == Utf16Order::kBigEndian), decoder_(bigEndian_) {}
  long long read(uint8_t* buf, size_t n) override;

 private:
  bool restart() override;
  ByteReader& raw_;
  const bool bigEndian_;
  Utf16Decoder decoder_;
  uint8_t held_[4] = {};  // converted bytes that did not fit the last read
  size_t heldCount_ = 0, heldFrom_ = 0;
};

}  // namespace kit
