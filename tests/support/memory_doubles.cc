#include "tests/support/memory_doubles.h"

#include <algorithm>
#include <cstring>

namespace kit {
namespace testing {

long long MemorySource::read(uint8_t* buf, size_t n) {
  if (failAt_ >= 0 && pos_ >= failAt_) return -1;
  int64_t left = static_cast<int64_t>(bytes_.size()) - pos_;
  if (left <= 0) return 0;
  size_t count = std::min({n, chunk_, static_cast<size_t>(left)});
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

ByteReader memoryReader(std::string bytes, size_t chunk) {
  return ByteReader(std::make_unique<MemorySource>(std::move(bytes), -1, chunk));
}
ByteWriter memoryWriter(std::string* out) { return ByteWriter(std::make_unique<MemorySink>(out)); }

std::unique_ptr<ByteSource> MemoryFileSystem::openForReading(const std::string& name) {
  auto it = files.find(name);
  return it == files.end() ? nullptr : std::make_unique<MemorySource>(it->second);
}

namespace {

// A sink into a file's bytes whose writes and close count as steps of the file system.
class StepSink : public ByteSink {
 public:
  StepSink(MemoryFileSystem& fs, std::string* bytes) : fs_(fs), bytes_(bytes) {}
  bool write(const uint8_t* buf, size_t n) override {
    if (!fs_.step()) return false;
    bytes_->append(reinterpret_cast<const char*>(buf), n);
    return true;
  }
  bool close() override { return fs_.step(); }

 private:
  MemoryFileSystem& fs_;
  std::string* bytes_;
};

// Written into the file's bytes in the map, read back from them.
class MemoryScratchFile : public ScratchFile {
 public:
  MemoryScratchFile(MemoryFileSystem& fs, std::string* bytes) : fs_(fs), bytes_(bytes) {}
  std::unique_ptr<ByteSink> writer() override { return std::make_unique<StepSink>(fs_, bytes_); }
  std::unique_ptr<ByteSource> reader() override { return std::make_unique<MemorySource>(*bytes_); }

 private:
  MemoryFileSystem& fs_;
  std::string* bytes_;
};

}  // namespace

void MemoryFileSystem::link(const std::string& name, const std::string& existing) {
  files[name] = files.at(existing);
  ids_[name] = identity(existing);
}

std::unique_ptr<ByteSink> MemoryFileSystem::create(const std::string& name, Durability) {
  if (!step() || files.count(name)) return nullptr;  // created new, never over an entry
  ids_[name] = ++lastId_;
  return std::make_unique<StepSink>(*this, &files[name]);
}

std::unique_ptr<ScratchFile> MemoryFileSystem::createScratch(const std::string& name) {
  if (!step() || files.count(name)) return nullptr;
  ids_[name] = ++lastId_;
  return std::make_unique<MemoryScratchFile>(*this, &files[name]);
}

bool MemoryFileSystem::remove(const std::string& name) {
  if (!step() || !files.count(name)) return false;
  files.erase(name);
  ids_.erase(name);
  return true;
}

std::unique_ptr<ByteSink> MemoryFileSystem::createTemporary(const std::string& finalName,
                                                            const std::string& prefix,
                                                            Durability durability,
                                                            std::string* temporaryName) {
  size_t slash = finalName.rfind('/');
  std::string folder = slash == std::string::npos ? "" : finalName.substr(0, slash + 1);
  *temporaryName = folder + prefix + std::to_string(++temporaries_);
  return create(*temporaryName, durability);
}

bool MemoryFileSystem::keepAside(const std::string& name, const std::string& aside, bool* moved) {
  *moved = false;
  if (!step() || !files.count(name) || files.count(aside)) return false;
  link(aside, name);
  return true;
}

std::vector<std::string> MemoryFileSystem::listFolder(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& [name, bytes] : files) {
    if (name.compare(0, folder.size(), folder) == 0 &&
        name.find('/', folder.size()) == std::string::npos)
      names.push_back(name.substr(folder.size()));
  }
  return names;
}

bool MemoryFileSystem::renameNoReplace(const std::string& from, const std::string& to) {
  if (!step() || !files.count(from) || files.count(to)) return false;
  move(from, to);
  return true;
}

bool MemoryFileSystem::renameReplacing(const std::string& from, const std::string& to) {
  if (!step() || !files.count(from)) return false;
  if (from != to) move(from, to);
  return true;
}

void MemoryFileSystem::move(const std::string& from, const std::string& to) {
  const long long id = identity(from);
  files[to] = std::move(files[from]);
  files.erase(from);
  ids_.erase(from);
  ids_[to] = id;
}

}  // namespace testing
}  // namespace kit
