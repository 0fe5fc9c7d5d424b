/*
 * Stands in for files and folders with strings in memory, so that tests can make a chosen
 * operation fail or see what a power cut would leave. The file system keeps names with their bytes
 * and gives each file an identity number, which a rename carries along and linked names share.
 * Creating, writing, renaming and removing pass through step(), which counts them and decides
 * whether they fail; changes of names are then queued by folder. Closing a durable sink saves
 * bytes, syncing a folder saves names, and powerCutImages() combines what was saved with what is
 * still queued.
 */
#include "tests/support/memory_doubles.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace kit {
namespace testing {

// A negative failAt_ means no failure. Otherwise the bytes before it are still delivered: with
// failAt_ 5, chunk_ 4 and 10 bytes, the reads give 4, then 1, then -1.
long long MemorySource::read(uint8_t* buf, size_t n) {
  // Tested before the end of the bytes, so a failAt_ equal to the size gives an error where the
  // end would be.
  if (failAt_ >= 0 && pos_ >= failAt_) return -1;
  int64_t left = static_cast<int64_t>(bytes_.size()) - pos_;
  if (left <= 0) return 0;
  size_t count = std::min({n, chunk_, static_cast<size_t>(left)});
  if (failAt_ >= 0) count = std::min<size_t>(count, static_cast<size_t>(failAt_ - pos_));
  std::memcpy(buf, bytes_.data() + pos_, count);
  pos_ += static_cast<int64_t>(count);
  return static_cast<long long>(count);
}

// A position past the end is accepted; the next read then gives 0, unless failAt_ makes it fail.
bool MemorySource::seek(int64_t pos) {
  pos_ = pos;
  return true;
}

// A write is taken whole or not at all, and bytes already in the string count towards the limit.
// With a limit of 10 and 8 bytes held, a write of 3 is refused and adds nothing, while a write of
// 2 passes.
bool MemorySink::write(const uint8_t* buf, size_t n) {
  if (failAfter_ >= 0 && out_->size() + n > static_cast<size_t>(failAfter_)) return false;
  out_->append(reinterpret_cast<const char*>(buf), n);
  return true;
}

ByteReader memoryReader(std::string bytes, size_t chunk, bool mappable) {
  return ByteReader(std::make_unique<MemorySource>(std::move(bytes), -1, chunk, mappable));
}

namespace {
class MemoryMappedBytes : public MappedBytes {
 public:
  explicit MemoryMappedBytes(const std::string& bytes) : bytes_(bytes) {}
  const uint8_t* data() const override { return reinterpret_cast<const uint8_t*>(bytes_.data()); }
  size_t size() const override { return bytes_.size(); }
  bool faulted() const override { return false; }

 private:
  // Refers to the source's own bytes without a copy, so the source must outlive the mapping.
  const std::string& bytes_;
};
}  // namespace

std::unique_ptr<MappedBytes> MemorySource::map() {
  if (!mappable_ || bytes_.empty()) return nullptr;
  return std::make_unique<MemoryMappedBytes>(bytes_);
}
ByteWriter memoryWriter(std::string* out) { return ByteWriter(std::make_unique<MemorySink>(out)); }

namespace {

// The slash stays on, so that folder and entry name can simply be joined: "work/t.tx2" gives
// "work/", and "t.tx2" gives an empty string.
std::string folderOfName(const std::string& name) {
  const size_t slash = name.rfind('/');
  return slash == std::string::npos ? "" : name.substr(0, slash + 1);
}

class MemoryIdentity : public FileIdentity {
 public:
  MemoryIdentity(MemoryFileSystem& fs, long long id) : fs_(fs), id_(id) {}
  bool isAt(const std::string& name) override {
    // A file put under the same name later has another number, so the name alone is not enough.
    return fs_.files.count(name) && fs_.identity(name) == id_;
  }

 private:
  MemoryFileSystem& fs_;
  long long id_;
};

class IdentifiedSource : public MemorySource {
 public:
  // Holds a copy of the bytes taken at opening, so a reader already open does not see later
  // writes, or a replacement under its name.
  IdentifiedSource(std::string bytes, MemoryFileSystem& fs, long long id)
      : MemorySource(std::move(bytes), -1, SIZE_MAX, fs.mappable), fs_(fs), id_(id) {}
  std::unique_ptr<FileIdentity> identity() override {
    return std::make_unique<MemoryIdentity>(fs_, id_);
  }

