#include "backfill/table_lookup.h"

#include <cstdlib>

#include "common/byte_runs.h"
#include "common/byte_vector.h"
#include "common/kit_format.h"

namespace kit {

namespace {

// From the first byte of line `count` (or within its text), moves to the first byte of line
// `lineIndex`; false when the table ends first.
inline bool skipLines(ByteReader& table, int64_t count, int64_t lineIndex) {
  // Reading goes on inside line `count`, outside any run of line ends, as a search from the
  // first byte is there. The bytes are taken where the reader holds them, a block at a time.
  bool inRun = false;  // within the run of line ends after a line
  while (count < lineIndex) {
    const ByteSpan v = table.view();
    if (v.empty()) return false;
    size_t i = 0;
    if (!inRun) {
      i = format::kLineEnds.find(v.data, v.size);  // the rest of the line
      inRun = i < v.size;
    }
    while (i < v.size && format::isLineEnd(v.data[i])) ++i;  // the run, mostly CR LF
    table.skip(static_cast<int64_t>(i));
    if (i < v.size && inRun) {  // the next line begins here
      inRun = false;
      ++count;
    }
  }
  return true;
}

// Calls `add(position)` for the first byte of each line after the first: each byte that is
// neither CR nor LF and follows one. Stops, false, when add does.
template <typename Add>
bool eachLineStart(const uint8_t* data, size_t size, Add add) {
  size_t i = 0;
  bool afterLineEnd = false;
#if KIT_VECTOR
  // Sixteen bytes at a time: the line ends' bits, and those that end a run.
  uint32_t carry = 0;  // 1 when the byte before the block is a line end
  for (; i + vec::kLanes <= size; i += vec::kLanes) {
    const vec::Bytes b = vec::load(data + i);
    const uint32_t ends = vec::laneBits(vec::asBytes((b == '\r') | (b == '\n')));
    for (uint32_t begins = ~ends & (ends << 1 | carry) & 0xFFFF; begins; begins &= begins - 1) {
      if (!add(i + static_cast<size_t>(__builtin_ctz(begins)))) return false;
    }
    carry = ends >> 15;
  }
  afterLineEnd = carry != 0;
#endif
  for (; i < size; ++i) {
    const bool lineEnd = format::isLineEnd(data[i]);
    if (afterLineEnd && !lineEnd && !add(i)) return false;
    afterLineEnd = lineEnd;
  }
  return true;
}

}  // namespace

TableLookup::~TableLookup() { std::free(lineStarts_); }

bool TableLookup::mapAndIndex() {
  std::unique_ptr<MappedBytes> map = table_.map();
  if (!map || map->size() == 0 || map->size() >= (uint64_t{1} << 32)) return false;
  const uint8_t* data = map->data();
  const size_t size = map->size();
  // Line 0 at byte 0; each later line at the first byte after a run of line ends.
  size_t capacity = size / 64 + 16, count = 1;
  auto* starts = static_cast<uint32_t*>(std::malloc(capacity * sizeof(uint32_t)));
  if (!starts) return false;
  starts[0] = 0;
  const bool whole = eachLineStart(data, size, [&](size_t at) {
    if (count == capacity) {
      capacity *= 2;
      auto* grown = static_cast<uint32_t*>(std::realloc(starts, capacity * sizeof(uint32_t)));
      if (!grown) return false;
      starts = grown;
    }
    starts[count++] = static_cast<uint32_t>(at);
    return true;
  });
  if (!whole) {
    std::free(starts);
    return false;
  }
  map_ = std::move(map);
  if (map_->faulted()) {  // read as zeros: no line is found, and failed() says why
    std::free(starts);
    return true;
  }
  mapData_ = data;
  mapSize_ = size;
  lineStarts_ = starts;
  mappedLines_ = count;
  return true;
}

void TableLookup::prefetchEntry(int64_t lineIndex) const {
  if (!map_ || lineIndex < 0 || static_cast<size_t>(lineIndex) >= mappedLines_) return;
  vec::prefetch(lineStarts_ + lineIndex);
}

void TableLookup::prefetch(int64_t lineIndex) const {
  if (!map_ || lineIndex < 0 || static_cast<size_t>(lineIndex) >= mappedLines_) return;
  // The line's first two cache lines: most lines are shorter, but few start at the top of one.
  const uint8_t* line = mapData_ + lineStarts_[lineIndex];
  vec::prefetch(line);
  vec::prefetch(line + 64 < mapData_ + mapSize_ ? line + 64 : line);
}

bool TableLookup::buildIndex() {
  indexed_ = true;
  if (!table_.seek(0)) return false;
  starts_.push_back(0);
  int64_t count = 0;
  while (skipLines(table_, count, count + 1)) {
    ++count;
    if (count % spacing_ == 0) starts_.push_back(table_.position());
  }
  lineCount_ = count + 1;
  return !table_.failed();
}

bool TableLookup::find(int64_t lineIndex) {
  if (!map_ && !indexed_) {
    const bool back = lineIndex < lastIndex_;
    if (!mapTried_ && (back || lineIndex - lastIndex_ > mapAfterSkipping_)) {
      mapTried_ = true;
      mapAndIndex();
    }
    if (!map_ && back && !buildIndex()) return false;
  }
  if (map_) {
    if (static_cast<size_t>(lineIndex) >= mappedLines_) return false;
    found_ = lineStarts_[lineIndex];
    return true;
  }
  if (indexed_ && lineIndex >= lineCount_) return false;

  int64_t count = 0;
  int64_t start = 0;
  if (indexed_) {
    count = lineIndex / spacing_ * spacing_;
    start = starts_[static_cast<size_t>(lineIndex / spacing_)];
  }
  if (lineIndex >= lastIndex_ && lastIndex_ >= count) {
    // The copy after the last find has read at most the text of that line, so the table is
    // still inside it: reading goes on from there.
    count = lastIndex_;
    start =
        lineIndex > lastIndex_ && table_.position() > lastStart_ ? table_.position() : lastStart_;
  }
  if (table_.position() != start && !table_.seek(start)) return false;
  if (!skipLines(table_, count, lineIndex)) {
    table_.seek(lastStart_);  // back inside the last line found, for the next search
    return false;
  }
  lastIndex_ = lineIndex;
  lastStart_ = table_.position();
  return true;
}

}  // namespace kit
