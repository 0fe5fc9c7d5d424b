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

// The category length of a category file: the bytes before its first CR or LF.
inline size_t categoryLength(const std::string& categoryFile) {
  size_t length = categoryFile.find_first_of("\r\n");
  return length == std::string::npos ? categoryFile.size() : length;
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
