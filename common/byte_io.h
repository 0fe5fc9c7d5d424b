// Buffered byte streams that every stage reads and writes through.
//
// A ByteReader holds a 64 KiB block that it refills from a ByteSource (the first refill after a
// seek away from the block reads 4 KiB, and each next one twice as much); a stage takes bytes one
// at a time (get, peek) or looks at all the bytes held (view) and moves past them (skip). A
// ByteWriter collects bytes in a block of the same size and passes full blocks to a ByteSink;
// a span is written with one copy. Neither throws: a reader remembers a read error (it then
// reports the end) and a writer remembers the first failed write and drops every byte after
// it. A stage stops once its writer has failed, and its caller checks failed() / close()
// when the stage is done, so that a fault that shows only at flush or close is never lost.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

namespace kit {

class FileIdentity;  // common/file_system.h

// The bytes of a file mapped into memory for reading (ByteSource::map), valid while this lives.
// The pages are the file's own in the page cache, shared and reclaimable, not the process's
// memory. A page that cannot be read while it is mapped (the file cut short by another
// program, a disk that fails) reads as zeros instead of ending the process, and faulted()
// says so from then on: whoever reads the bytes checks it after each piece it takes.
class MappedBytes {
 public:
  virtual ~MappedBytes() = default;
  virtual const uint8_t* data() const = 0;
  virtual size_t size() const = 0;
  virtual bool faulted() const = 0;
};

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
  // The identity of the file read, held until it is destroyed; null where there is none.
  virtual std::unique_ptr<FileIdentity> identity();
  // The whole file mapped into memory; null where it cannot be (no such seam, an empty file,
  // a failure), and the caller reads it as before.
  virtual std::unique_ptr<MappedBytes> map();
};

// A source over the conversion of a file that is read forward only: its positions are those of
// the converted bytes. A seek back starts the conversion again from the file's first byte
// (restart), and a seek forward reads on through it.
class ConvertedSource : public ByteSource {
 public:
  bool seek(int64_t pos) override;
  int64_t size() override { return -1; }

 protected:
  // Starts the conversion again from the first byte: started_, and position_ 0. False when
  // the file cannot be read from there.
  virtual bool restart() = 0;
  bool started_ = false;
  int64_t position_ = 0;  // converted bytes handed out
};

// What sees every byte that a ByteWriter passes to its sink, in order (a digest of the file
// written).
class ByteTap {
 public:
  virtual ~ByteTap() = default;
  virtual void take(const uint8_t* p, size_t n) = 0;
};

// Where a ByteWriter puts its bytes.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Writes all n bytes, or returns false.
  virtual bool write(const uint8_t* buf, size_t n) = 0;
  // Releases the file; a durable sink first makes every byte written reach the disk. False
  // if that failed.
  virtual bool close() = 0;
  // The identity of the file written, held until it is destroyed; null where there is none.
  // Taken before close.
  virtual std::unique_ptr<FileIdentity> identity();
};

// Bytes held by a reader, from its current position on.
struct ByteSpan {
  const uint8_t* data = nullptr;
  size_t size = 0;
  bool empty() const { return size == 0; }
};

class ByteReader {
 public:
  static constexpr int kEnd = -1;
  static constexpr size_t kBlock = 64 * 1024;

  ByteReader() = default;  // not open: every get() is the end
  explicit ByteReader(std::unique_ptr<ByteSource> source);
  ByteReader(ByteReader&&) = default;
  ByteReader& operator=(ByteReader&&) = default;

  bool isOpen() const { return source_ != nullptr; }

