// Buffered byte streams that every stage reads and writes through.
//
// A ByteReader hands out one byte at a time from a 64 KiB block that it refills from a
// ByteSource; a ByteWriter collects bytes in a block of the same size and passes full blocks
// to a ByteSink. Neither throws: a reader remembers a read error (get() then reports the end)
// and a writer remembers the first failed write. The stage's caller checks failed() / close()
// once the stage is done, so that a fault that shows only at flush or close is never lost.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace kit {

// Where a ByteReader takes its bytes from: a file on disk, or memory in tests.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads up to n bytes at the current position: the count read, 0 at the end, -1 on error.
  virtual long long read(uint8_t* buf, size_t n) = 0;
  // Moves to an absolute position, which may lie past the end. False on failure.
  virtual bool seek(int64_t pos) = 0;
  // The length in bytes, or -1 when it cannot be told.
  virtual int64_t size() = 0;
};

// Where a ByteWriter puts its bytes.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Writes all n bytes, or returns false.
  virtual bool write(const uint8_t* buf, size_t n) = 0;
  // Makes every byte written durable and releases the file. False if that failed.
  virtual bool close() = 0;
};

class ByteReader {
 public:
  static constexpr int kEnd = -1;

  ByteReader() = default;  // not open: every get() is the end
  explicit ByteReader(std::unique_ptr<ByteSource> source);
  ByteReader(ByteReader&&) = default;
  ByteReader& operator=(ByteReader&&) = default;

  bool isOpen() const { return source_ != nullptr; }

  // The next byte (0 to 255), or kEnd at the end of the source or after a read error.
  int get() {
    if (pos_ < len_) return buf_[pos_++];
    return refill();
  }

  // The position of the byte that the next get() returns.
  int64_t position() const { return base_ + static_cast<int64_t>(pos_); }
  // Positions the reader at an absolute offset (past the end is allowed: get() then gives
  // kEnd). A seek within the current block costs no system call.
  bool seek(int64_t pos);
  // The length of the source, or -1.
  int64_t size();
  // True once a read or seek has failed; the end reported since then is not the real end.
  bool failed() const { return failed_; }
  void close();

 private:
  int refill();

  std::unique_ptr<ByteSource> source_;
  std::unique_ptr<uint8_t[]> buf_;
  size_t pos_ = 0;    // next byte in buf_
  size_t len_ = 0;    // bytes held in buf_
  int64_t base_ = 0;  // position of buf_[0] in the source
  bool failed_ = false;
};

class ByteWriter {
 public:
  ByteWriter();  // not open: every put() is lost and flush() fails
  explicit ByteWriter(std::unique_ptr<ByteSink> sink);
  ByteWriter(ByteWriter&&) = default;
  ByteWriter& operator=(ByteWriter&&) = default;
  ~ByteWriter();

  bool isOpen() const { return sink_ != nullptr; }

  void put(uint8_t b) {
    if (len_ == kBlock) flushBlock();
    buf_[len_++] = b;
  }
  void write(const std::string& bytes);

  // Bytes put so far, flushed or not: the length the file will have.
  int64_t position() const { return written_ + static_cast<int64_t>(len_); }
  // Passes the buffered bytes to the sink. False if this or any earlier write failed.
  bool flush();
  // Flushes and closes the sink. False if anything failed since the writer was made; a
  // writer that is not open closes with true.
  bool close();
  bool failed() const { return failed_; }

  static constexpr size_t kBlock = 64 * 1024;

 private:
  void flushBlock();

  std::unique_ptr<ByteSink> sink_;
  std::unique_ptr<uint8_t[]> buf_;
  size_t len_ = 0;
  int64_t written_ = 0;
  bool failed_ = false;
};

// A source over bytes held in memory, for tests. Its read fails once `failAt` bytes have been
// delivered, when failAt is 0 or more.
class MemorySource : public ByteSource {
 public:
  explicit MemorySource(std::string bytes, long long failAt = -1)
      : bytes_(std::move(bytes)), failAt_(failAt) {}
  long long read(uint8_t* buf, size_t n) override;
  bool seek(int64_t pos) override;
  int64_t size() override { return static_cast<int64_t>(bytes_.size()); }

 private:
  std::string bytes_;
  long long failAt_;
  int64_t pos_ = 0;
};

// A sink that appends to a string, for tests. It fails the write that would take it past
// `failAfter` bytes when failAfter is 0 or more, and its close fails when failClose is set.
class MemorySink : public ByteSink {
 public:
  explicit MemorySink(std::string* out, long long failAfter = -1, bool failClose = false)
      : out_(out), failAfter_(failAfter), failClose_(failClose) {}
  bool write(const uint8_t* buf, size_t n) override;
  bool close() override { return !failClose_; }

 private:
  std::string* out_;
  long long failAfter_;
  bool failClose_;
};

}  // namespace kit
