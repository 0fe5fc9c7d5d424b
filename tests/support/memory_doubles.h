// Test doubles that live in memory: a console, byte sources and sinks, and a file system. The
// unit tests and the fuzz targets use them.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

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
  explicit MemorySource(std::string bytes, long long failAt = -1, size_t chunk = SIZE_MAX,
                        bool mappable = false)
      : bytes_(std::move(bytes)), failAt_(failAt), chunk_(chunk), mappable_(mappable) {}
  long long read(uint8_t* buf, size_t n) override;
  bool seek(int64_t pos) override;
  int64_t size() override { return static_cast<int64_t>(bytes_.size()); }
  // With `mappable`, a view of the bytes (never faulted) unless they are empty, as a file's.
  std::unique_ptr<MappedBytes> map() override;

 private:
  std::string bytes_;
  long long failAt_;
  size_t chunk_;
  bool mappable_;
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
ByteReader memoryReader(std::string bytes, size_t chunk = SIZE_MAX, bool mappable = false);
ByteWriter memoryWriter(std::string* out);

// A file system in memory, for the unit tests and the fuzz targets: a map from names to bytes.
// Names are taken as they are: a folder is what comes before a name's last "/", and a
// temporary lies beside its final name as the prefix and six characters.
//
// Each file has an identity, kept by renames and shared by a kept-aside copy (a hard link);
// `link` gives a name the identity of another, as a hard link planted by someone else does
// (the bytes are copied: the kit writes no input, so they never need to stay in step).
//
// Faults, counting from 1 each create, write, close, rename, removal, keeping aside and folder
// sync as a step (`steps` counts them): the step numbered `failAtStep` fails (0: none), and
// from the step `crashAtStep` on (0: never) every step fails and changes nothing, as when the
// process died there. `foreign` names files of another user; `noLocks` makes every folder
// unlockable; `busyFolders` are held by another run.
//
// What reaches the disk: besides what a run sees (`files`), the file system keeps what a
// power cut would leave. A durable file's close makes its bytes durable (a scratch file's
// never); each folder keeps the creations, renames, links and removals made in it since its
// last sync, in order, and its sync makes them durable. powerCutImages() then gives the
// folder as a power cut at this point could leave it.
class MemoryFileSystem : public FileSystem {
 public:
  std::map<std::string, std::string> files;
  long long failAtStep = 0;
  long long crashAtStep = 0;
  long long steps = 0;
  std::set<std::string> foreign;
  bool noLocks = false;
  // Files opened for reading can be mapped (MemorySource's view), as on disk.
  bool mappable = false;
  std::set<std::string> busyFolders;
  // When set, each step and each sync is written here as it happens ("create NAME",
  // "sync FOLDER", ...), for tests of the order of a run's steps; a console may add its own.
  std::vector<std::string>* events = nullptr;
  long long fileSyncs = 0;  // durable closes

  void link(const std::string& name, const std::string& existing);
  // Puts another file in place of `name`, as another program that swaps names does.
  void plant(const std::string& name, const std::string& bytes);
  // Called at the start of every step with its event, before it is counted: a test may change
  // files there, as another program would at that moment.
  std::function<void(const std::string& event)> beforeStep;
  // When set, every step for which it holds fails (and changes nothing), as with a lasting
  // fault of one kind of operation.
  std::function<bool(const std::string& event)> failWhen;
  // Counts one step; false when it fails.
  bool step(const std::string& event);

  // Takes what `files` holds now as what is on the disk: call after setting up a test's files.
  void settle();
  // The folder states that a power cut now could leave, each as names and bytes: everything
  // not synced dropped; then, for each folder with steps not synced, each shorter and each
  // longer run of them kept (each prefix, and each with one of them missing, since the disk
  // may write them in any order).
  std::vector<std::map<std::string, std::string>> powerCutImages() const;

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
  bool syncFolder(const std::string& folder) override;
  std::vector<std::string> listFolder(const std::string& folder) override;
  LockResult lockFolder(const std::string& folder, std::unique_ptr<FolderLock>* lock) override;
  // The identity of a file: a number of its own, unless it was given another's.
  long long identity(const std::string& name) {
    auto it = ids_.find(name);
    return it != ids_.end() ? it->second : (ids_[name] = ++lastId_);
  }
  // Called by the sinks: a durable close of file `id`, whose bytes are now these.
  void madeDurable(long long id, const std::string& bytes);

 private:
  struct Change {
    std::string name;  // the entry created, removed or renamed onto
    long long id;      // what it leads to after the change; 0 when removed
    std::string from;  // for a rename: the entry that goes
  };
  void move(const std::string& from, const std::string& to);
  void record(const std::string& name, long long id, const std::string& from = "");
  std::map<std::string, long long> ids_;
  long long lastId_ = 0;
  // On the disk: the names and the bytes of each file.
  std::map<std::string, long long> durableNames_;
  std::map<long long, std::string> durableBytes_;
  std::map<std::string, std::vector<Change>> unsynced_;  // by folder
  int temporaries_ = 0;
};

}  // namespace testing
}  // namespace kit
