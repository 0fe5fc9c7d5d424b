/*
 * Moves bytes between callers and a source or sink through one fixed block on each side. On the
 * reading side, the block covers source positions base_ to base_ + len_, and the source itself
 * stands at the end of that range, so refills, seeks and skips must keep these fields in step. On
 * the writing side, bytes gather until the block is full or flushed. Failure is sticky in both
 * classes: later refills and seeks are refused, and later blocks are dropped.
 */
#include "common/byte_io.h"

#include <algorithm>

#include "common/file_system.h"

namespace kit {

namespace {
constexpr size_t kReadBlock = ByteReader::kBlock;
// The first read after a seek away from the block: a lookup that jumps about reads a few
// lines, not a whole block. Each read after it doubles, up to a whole block.
constexpr size_t kReadAfterSeek = 4 * 1024;
}  // namespace

ByteReader::ByteReader(std::unique_ptr<ByteSource> source)
    : source_(std::move(source)), buf_(new uint8_t[kReadBlock]) {}

bool ByteReader::refill() {
  if (!source_ || failed_) return false;
  // Callers have used up the block by now, so adding len_ to base_ while pos_ returns to 0 leaves
  // position() unchanged.
  base_ += static_cast<int64_t>(len_);
  pos_ = len_ = 0;
  long long n = source_->read(buf_.get(), readSize_);
  readSize_ = std::min(2 * readSize_, kReadBlock);
  if (n < 0) {
    failed_ = true;
    return false;
  }
  len_ = static_cast<size_t>(n);
  if (tap_) tapHeld(0);
  return n > 0;
}

void ByteReader::tapHeld(size_t from) {
  const int64_t start = base_ + static_cast<int64_t>(from),
                end = base_ + static_cast<int64_t>(len_);
  // A gap before the new bytes stops the tap; bytes read again after a seek back are not shown
  // twice. With base_ 0, len_ 300 and tapped_ 100, it gets the 200 bytes from offset 100.
  if (start > tapped_ || end <= tapped_) return;
  tap_->take(buf_.get() + (tapped_ - base_), static_cast<size_t>(end - tapped_));
  tapped_ = end;
}

ByteSpan ByteReader::view(size_t atLeast) {
  ByteSpan v = view();
  if (v.size >= atLeast || !source_ || failed_ || v.empty()) return v;
  const size_t held = len_ - pos_;
  std::memmove(buf_.get(), buf_.get() + pos_, held);
  base_ += static_cast<int64_t>(pos_);
  pos_ = 0;
  len_ = held;
  // With pos_ 65000 in a full block and atLeast 1000, the 536 bytes held move to the front and the
  // first read asks for 65000. The loop is there because a source may return fewer bytes than
  // asked.
  const size_t want = std::min(atLeast, kReadBlock);
  while (len_ < want) {
    long long got = source_->read(buf_.get() + len_, kReadBlock - len_);
    if (got < 0) failed_ = true;
    if (got <= 0) break;
    len_ += static_cast<size_t>(got);
    if (tap_) tapHeld(len_ - static_cast<size_t>(got));
  }
  return ByteSpan{buf_.get(), len_};
}

size_t ByteReader::peek(uint8_t* out, size_t n) {
  if (n <= kReadBlock) {
    const ByteSpan v = view(n);
    const size_t copied = std::min(n, v.size);
    std::memcpy(out, v.data, copied);
    return copied;
  }
  // More than a block: read them, then go back.
  const int64_t start = position();
  size_t got = 0;
  for (int c; got < n && (c = get()) != kEnd; ++got) out[got] = static_cast<uint8_t>(c);
  seek(start);
  return got;
}

int64_t ByteReader::skipAcross(int64_t n) {
  int64_t skipped = 0;
  while (skipped < n) {
    ByteSpan v = view();
    if (v.empty()) break;
    size_t step = static_cast<size_t>(std::min<int64_t>(n - skipped, static_cast<int64_t>(v.size)));
    pos_ += step;
    skipped += static_cast<int64_t>(step);
  }
  return skipped;
}

bool ByteReader::seek(int64_t pos) {
  if (!source_ || failed_ || pos < 0) return false;
  // The end of the block counts as inside: the source already stands there, so the next refill
  // simply reads on.
  if (pos >= base_ && pos <= base_ + static_cast<int64_t>(len_)) {
    pos_ = static_cast<size_t>(pos - base_);
    return true;
  }
  base_ = pos;
  pos_ = len_ = 0;
  readSize_ = kReadAfterSeek;
  if (!source_->seek(pos)) {
    failed_ = true;
    return false;
  }
  return true;
}

int64_t ByteReader::size() { return source_ ? source_->size() : -1; }

// Relies on read() advancing position_, which ends the loop. From 10000 to 15000 it reads 4096
// bytes, then 904. Reaching the end early still succeeds.
bool ConvertedSource::seek(int64_t pos) {
  if ((!started_ || pos < position_) && !restart()) return false;
  uint8_t scratch[4096];
  while (position_ < pos) {
    const int64_t want = pos - position_;
    const long long got =
        read(scratch, want < static_cast<int64_t>(sizeof scratch) ? static_cast<size_t>(want)
                                                                  : sizeof scratch);
    if (got < 0) return false;
    if (got == 0) break;
  }
  return true;
}

std::unique_ptr<FileIdentity> ByteSource::identity() { return nullptr; }
std::unique_ptr<MappedBytes> ByteSource::map() { return nullptr; }
std::unique_ptr<MappedBytes> ByteReader::map() { return source_ ? source_->map() : nullptr; }
std::unique_ptr<FileIdentity> ByteSink::identity() { return nullptr; }

std::unique_ptr<FileIdentity> ByteReader::identity() {
  return source_ ? source_->identity() : nullptr;
}
std::unique_ptr<FileIdentity> ByteWriter::identity() { return sink_ ? sink_->identity() : nullptr; }

void ByteReader::close() {
  source_.reset();
  buf_.reset();
  pos_ = len_ = 0;
}

ByteWriter::ByteWriter() : buf_(new uint8_t[kBlock]) {}

ByteWriter::ByteWriter(std::unique_ptr<ByteSink> sink)
    : sink_(std::move(sink)), buf_(new uint8_t[kBlock]) {}

// The result of close() is lost here, so a caller that needs it must call close() first.
ByteWriter::~ByteWriter() { close(); }

void ByteWriter::writeLong(const uint8_t* p, size_t n) {
  while (n > 0) {
    if (len_ == kBlock) flushBlock();
    size_t step = std::min(n, kBlock - len_);
    std::memcpy(buf_.get() + len_, p, step);
    len_ += step;
    p += step;
    n -= step;
  }
}

// Empties the block even on failure, so that put() has room and position() keeps counting dropped
// bytes.
void ByteWriter::flushBlock() {
  if (!sink_) {
    failed_ = failed_ || len_ > 0;
  } else if (!failed_ && len_ > 0) {
    if (tap_) tap_->take(buf_.get(), len_);
    if (!sink_->write(buf_.get(), len_)) failed_ = true;
  }
  written_ += static_cast<int64_t>(len_);
  len_ = 0;
}

bool ByteWriter::flush() {
  flushBlock();
  return !failed_;
}

bool ByteWriter::close() {
  flushBlock();
  if (!sink_) return !failed_;
  // Runs even after a failed write, so that the sink is still released.
  if (!sink_->close()) failed_ = true;
  sink_.reset();
  return !failed_;
}

}  // namespace kit
