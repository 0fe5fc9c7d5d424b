/*
 * Checks the buffered reader and writer and the run functions against sources and sinks in memory.
 * Many inputs are longer than a block or cut into tiny chunks, so that reads, peeks and copies
 * have to cross block edges. Sources and sinks set to fail show when an error surfaces: after the
 * good bytes on reading, and as late as close on writing.
 */
#include "common/byte_io.h"

#include <gtest/gtest.h>

#include "common/byte_runs.h"
#include "tests/support/test_support.h"

namespace kit {
namespace {

std::string bigBytes(size_t n) {
  std::string s(n, '\0');
  // The i / 251 term shifts the pattern, so bytes 256 or 65536 apart differ and a block taken from
  // the wrong place shows: byte 0 is 0, byte 256 is 1.
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return s;
}

TEST(ByteReader, ReadsEveryByteAcrossBlocksAndSeeks) {
  const std::string data = bigBytes(200000);
  ByteReader r(std::make_unique<testing::MemorySource>(data));
  std::string got;
  // c stays an int until it is compared: the data holds all 256 byte values, so kEnd must lie
  // outside them.
  for (int c = r.get(); c != ByteReader::kEnd; c = r.get()) got.push_back(static_cast<char>(c));
  EXPECT_EQ(got, data);
  EXPECT_FALSE(r.failed());
  EXPECT_EQ(r.size(), 200000);

  // Back into an earlier block, within the block, and past the end.
  ASSERT_TRUE(r.seek(70000));
  EXPECT_EQ(r.get(), static_cast<uint8_t>(data[70000]));
  ASSERT_TRUE(r.seek(69990));
  EXPECT_EQ(r.position(), 69990);
  // get() gives 0 to 255 while char may be signed: this byte is 224, which would compare as -32
  // without the cast.
  EXPECT_EQ(r.get(), static_cast<uint8_t>(data[69990]));
  ASSERT_TRUE(r.seek(300000));
  EXPECT_EQ(r.get(), ByteReader::kEnd);
  EXPECT_FALSE(r.failed());
}

TEST(ByteReader, AReadErrorIsNotTheEnd) {
  ByteReader r(std::make_unique<testing::MemorySource>(bigBytes(100000), 70000));
  int64_t count = 0;
  while (r.get() != ByteReader::kEnd) ++count;
  // The bytes before the failure are all delivered first; kEnd alone does not tell an error from
  // the end, failed() does.
  EXPECT_EQ(count, 70000);
  EXPECT_TRUE(r.failed());
}

TEST(ByteWriter, WritesEveryByteAndReportsLateFailures) {
  const std::string data = bigBytes(150000);
  std::string out;
  {
    ByteWriter w(std::make_unique<testing::MemorySink>(&out));
    w.write(data);
    EXPECT_EQ(w.position(), 150000);
    EXPECT_TRUE(w.close());
  }
  EXPECT_EQ(out, data);

  // A failure that shows only when the last block is flushed, and one only at close.
  std::string partial;
  ByteWriter late(std::make_unique<testing::MemorySink>(&partial, 140000));
  late.write(data);
  // The sink takes 140000 of the 150000 bytes and the tail is still held, so the loss is not known
  // until close.
  EXPECT_FALSE(late.failed());
  EXPECT_FALSE(late.close());

  std::string closed;
  ByteWriter atClose(std::make_unique<testing::MemorySink>(&closed, -1, true));
  atClose.write("abc");
  EXPECT_TRUE(atClose.flush());
  EXPECT_FALSE(atClose.close());

  ByteWriter notOpen;
  // With no sink, put is harmless and close reports the failure.
  notOpen.put('x');
  EXPECT_FALSE(notOpen.close());
}

// The bulk access: a view of what is held, skip, and a peek that may straddle two blocks.
TEST(ByteReader, ViewSkipAndPeekAcrossBlocks) {
  ByteReader r = testing::memoryReader("abcdefgh", 3);
  ByteSpan v = r.view();
  ASSERT_EQ(std::string(v.data, v.data + v.size), "abc");
  // Leaves only "c" of the first chunk, so the peek has to gather "c", "def" and "gh" without
  // moving the position.
  EXPECT_EQ(r.skip(2), 2);
  uint8_t six[6];
  ASSERT_EQ(r.peek(six, 6), 6u);  // "cdefgh", across three blocks
  EXPECT_EQ(std::string(six, six + 6), "cdefgh");
  EXPECT_EQ(r.position(), 2);
  EXPECT_EQ(r.get(), 'c');
  EXPECT_EQ(r.peek(six, 6), 5u);  // only five are left
  EXPECT_EQ(r.skip(100), 5);
  EXPECT_TRUE(r.view().empty());
  EXPECT_EQ(r.peek(), ByteReader::kEnd);
  EXPECT_FALSE(r.failed());
}

TEST(ByteWriter, SpansLongerThanABlockAndTransformedSpans) {
  // One byte goes in first and the length is no multiple of a block, so the long span starts and
  // ends inside one.
  const std::string data = bigBytes(3 * ByteWriter::kBlock + 17);
  std::string out;
  ByteWriter w = testing::memoryWriter(&out);
  w.put('x');
  w.write(data);
  uint8_t upper[256];
  for (int b = 0; b < 256; ++b) upper[b] = static_cast<uint8_t>(b >= 'a' && b <= 'z' ? b - 32 : b);
  w.writeTransformed(reinterpret_cast<const uint8_t*>("a,b!"), 4,
                     [&upper](uint8_t* out, const uint8_t* in, size_t count) {
                       for (size_t i = 0; i < count; ++i) out[i] = upper[in[i]];
                     });
  EXPECT_EQ(w.position(), static_cast<int64_t>(data.size() + 5));
  ASSERT_TRUE(w.close());
  EXPECT_EQ(out, "x" + data + "A,B!");
}

TEST(ByteRuns, CopyAndSkipUpToTheNextStopByte) {
  struct Case {
    const char* name;
    std::string in;
    ByteSet stops;
    int64_t limit;
    std::string copied;
    int next;  // the byte left for the caller
  } cases[] = {
      {"one stop byte (memchr)", "abcEdef", ByteSet{'E'}, kNoLimit, "abc", 'E'},
      {"several stop bytes", "ab\\cd\"", ByteSet{'\\', '"'}, kNoLimit, "ab", '\\'},
      {"five stop bytes, past a block of sixteen", "abcdefghijklmnopqrs\x13t",
       ByteSet{'\r', '\n', 0x11, 0x12, 0x13}, kNoLimit, "abcdefghijklmnopqrs", 0x13},
      {"no stop byte: to the end", "abcdef", ByteSet{','}, kNoLimit, "abcdef", ByteReader::kEnd},
      {"stop byte first", ",ab", ByteSet{','}, kNoLimit, "", ','},
      {"limit first", "abcdef,", ByteSet{','}, 4, "abcd", 'e'},
      {"all but", "\r\n\r\nx", ByteSet::allBut({'\r', '\n'}), kNoLimit, "\r\n\r\n", 'x'},
  };
  for (const Case& c : cases) {
    // The whole input at once, then views of one and two bytes: a run must continue over many
    // views, and views under sixteen bytes are too short for the vector search.
    for (size_t chunk : {SIZE_MAX, size_t{1}, size_t{2}}) {
      std::string out;
      ByteReader in = testing::memoryReader(c.in, chunk);
      ByteWriter w = testing::memoryWriter(&out);
      EXPECT_EQ(copyRun(in, w, c.stops, c.limit), static_cast<int64_t>(c.copied.size())) << c.name;
      ASSERT_TRUE(w.close());
      EXPECT_EQ(out, c.copied) << c.name << " chunk " << chunk;
      EXPECT_EQ(in.get(), c.next) << c.name << " chunk " << chunk;
      // skipRun takes no limit, so in the limited case it would pass "abcdef" and stop at the
      // comma instead of at 'e'.
      if (c.limit != kNoLimit) continue;
      ByteReader again = testing::memoryReader(c.in, chunk);
      EXPECT_EQ(skipRun(again, c.stops), static_cast<int64_t>(c.copied.size())) << c.name;
      EXPECT_EQ(again.get(), c.next) << c.name << " chunk " << chunk;
    }
  }
}

// A copy stops once its writer has failed, instead of reading the rest of its input.
TEST(ByteRuns, CopyStopsAtAFailedWrite) {
  std::string out;
  ByteReader in = testing::memoryReader(bigBytes(10 * ByteWriter::kBlock), ByteWriter::kBlock);
  ByteWriter w(std::make_unique<testing::MemorySink>(&out, 0));
  // An empty set never ends a run, which leaves the failed write as the one thing that can stop
  // the copy early.
  copyRun(in, w, ByteSet::matching([](uint8_t) { return false; }), kNoLimit);
  EXPECT_TRUE(w.failed());
  EXPECT_LE(in.position(), static_cast<int64_t>(3 * ByteWriter::kBlock));
}

}  // namespace
}  // namespace kit