  // The next byte (0 to 255), or kEnd at the end of the source or after a read error.
  int get() {
    if (pos_ < len_) return buf_[pos_++];
    return refill() ? buf_[pos_++] : kEnd;
  }
  // The next byte without moving past it, or kEnd.
  int peek() {
    if (pos_ < len_) return buf_[pos_];
    return refill() ? buf_[pos_] : kEnd;
  }
  // Every byte held from the current position on, refilled first when none is held; empty
  // at the end or after a read error. Valid until the next call that moves the reader.
  ByteSpan view() {
    if (pos_ == len_) refill();
    return ByteSpan{buf_.get() + pos_, len_ - pos_};
  }
  // Every byte held from the current position on, at least `atLeast` of them (at most a
  // block) unless the source ends first: the bytes held move to the front of the block and the
  // next are read after them, so that nothing is read twice. Valid as view() is.
  ByteSpan view(size_t atLeast);
  // Copies the next n bytes (fewer at the end) to `out` without moving past them. Returns the
  // count copied.
  size_t peek(uint8_t* out, size_t n);
  // Moves past n bytes, reading on as far as needed; stops at the end. Returns the count
  // skipped.
  int64_t skip(int64_t n) {
    if (n >= 0 && static_cast<size_t>(n) <= len_ - pos_) {
      pos_ += static_cast<size_t>(n);
      return n;
    }
    return skipAcross(n);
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
  // The identity of the file being read (FileIdentity); null when it is not open.
  std::unique_ptr<FileIdentity> identity();
  // The file being read, mapped into memory (ByteSource::map); null when it cannot be.
  std::unique_ptr<MappedBytes> map();
  // Shows `tap` (null: none) each byte of the source once, in order, from the current position
  // on, as reads first bring it in; tappedTo() is the position up to which it has had them all.
  // A seek past bytes not yet read leaves the tap behind for good.
  void tap(ByteTap* tap) {
    tap_ = tap;
    tapped_ = position();
  }
  int64_t tappedTo() const { return tapped_; }

 private:
  // Reads the next block; false at the end or on a read error.
  bool refill();
  int64_t skipAcross(int64_t n);

  std::unique_ptr<ByteSource> source_;
  std::unique_ptr<uint8_t[]> buf_;
  size_t pos_ = 0;               // next byte in buf_
  size_t len_ = 0;               // bytes held in buf_
  int64_t base_ = 0;             // position of buf_[0] in the source
  size_t readSize_ = 64 * 1024;  // what the next refill asks for: less just after a seek
  bool failed_ = false;
  ByteTap* tap_ = nullptr;
  int64_t tapped_ = 0;
  // Shows the tap the bytes of buf_[from..len_) that it has not had.
  void tapHeld(size_t from);
};

class ByteWriter {
 public:
  ByteWriter();  // not open: every byte is lost, and flush() fails
  explicit ByteWriter(std::unique_ptr<ByteSink> sink);
  ByteWriter(ByteWriter&&) = default;
  ByteWriter& operator=(ByteWriter&&) = default;
  ~ByteWriter();

  bool isOpen() const { return sink_ != nullptr; }
  // Gives a writer that is not open its sink, keeping its buffer: nothing is allocated.
  void attach(std::unique_ptr<ByteSink> sink) { sink_ = std::move(sink); }
  // Shows every byte passed to the sink from now on to `tap` as well (null: to none), which
  // must outlive the writes.
  void tap(ByteTap* tap) { tap_ = tap; }

  void put(uint8_t b) {
    if (len_ == kBlock) flushBlock();
    buf_[len_++] = b;
  }
  // Writes n bytes with one copy.
  void write(const uint8_t* p, size_t n) {
    if (n <= kBlock - len_) {
      std::memcpy(buf_.get() + len_, p, n);
      len_ += n;
    } else {
      writeLong(p, n);
    }
  }
  void write(std::string_view bytes) {
    write(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }
  // Writes n bytes changed on the way: transform(out, in, count) writes count bytes made from
  // in[0..count) to out, straight into the buffer, a piece at a time.
  template <typename Transform>
  void writeTransformed(const uint8_t* p, size_t n, Transform transform) {
    while (n > 0) {
      if (len_ == kBlock) flushBlock();
      size_t step = n < kBlock - len_ ? n : kBlock - len_;
      transform(buf_.get() + len_, p, step);
      len_ += step;
      p += step;
      n -= step;
    }
  }

  // Bytes put so far, flushed or not: the length the file will have.
  int64_t position() const { return written_ + static_cast<int64_t>(len_); }
  // Passes the buffered bytes to the sink. False if this or any earlier write failed.
  bool flush();
  // Flushes and closes the sink. False if anything failed since the writer was made; a
  // writer that is not open closes with true.
  bool close();
  // True once a write has failed.
  bool failed() const { return failed_; }
  // The identity of the file being written (FileIdentity); null once closed.
  std::unique_ptr<FileIdentity> identity();

  static constexpr size_t kBlock = 64 * 1024;

 private:
  void flushBlock();
  void writeLong(const uint8_t* p, size_t n);

  std::unique_ptr<ByteSink> sink_;
  std::unique_ptr<uint8_t[]> buf_;
  ByteTap* tap_ = nullptr;
  size_t len_ = 0;
  int64_t written_ = 0;
  bool failed_ = false;
};

}  // namespace kit
