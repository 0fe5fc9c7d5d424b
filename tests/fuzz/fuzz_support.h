// What the fuzz targets share: cutting one input into parts, and checks that stop the run
// with a message when an invariant does not hold.
#pragma once

#include <iconv.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace kit {
namespace fuzz {

// The input cut into `count` parts at the separator "\n#--\n" (the last part takes the rest;
// missing parts are empty), so that a seed can hold a table, a category file and so on.
inline std::vector<std::string> parts(const uint8_t* data, size_t size, size_t count) {
  static const std::string kSeparator = "\n#--\n";
  std::string in(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> out;
  size_t from = 0;
  while (out.size() + 1 < count) {
    size_t at = in.find(kSeparator, from);
    if (at == std::string::npos) break;
    out.push_back(in.substr(from, at - from));
    from = at + kSeparator.size();
  }
  out.push_back(in.substr(from));
  out.resize(count);
  return out;
}

// The length of the well-formed UTF-8 character at s[i], or 0 when none begins there.
inline size_t utf8CharacterAt(const std::string& s, size_t i) {
  auto at = [&](size_t k) { return i + k < s.size() ? static_cast<uint8_t>(s[i + k]) : 0; };
  auto in = [](uint8_t b, uint8_t lo, uint8_t hi) { return b >= lo && b <= hi; };
  const uint8_t b = at(0);
  if (i >= s.size()) return 0;
  if (b < 0x80) return 1;
  if (in(b, 0xC2, 0xDF)) return in(at(1), 0x80, 0xBF) ? 2 : 0;
  if (in(b, 0xE0, 0xEF)) {
    const uint8_t lo = b == 0xE0 ? 0xA0 : 0x80, hi = b == 0xED ? 0x9F : 0xBF;
    return in(at(1), lo, hi) && in(at(2), 0x80, 0xBF) ? 3 : 0;
  }
  if (in(b, 0xF0, 0xF4)) {
    const uint8_t lo = b == 0xF0 ? 0x90 : 0x80, hi = b == 0xF4 ? 0x8F : 0xBF;
    return in(at(1), lo, hi) && in(at(2), 0x80, 0xBF) && in(at(3), 0x80, 0xBF) ? 4 : 0;
  }
  return 0;
}

// `s` as code page 932 in UTF-8, by the C library's converter, without its user-defined area
// (U+E000 to U+E757, from the lead bytes F0 to F9); false when it does not decode whole.
inline bool fromCp932(const std::string& s, std::string* utf8) {
  iconv_t cd = iconv_open("UTF-8", "CP932");
  if (cd == reinterpret_cast<iconv_t>(-1)) std::abort();
  std::string in = s, out(s.size() * 3 + 4, '\0');
  char *inp = in.data(), *outp = out.data();
  size_t inLeft = in.size(), outLeft = out.size();
  const bool ok = iconv(cd, &inp, &inLeft, &outp, &outLeft) != static_cast<size_t>(-1) &&
                  iconv(cd, nullptr, nullptr, &outp, &outLeft) != static_cast<size_t>(-1);
  iconv_close(cd);
  if (!ok) return false;
  out.resize(static_cast<size_t>(outp - out.data()));
  for (size_t i = 0; i + 2 < out.size(); ++i) {
    const uint8_t a = static_cast<uint8_t>(out[i]), b = static_cast<uint8_t>(out[i + 1]);
    if (a == 0xEE && b >= 0x80 && b <= 0x9D) return false;  // U+E000 to U+E77F
  }
  *utf8 = out;
  return true;
}

// The UTF-8 of a file saved as UTF-16: its mark (FF FE little-endian, FE FF big-endian), then
// an even number of bytes, every surrogate paired; false when it is not such a file. Decoded
// here by iconv, apart from the kit's own decoder.
inline bool fromUtf16(const std::string& file, std::string* utf8) {
  if (file.size() < 2 || file.size() % 2 != 0) return false;
  const bool little = file.compare(0, 2, "\xFF\xFE") == 0;
  if (!little && file.compare(0, 2, "\xFE\xFF") != 0) return false;
  iconv_t cd = iconv_open("UTF-8", little ? "UTF-16LE" : "UTF-16BE");
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::string in = file.substr(2), out(in.size() * 2 + 4, '\0');
  char* inp = in.data();
  char* outp = out.data();
  size_t inLeft = in.size(), outLeft = out.size();
  const bool ok = iconv(cd, &inp, &inLeft, &outp, &outLeft) != static_cast<size_t>(-1) &&
                  inLeft == 0;
  iconv_close(cd);
  if (!ok) return false;
  out.resize(static_cast<size_t>(outp - out.data()));
  *utf8 = out;
  return true;
}

// A table as the kit reads it: in UTF-8, without its mark, when it was saved as UTF-16; in
// UTF-8 when it was saved as Shift-JIS (it decodes whole as
// code page 932, and more bytes begin no UTF-8 character than UTF-8 characters of two bytes or
// more begin). A UTF-8 byte-order mark at the start stays as it is, and is no part of the text
// judged (a second one is).
inline std::string asRead(const std::string& file) {
  std::string fromWide;
  if (fromUtf16(file, &fromWide)) return fromWide;
  const size_t mark = file.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  const std::string table = file.substr(mark);
  size_t invalid = 0, longCharacters = 0;
  for (size_t i = 0; i < table.size();) {
    const size_t n = utf8CharacterAt(table, i);
    invalid += n == 0;
    longCharacters += n >= 2;
    i += n == 0 ? 1 : n;
  }
  std::string utf8;
  return file.substr(0, mark) + (invalid > longCharacters && fromCp932(table, &utf8) ? utf8 : table);
}

// The category name of a category file: its first line (the bytes before its first CR or LF),
// after a UTF-8 byte-order mark, in UTF-8 when it is not UTF-8 but decodes as code page 932;
// and its length.
inline std::string categoryName(const std::string& saved) {
  std::string fromWide;
  const std::string& categoryFile = fromUtf16(saved, &fromWide) ? fromWide : saved;
  const size_t from = categoryFile.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  const size_t end = categoryFile.find_first_of("\r\n", from);
  const std::string line =
      categoryFile.substr(from, end == std::string::npos ? std::string::npos : end - from);
  bool utf8 = true;
  for (size_t i = 0, n; i < line.size() && utf8; i += n) utf8 = (n = utf8CharacterAt(line, i)) > 0;
  std::string converted;
  return !utf8 && fromCp932(line, &converted) ? converted : line;
}
inline size_t categoryLength(const std::string& categoryFile) {
  return categoryName(categoryFile).size();
}

// Aborts with a message when the invariant does not hold; libFuzzer then keeps the input.
#define FUZZ_CHECK(condition)                                                                \
  do {                                                                                       \
    if (!(condition)) {                                                                      \
      std::fprintf(stderr, "%s:%d: invariant failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                          \
    }                                                                                        \
  } while (0)

}  // namespace fuzz
}  // namespace kit