 private:
  MemoryFileSystem& fs_;
  long long id_;
};

// A sink into a file's bytes whose writes and close count as steps of the file system.
class StepSink : public ByteSink {
 public:
  StepSink(MemoryFileSystem& fs, std::string name, long long id, Durability durability)
      : fs_(fs), name_(std::move(name)), id_(id), durable_(durability == Durability::kDurable) {}
  bool write(const uint8_t* buf, size_t n) override {
    if (!fs_.step("write " + name_)) return false;
    // The file may have been renamed meanwhile: its bytes are found by its identity.
    for (auto& [name, bytes] : fs_.files) {
      // Linked names each have their own copy of the bytes in the map, so the write goes to all of
      // them to keep them equal.
      if (fs_.identity(name) == id_) bytes.append(reinterpret_cast<const char*>(buf), n);
    }
    // Also true when no name is left: as on POSIX systems, a removed file can still be written
    // through an open handle.
    return true;
  }
  bool close() override {
    if (!fs_.step("close " + name_)) return false;
    // Bytes become durable here and not in write(), so a file whose close failed or never came has
    // none of its new bytes in a power cut image.
    if (durable_) {
      for (auto& [name, bytes] : fs_.files) {
        if (fs_.identity(name) == id_) {
          fs_.madeDurable(id_, bytes);
          // One name is enough, since linked names hold equal bytes.
          break;
        }
      }
    }
    return true;
  }
  std::unique_ptr<FileIdentity> identity() override {
    return std::make_unique<MemoryIdentity>(fs_, id_);
  }

 private:
  MemoryFileSystem& fs_;
  std::string name_;
  long long id_;
  bool durable_;
};

// Written into the file's bytes in the map, read back from them.
class MemoryScratchFile : public ScratchFile {
 public:
  MemoryScratchFile(MemoryFileSystem& fs, std::string name, long long id)
      : fs_(fs), name_(std::move(name)), id_(id) {}
  std::unique_ptr<ByteSink> writer() override {
    return std::make_unique<StepSink>(fs_, name_, id_, Durability::kScratch);
  }
  std::unique_ptr<ByteSource> reader() override {
    // Copies what the file holds at this moment, so ask for the reader after the writing is done.
    // A name that is gone reads as empty.
    return std::make_unique<MemorySource>(fs_.files.count(name_) ? fs_.files[name_] : "");
  }

 private:
  MemoryFileSystem& fs_;
  std::string name_;
  long long id_;
};

// The lock on a folder of the memory file system, and its entries through it.
class MemoryFolderLock : public FolderLock {
 public:
  MemoryFolderLock(MemoryFileSystem& fs, std::string folder)
      : fs_(fs), folder_(std::move(folder)) {}
  std::vector<std::string> list() override { return fs_.listFolder(folder_); }
  EntryInfo inspect(const std::string& name) override {
    EntryInfo info;
    const std::string path = folder_ + name;
    // The defaults of EntryInfo are the answer for a missing entry.
    if (!fs_.files.count(path)) return info;
    info.exists = info.regular = true;
    info.mine = !fs_.foreign.count(path);
    // The entry counts itself, so 1 means that it has no second name.
    for (const auto& entry : fs_.files)
      info.links += fs_.identity(entry.first) == fs_.identity(path);
    return info;
  }
  bool readOwnFile(const std::string& name, size_t limit, std::string* bytes) override {
    const EntryInfo info = inspect(name);
    if (!info.regular || !info.mine || info.links != 1) return false;
    *bytes = fs_.files.at(folder_ + name);
    // The bytes are handed over even when they exceed the limit, so the caller must go by the
    // result.
    return bytes->size() <= limit;
  }
  bool remove(const std::string& name) override { return fs_.remove(folder_ + name); }
  bool rename(const std::string& from, const std::string& to) override {
    return fs_.renameReplacing(folder_ + from, folder_ + to);
  }
  bool sync() override { return fs_.syncFolder(folder_); }

