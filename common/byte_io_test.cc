#include "common/byte_io.h"

#include <gtest/gtest.h>

namespace kit {
namespace {

std::string bigBytes(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return s;
}

TEST(ByteReader, ReadsEveryByteAcrossBlocksAndSeeks) {
  const std::string data = bigBytes(200000);
  ByteReader r(std::make_unique<MemorySource>(data));
  std::string got;
  for (int c = r.get(); c != ByteReader::kEnd; c = r.get()) got.push_back(static_cast<char>(c));
  EXPECT_EQ(got, data);
  EXPECT_FALSE(r.failed());
  EXPECT_EQ(r.size(), 200000);

  // Back into an earlier block, within the block, and past the end.
  ASSERT_TRUE(r.seek(70000));
  EXPECT_EQ(r.get(), static_cast<uint8_t>(data[70000]));
  ASSERT_TRUE(r.seek(69990));
  EXPECT_EQ(r.position(), 69990);
  EXPECT_EQ(r.get(), static_cast<uint8_t>(data[69990]));
  ASSERT_TRUE(r.seek(300000));
  EXPECT_EQ(r.get(), ByteReader::kEnd);
  EXPECT_FALSE(r.failed());
}

TEST(ByteReader, AReadErrorIsNotTheEnd) {
  ByteReader r(std::make_unique<MemorySource>(bigBytes(100000), 70000));
  int64_t count = 0;
  while (r.get() != ByteReader::kEnd) ++count;
  EXPECT_EQ(count, 70000);
  EXPECT_TRUE(r.failed());
}

TEST(ByteWriter, WritesEveryByteAndReportsLateFailures) {
  const std::string data = bigBytes(150000);
  std::string out;
  {
    ByteWriter w(std::make_unique<MemorySink>(&out));
    w.write(data);
    EXPECT_EQ(w.position(), 150000);
    EXPECT_TRUE(w.close());
  }
  EXPECT_EQ(out, data);

  // A failure that shows only when the last block is flushed, and one only at close.
  std::string partial;
  ByteWriter late(std::make_unique<MemorySink>(&partial, 140000));
  late.write(data);
  EXPECT_FALSE(late.failed());
  EXPECT_FALSE(late.close());

  std::string closed;
  ByteWriter atClose(std::make_unique<MemorySink>(&closed, -1, true));
  atClose.write("abc");
  EXPECT_TRUE(atClose.flush());
  EXPECT_FALSE(atClose.close());

  ByteWriter notOpen;
  notOpen.put('x');
  EXPECT_FALSE(notOpen.close());
}

}  // namespace
}  // namespace kit
