// Some lines (or records) of a table that a note names: the first few, and how many in all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kit {

struct LineList {
  static constexpr size_t kShown = 5;
  std::vector<int64_t> first;  // at most kShown, in order
  int64_t count = 0;
  // Adds a line (or record), unless it is the last one added.
  void add(int64_t line) {
    if (count > 0 && line == last_) return;
    last_ = line;
    ++count;
    if (first.size() < kShown) first.push_back(line);
  }
  bool empty() const { return count == 0; }
  // Whether `line` is the last one added.
  bool holds(int64_t line) const { return count > 0 && last_ == line; }
  // Adds the lines of `later`, which all come after the ones here.
  void append(const LineList& later) {
    for (int64_t line : later.first) add(line);
    if (later.count > static_cast<int64_t>(later.first.size())) {
      count += later.count - static_cast<int64_t>(later.first.size());
      last_ = later.last_;
    }
  }
  // Takes `line` out when it is the first one (a row that is left out).
  void dropFirst(int64_t line) {
    if (first.empty() || first.front() != line) return;
    first.erase(first.begin());
    --count;
  }

 private:
  int64_t last_ = 0;
};

}  // namespace kit
