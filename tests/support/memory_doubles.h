// Test doubles that live in memory: a console, byte sources and sinks, and a file system. The
// unit tests and the fuzz targets use them.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "common/console.h"
#include "common/file_system.h"

namespace kit {
namespace testing {

// A console that keeps what the tool prints.
class StringConsole : public Console {
 public:
  void write(const std::string& bytes) override { text += bytes; }
  std::string text;
};

// A source over bytes held in memory. Its read fails once `failAt` bytes have been
// delivered, when failAt is 0 or more. Each read gives at most `chunk` bytes, so that a
// reader's blocks can be made as small as one byte.
class MemorySource : public ByteSource {
 public:
  explicit MemorySource(std::string bytes, long long failAt = -1, size_t chunk = SIZE_MAX)
      : bytes_(std::move(bytes)), failAt_(failAt), chunk_(chunk) {}
  long long read(uint8_t* buf, size_t n) override;
  bool seek(int64_t pos) override;
  int64_t size() override { return static_cast<int64_t>(bytes_.size()); }

 private:
  std::string bytes_;
  long long failAt_;
  size_t chunk_;
  int64_t pos_ = 0;
};

// A sink that appends to a string. It fails the write that would take it past `failAfter`
// bytes when failAfter is 0 or more, and its close fails when failClose is set.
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

// A reader over bytes in memory (in blocks of at most `chunk` bytes), and a writer into a
// string.
ByteReader memoryReader(std::string bytes, size_t chunk = SIZE_MAX);
ByteWriter memoryWriter(std::string* out);

// A file system in memory, for the fuzz targets: a map from names to bytes. Names are taken
// as they are (no folders): a temporary lies beside its final name as the prefix and a count
// after the final name's last "/".
class MemoryFileSystem : public FileSystem {
 public:
  std::map<std::string, std::string> files;

  std::unique_ptr<ByteSource> openForReading(const std::string& name) override;
  std::unique_ptr<ByteSink> create(const std::string& name, Durability durability) override;
  std::unique_ptr<ScratchFile> createScratch(const std::string& name) override;
  std::unique_ptr<ByteSink> createTemporary(const std::string& finalName, const std::string& prefix,
                                            Durability durability,
                                            std::string* temporaryName) override;
  bool remove(const std::string& name) override { return files.erase(name) > 0; }
  bool renameNoReplace(const std::string& from, const std::string& to) override;
  bool renameReplacing(const std::string& from, const std::string& to) override;
  bool sameFile(const std::string& a, const std::string& b) override {
    return a == b && files.count(a) > 0;
  }
  FileKind kind(const std::string& name) override {
    return files.count(name) ? FileKind::kRegular : FileKind::kMissing;
  }
  bool keepAside(const std::string& name, const std::string& aside, bool* moved) override;
  bool replaceable(const std::string&) override { return true; }
  bool syncFolder(const std::string&) override { return true; }
  std::vector<std::string> listFolder(const std::string& folder) override;
  // Folders held by another run.
  std::set<std::string> busyFolders;
  LockResult lockFolder(const std::string& folder, std::unique_ptr<FolderLock>*) override {
    return busyFolders.count(folder) ? LockResult::kBusy : LockResult::kUnsupported;
  }

 private:
  int temporaries_ = 0;
};

}  // namespace testing
}  // namespace kit
