// Text saved in code page 932 (Shift-JIS as Japanese Windows writes it, the default "CSV" of a
// Japanese spreadsheet), read by the kit's own table (common/cp932_table.inc), the same on
// every platform.
//
// A character is one byte (00 to 7F as ASCII, A1 to DF as the half-width katakana U+FF61 to
// U+FF9F) or two: a lead byte (81 to 9F, E0 to EF, FA to FC) and a trail byte (40 to 7E, 80
// to FC). The table leaves undefined the single bytes 80, A0 and FD to FF, the user-defined
// lead bytes F0 to F9, and every pair that no character has; a text that holds one does not
// decode. A trail byte may be any ASCII byte from 40 on, the backslash 5C among them, so a
// Shift-JIS text must be converted before anything looks for ASCII in it.
//
// Every character lies in the Basic Multilingual Plane: its UTF-8 has one to three bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/byte_io.h"

namespace kit {

// Tells whether bytes, fed in pieces, decode whole as code page 932.
class ShiftJisCheck {
 public:
  void feed(const uint8_t* p, size_t n);
  // True when every byte fed formed a defined character, the last one not cut short.
  bool end() const { return !bad_ && lead_ == 0; }
  // True once a byte has broken the text: nothing fed after can mend it.
  bool broken() const { return bad_; }

 private:
  bool bad_ = false;
  uint8_t lead_ = 0;  // a lead byte whose trail byte has not come yet
};

// Counts, over bytes fed in pieces, what tells Shift-JIS from UTF-8: each byte that begins
// no well-formed UTF-8 character (the scan then moves on one byte, so the bytes after a lead
// whose character breaks off count one by one), and each well-formed character of two or
// more bytes.
class Utf8Census {
 public:
  void feed(const uint8_t* p, size_t n);
  // Counts what the end of the text cuts short; call once, after the last feed.
  void finish();
  int64_t invalidBytes() const { return invalid_; }
  int64_t longCharacters() const { return long_; }

 private:
  void step(uint8_t b);
  int64_t invalid_ = 0, long_ = 0;
  int needed_ = 0;                    // continuation bytes still to come for the character begun
  int taken_ = 0;                     // continuation bytes taken for it so far
  uint8_t low_ = 0x80, high_ = 0xBF;  // the range of the next continuation byte
};

// Whether the text from `in`'s position to its end was saved as Shift-JIS: it decodes whole as
// code page 932, and its bytes that begin no UTF-8 character outnumber its UTF-8 characters of
// two or more bytes (so it is not UTF-8 either, and a UTF-8 text with a few stray bytes is not
// taken for Shift-JIS). Reads to the end, or to the first byte that does not decode; the
// caller checks in.failed().
bool savedAsShiftJis(ByteReader& in);

// Appends the UTF-8 of `n` code page 932 bytes to `out`; false (with `out` as it was) when
// they do not decode whole.
bool shiftJisToUtf8(const uint8_t* p, size_t n, std::string* out);
// Writes the UTF-8 of `n` code page 932 bytes into out[0..capacity), allocating nothing;
// returns the bytes written, or SIZE_MAX when they do not decode whole or do not fit.
size_t shiftJisToUtf8(const uint8_t* p, size_t n, uint8_t* out, size_t capacity);

// A source over the UTF-8 conversion of a code page 932 file, read through `raw`, which must
// outlive it. A UTF-8 byte-order mark at the start of `raw` is passed on as it is. Positions
// are those of the converted bytes; a seek back starts the conversion again from the first
// byte. A sequence that does not decode (the file changed since it was judged) is a read
// error, as a read error of `raw` is.
class ShiftJisSource : public ConvertedSource {
 public:
  explicit ShiftJisSource(ByteReader& raw) : raw_(raw) {}
  long long read(uint8_t* buf, size_t n) override;

 private:
  bool restart() override;
  ByteReader& raw_;
  uint8_t lead_ = 0;      // a lead byte read, its trail byte not yet
  uint8_t held_[3] = {};  // converted bytes that did not fit the last read
  size_t heldCount_ = 0, heldFrom_ = 0;
};

}  // namespace kit