 private:
  MemoryFileSystem& fs_;
  std::string folder_;
};

}  // namespace

// The hook runs before the count and the decision, so a test can change the files just ahead of an
// operation. With failAtStep 3 the third step alone fails by number; with crashAtStep 3 the third
// and all later ones do, as if the process had died there.
bool MemoryFileSystem::step(const std::string& event) {
  if (beforeStep) beforeStep(event);
  ++steps;
  const bool ok = steps != failAtStep && !(crashAtStep > 0 && steps >= crashAtStep) &&
                  !(failWhen && failWhen(event));
  // The mark shows failures decided here. An operation that passes but then finds its name missing
  // or taken is logged without it.
  if (events) events->push_back(event + (ok ? "" : " (fails)"));
  return ok;
}

// Takes the present files as already on disk. plant() and link() queue no change, so files set up
// with them are in the power cut images only after this call.
void MemoryFileSystem::settle() {
  durableNames_.clear();
  durableBytes_.clear();
  unsynced_.clear();
  for (const auto& [name, bytes] : files) {
    durableNames_[name] = identity(name);
    durableBytes_[identity(name)] = bytes;
  }
}

// Kept by identity, so a later rename needs no new copy.
void MemoryFileSystem::madeDurable(long long id, const std::string& bytes) {
  ++fileSyncs;
  durableBytes_[id] = bytes;
}

// An id of 0 stands for a removal, and a nonempty `from` for a rename, which is queued under the
// folder of its new name.
void MemoryFileSystem::record(const std::string& name, long long id, const std::string& from) {
  unsynced_[folderOfName(name)].push_back({name, id, from});
}

bool MemoryFileSystem::syncFolder(const std::string& folder) {
  // A failed sync leaves the changes queued, so they remain uncertain in the images.
  if (!step("sync " + (folder.empty() ? std::string(".") : folder))) return false;
  // Applied in the order they were made, since a later change may reuse a name that an earlier one
  // freed.
  for (const Change& c : unsynced_[folder]) {
    if (!c.from.empty()) durableNames_.erase(c.from);
    if (c.id) {
      durableNames_[c.name] = c.id;
    } else {
      durableNames_.erase(c.name);
    }
  }
  unsynced_.erase(folder);
  return true;
}

// Starts with the image in which no queued change survived, then takes each folder in turn. For
// changes 1, 2, 3 it adds the leading runs 1, 12 and 123, then 23 and 13, where one earlier change
// was lost although later ones survived. Other folders' queued changes count as lost meanwhile.
std::vector<std::map<std::string, std::string>> MemoryFileSystem::powerCutImages() const {
  auto image = [&](const std::string& folder, const std::vector<bool>& kept) {
    std::map<std::string, long long> names = durableNames_;
    auto it = unsynced_.find(folder);
    if (it != unsynced_.end()) {
      for (size_t i = 0; i < it->second.size(); ++i) {
        if (i >= kept.size() || !kept[i]) continue;
        const Change& c = it->second[i];
        if (!c.from.empty()) names.erase(c.from);
        if (c.id) {
          names[c.name] = c.id;
        } else {
          names.erase(c.name);
        }
      }
    }
    std::map<std::string, std::string> files;
    for (const auto& [name, id] : names) {
      auto bytes = durableBytes_.find(id);
      // A name can reach the disk before its bytes do; such a file comes back empty.
      files[name] = bytes != durableBytes_.end() ? bytes->second : "";
    }
    return files;
  };
  std::vector<std::map<std::string, std::string>> images = {image("", {})};
  for (const auto& [folder, changes] : unsynced_) {
    const size_t n = changes.size();
    for (size_t k = 1; k <= n; ++k) {
      std::vector<bool> kept(n, false);
      std::fill(kept.begin(), kept.begin() + static_cast<long>(k), true);
      images.push_back(image(folder, kept));
    }
    // Leaving out the last change would repeat the run of n - 1 changes, so the loop stops before
    // it.
    for (size_t missing = 0; missing + 1 < n; ++missing) {
      std::vector<bool> kept(n, true);
      kept[missing] = false;
      images.push_back(image(folder, kept));
    }
  }
  return images;
}

std::unique_ptr<ByteSource> MemoryFileSystem::openForReading(const std::string& name) {
  auto it = files.find(name);
  if (it == files.end()) return nullptr;
  return std::make_unique<IdentifiedSource>(it->second, *this, identity(name));
}

void MemoryFileSystem::plant(const std::string& name, const std::string& bytes) {
  files[name] = bytes;
  ids_[name] = ++lastId_;
}

void MemoryFileSystem::link(const std::string& name, const std::string& existing) {
  files[name] = files.at(existing);
  ids_[name] = identity(existing);
}

std::unique_ptr<ByteSink> MemoryFileSystem::create(const std::string& name, Durability durability) {
  // The step comes first, so an attempt on a taken name is counted as well.
  if (!step("create " + name) || files.count(name)) return nullptr;  // never over an entry
  const long long id = ids_[name] = ++lastId_;
  files[name];
  record(name, id);
  return std::make_unique<StepSink>(*this, name, id, durability);
}

std::unique_ptr<ScratchFile> MemoryFileSystem::createScratch(const std::string& name) {
  if (!step("create " + name) || files.count(name)) return nullptr;
  const long long id = ids_[name] = ++lastId_;
  files[name];
  record(name, id);
  return std::make_unique<MemoryScratchFile>(*this, name, id);
}

bool MemoryFileSystem::remove(const std::string& name) {
  if (!step("remove " + name) || !files.count(name)) return false;
  files.erase(name);
  ids_.erase(name);
  // Until the folder is synced, a power cut can bring the file back: its durable name and bytes
  // are still held.
  record(name, 0);
  return true;
}

std::unique_ptr<ByteSink> MemoryFileSystem::createTemporary(const std::string& finalName,
                                                            const std::string& prefix,
                                                            Durability durability,
                                                            std::string* temporaryName) {
  char count[8];
  // The remainder keeps the count to six digits, which fit the buffer with the closing zero. A
  // count of 1 with the final name "work/t.tx2" and prefix ".csvmask-" gives
  // "work/.csvmask-000001", in the same folder as the final name.
  std::snprintf(count, sizeof count, "%06d", ++temporaries_ % 1000000);
  *temporaryName = folderOfName(finalName) + prefix + count;
  return create(*temporaryName, durability);
}

bool MemoryFileSystem::keepAside(const std::string& name, const std::string& aside, bool* moved) {
  *moved = false;
  if (!step("keep " + name + " as " + aside) || !files.count(name) || files.count(aside))
    return false;
  // A second name for the same file, so the first stays in place and `moved` stays false.
  link(aside, name);
  record(aside, identity(aside));
  return true;
}

std::vector<std::string> MemoryFileSystem::listFolder(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& [name, bytes] : files) {
    // Direct entries only: "work/" gives "t.csv" for "work/t.csv" and passes over
    // "work/sub/t.csv".
    if (name.compare(0, folder.size(), folder) == 0 &&
        name.find('/', folder.size()) == std::string::npos)
      names.push_back(name.substr(folder.size()));
  }
  return names;
}

