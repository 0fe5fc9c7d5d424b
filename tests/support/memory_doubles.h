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
//
// Each file has an identity, kept by renames and shared by a kept-aside copy (a hard link);
// `link` gives a name the identity of another, as a hard link planted by someone else does
// (the bytes are copied: the kit writes no input, so they never need to stay in step).
// Faults: the operation numbered `failAtStep` fails, counting from 1 each create, write, close,
// rename, removal and keeping aside (0: none fails); `steps` counts them.
class MemoryFileSystem : public FileSystem {
 public:
  std::map<std::string, std::string> files;
  long long failAtStep = 0;
  long long steps = 0;

  void link(const std::string& name, const std::string& existing);
  // Counts one operation; false when it is the one that fails.
  bool step() { return ++steps != failAtStep; }

  std::unique_ptr<ByteSource> openForReading(const std::string& name) override;
  std::unique_ptr<ByteSink> create(const std::string& name, Durability durability) override;
  std::unique_ptr<ScratchFile> createScratch(const std::string& name) override;
  std::unique_ptr<ByteSink> createTemporary(const std::string& finalName, const std::string& prefix,
                                            Durability durability,
                                            std::string* temporaryName) override;
  bool remove(const std::string& name) override;
  bool renameNoReplace(const std::string& from, const std::string& to) override;
  bool renameReplacing(const std::string& from, const std::string& to) override;
  bool sameFile(const std::string& a, const std::string& b) override {
    return files.count(a) && files.count(b) && identity(a) == identity(b);
  }
  FileKind kind(const std::string& name) override {
    return files.count(name) ? FileKind::kRegular : FileKind::kMissing;
  }
  bool keepAside(const std::string& name, const std::string& aside, bool* moved) override;
  bool replaceable(const std::string&) override { return true; }
  // The identity of a file: a number of its own, unless it was given another's.
  bool syncFolder(const std::string&) override { return true; }
  std::vector<std::string> listFolder(const std::string& folder) override;
  long long identity(const std::string& name) {
    auto it = ids_.find(name);
    return it != ids_.end() ? it->second : (ids_[name] = ++lastId_);
  }
  // Folders held by another run.
  std::set<std::string> busyFolders;
  LockResult lockFolder(const std::string& folder, std::unique_ptr<FolderLock>*) override {
    return busyFolders.count(folder) ? LockResult::kBusy : LockResult::kUnsupported;
  }

 private:
  void move(const std::string& from, const std::string& to);
  std::map<std::string, long long> ids_;
  long long lastId_ = 0;
  int temporaries_ = 0;
};

}  // namespace testing
}  // namespace kit
