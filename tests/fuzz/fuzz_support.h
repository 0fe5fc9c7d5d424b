// What the fuzz targets share: cutting one input into parts, and checks that stop the run
// with a message when an invariant does not hold.
#pragma once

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

// The category name of a category file: its first line (the bytes before its first CR or LF),
// after a UTF-8 byte-order mark; and its length.
inline std::string categoryName(const std::string& categoryFile) {
  const size_t from = categoryFile.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  const size_t end = categoryFile.find_first_of("\r\n", from);
  return categoryFile.substr(from, end == std::string::npos ? std::string::npos : end - from);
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
