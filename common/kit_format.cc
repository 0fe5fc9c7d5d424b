/*
 * Reads a category file's first line in whichever encoding it was saved, and writes record numbers
 * as codes. UTF-16 is tried first; the converted or raw bytes then go through one line reader,
 * which prefers UTF-8 to Shift-JIS.
 */
#include "common/kit_format.h"

#include <cstring>

#include "common/shift_jis.h"
#include "common/utf16.h"
#include "common/utf8_check.h"

namespace kit {
namespace format {

bool skipByteOrderMark(ByteReader& in) {
  uint8_t head[3];
  if (in.peek(head, 3) < 3 || std::memcmp(head, kByteOrderMark, 3) != 0) return false;
  in.skip(3);
  return true;
}

namespace {

CategoryLine readLineAsSaved(ByteReader& category) {
  CategoryLine line;
  line.marked = skipByteOrderMark(category);
  Utf8Check utf8;
  ShiftJisCheck shiftJis;
  for (int c; (c = category.peek()) != ByteReader::kEnd && !isLineEnd(c);) {
    const uint8_t b = static_cast<uint8_t>(category.get());
    utf8.feed(b);
    shiftJis.feed(&b, 1);
    if (line.asSaved.size() < kCategoryBytesKept) line.asSaved.push_back(static_cast<char>(b));
    ++line.savedBytes;
  }
  line.utf8 = utf8.end();
  if (line.utf8 || !shiftJis.end()) return line;
  // The characters kept whole: a lead byte at the cut is left out.
  const auto* bytes = reinterpret_cast<const uint8_t*>(line.asSaved.data());
  const size_t kept = line.asSaved.size();
  // The whole line passed the Shift-JIS check, so only a two-byte character split by the limit
  // fails here, and dropping its lead byte cures that. An empty line counts as UTF-8 and has
  // returned, so kept is at least 1.
  if (!shiftJisToUtf8(bytes, kept, &line.converted))
    shiftJisToUtf8(bytes, kept - 1, &line.converted);
  line.shiftJis = true;
  return line;
}

}  // namespace

CategoryLine readCategoryLine(ByteReader& category) {
  const int64_t start = category.position();
  const Utf16Order order = savedAsUtf16(category);
  if (order != Utf16Order::kNone) {
    ByteReader converted(std::make_unique<Utf16Source>(category, order));
    CategoryLine line = readLineAsSaved(converted);
    if (!converted.failed()) {
      line.utf16 = true;
      return line;
    }
  }
  // Goes back over what the UTF-16 attempt read, so that a failed conversion falls back to the raw
  // bytes.
  if (category.failed() || !category.seek(start)) return CategoryLine();
  return readLineAsSaved(category);
}

void writePlaceholderCode(int32_t number, CodeKind kind, uint8_t code[kCodeLength]) {
  const uint8_t zero = kind == CodeKind::kLetters ? 'a' : '0';
  // Fills from the right: 307 in letters gives h, a, d, then a for each leading zero, so aaadah.
  for (int i = kCodeLength - 1; i >= 0; --i) {
    code[i] = static_cast<uint8_t>(zero + number % 10);
    number /= 10;
  }
}

}  // namespace format
}  // namespace kit
