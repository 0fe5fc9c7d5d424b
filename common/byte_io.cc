#include "common/byte_io.h"

#include <algorithm>
#include <cstring>

namespace kit {

namespace {
constexpr size_t kReadBlock = 64 * 1024;
}

ByteReader::ByteReader(std::unique_ptr<ByteSource> source)
    : source_(std::move(source)), buf_(new uint8_t[kReadBlock]) {}

int ByteReader::refill() {
  if (!source_ || failed_) return kEnd;
  base_ += static_cast<int64_t>(len_);
  pos_ = len_ = 0;
  long long n = source_->read(buf_.get(), kReadBlock);
  if (n < 0) {
    failed_ = true;
    return kEnd;
  }
  if (n == 0) return kEnd;
  len_ = static_cast<size_t>(n);
  return buf_[pos_++];
}

bool ByteReader::seek(int64_t pos) {
  if (!source_ || failed_ || pos < 0) return false;
  if (pos >= base_ && pos <= base_ + static_cast<int64_t>(len_)) {
    pos_ = static_cast<size_t>(pos - base_);
    return true;
  }
  base_ = pos;
  pos_ = len_ = 0;
  if (!source_->seek(pos)) {
    failed_ = true;
    return false;
  }
  return true;
}

int64_t ByteReader::size() { return source_ ? source_->size() : -1; }

void ByteReader::close() {
  source_.reset();
  buf_.reset();
  pos_ = len_ = 0;
}

ByteWriter::ByteWriter() : buf_(new uint8_t[kBlock]) {}

ByteWriter::ByteWriter(std::unique_ptr<ByteSink> sink)
    : sink_(std::move(sink)), buf_(new uint8_t[kBlock]) {}

ByteWriter::~ByteWriter() { close(); }

void ByteWriter::write(const std::string& bytes) {
  for (unsigned char c : bytes) put(c);
}

void ByteWriter::flushBlock() {
  if (!sink_) {
    failed_ = failed_ || len_ > 0;
  } else if (!failed_ && len_ > 0 && !sink_->write(buf_.get(), len_)) {
    failed_ = true;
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
  if (!sink_->close()) failed_ = true;
  sink_.reset();
  return !failed_;
}

long long MemorySource::read(uint8_t* buf, size_t n) {
  if (failAt_ >= 0 && pos_ >= failAt_) return -1;
  int64_t left = static_cast<int64_t>(bytes_.size()) - pos_;
  if (left <= 0) return 0;
  size_t count = std::min<size_t>(n, static_cast<size_t>(left));
  if (failAt_ >= 0) count = std::min<size_t>(count, static_cast<size_t>(failAt_ - pos_));
  std::memcpy(buf, bytes_.data() + pos_, count);
  pos_ += static_cast<int64_t>(count);
  return static_cast<long long>(count);
}

bool MemorySource::seek(int64_t pos) {
  pos_ = pos;
  return true;
}

bool MemorySink::write(const uint8_t* buf, size_t n) {
  if (failAfter_ >= 0 && out_->size() + n > static_cast<size_t>(failAfter_)) return false;
  out_->append(reinterpret_cast<const char*>(buf), n);
  return true;
}

}  // namespace kit
