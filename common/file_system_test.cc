// The disk file system's promises that the commit relies on: a durable close syncs the file,
// a scratch file's does not, and a file's identity follows it through a rename but not to a
// link or another file put in its place.
#include "common/file_system.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/support/test_support.h"

namespace kit {
namespace {

TEST(DiskFileSystem, ADurableCloseSyncsTheFile) {
  testing::TempDir dir;
  FileSystem& fs = diskFileSystem();
  struct Case {
    Durability durability;
    long long syncs;
  } cases[] = {{Durability::kDurable, 1}, {Durability::kScratch, 0}};
  for (const Case& c : cases) {
    const std::string name = dir.file(c.durability == Durability::kDurable ? "d" : "s");
    ByteWriter out = createWriter(fs, name, c.durability);
    ASSERT_TRUE(out.isOpen());
    out.write("bytes");
    const long long before = fileSyncCount();
    EXPECT_TRUE(out.close());
    EXPECT_EQ(fileSyncCount() - before, c.syncs);
    EXPECT_EQ(testing::readFile(name), "bytes");
  }
}

TEST(DiskFileSystem, AnIdentityFollowsItsFileOnly) {
  testing::TempDir dir;
  FileSystem& fs = diskFileSystem();
  ByteWriter out = createWriter(fs, dir.file("a"), Durability::kScratch);
  std::unique_ptr<FileIdentity> written = out.identity();
  ASSERT_TRUE(written);
  EXPECT_TRUE(out.close());
  EXPECT_TRUE(written->isAt(dir.file("a")));
  ASSERT_TRUE(fs.renameReplacing(dir.file("a"), dir.file("b")));
  EXPECT_TRUE(written->isAt(dir.file("b")));
  EXPECT_FALSE(written->isAt(dir.file("a")));
  // A link to it is not it; nor is another file under its name.
  ASSERT_EQ(symlink("b", dir.file("link").c_str()), 0);
  EXPECT_FALSE(written->isAt(dir.file("link")));
  ASSERT_TRUE(fs.remove(dir.file("b")));
  testing::writeFile(dir.file("b"), "another file");
  EXPECT_FALSE(written->isAt(dir.file("b")));
  // What is read has one too.
  ByteReader in = openReader(fs, dir.file("b"));
  std::unique_ptr<FileIdentity> read = in.identity();
  ASSERT_TRUE(read);
  EXPECT_TRUE(read->isAt(dir.file("b")));
}

}  // namespace
}  // namespace kit