LockResult MemoryFileSystem::lockFolder(const std::string& folder,
                                        std::unique_ptr<FolderLock>* lock) {
  // Set by the tests: taking a lock here does not itself make the folder busy.
  if (busyFolders.count(folder)) return LockResult::kBusy;
  if (noLocks) return LockResult::kUnsupported;
  *lock = std::make_unique<MemoryFolderLock>(*this, folder);
  return LockResult::kHeld;
}

bool MemoryFileSystem::renameNoReplace(const std::string& from, const std::string& to) {
  if (!step("rename " + from + " to " + to) || !files.count(from) || files.count(to)) return false;
  move(from, to);
  return true;
}

bool MemoryFileSystem::renameReplacing(const std::string& from, const std::string& to) {
  if (!step("rename " + from + " over " + to) || !files.count(from)) return false;
  // Two names of one file are left as they are and the call succeeds, as POSIX rename does. A kept
  // copy put back over its unchanged original therefore remains and has to be removed separately.
  if (from != to && identity(from) != identity(to)) move(from, to);
  return true;
}

// The names must differ, or the entry would be erased right after being set; both callers see to
// that.
void MemoryFileSystem::move(const std::string& from, const std::string& to) {
  const long long id = identity(from);
  files[to] = std::move(files[from]);
  files.erase(from);
  ids_.erase(from);
  ids_[to] = id;
  // One change for both names, so an image shows the rename done or not done, never half of it.
  record(to, id, from);
}

}  // namespace testing
}  // namespace kit
