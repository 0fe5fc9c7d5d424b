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

std::unique_ptr<ByteSink> MemoryFileSystem::create(const std::string& name, Durability) {
  if (files.count(name)) return nullptr;  // created new, never over an entry
  return std::make_unique<MemorySink>(&files[name]);
}

namespace {
// Written into the file's bytes in the map, read back from them.
class MemoryScratchFile : public ScratchFile {
 public:
  explicit MemoryScratchFile(std::string* bytes) : bytes_(bytes) {}
  std::unique_ptr<ByteSink> writer() override { return std::make_unique<MemorySink>(bytes_); }
  std::unique_ptr<ByteSource> reader() override { return std::make_unique<MemorySource>(*bytes_); }

 private:
  std::string* bytes_;
};
}  // namespace

std::unique_ptr<ScratchFile> MemoryFileSystem::createScratch(const std::string& name) {
  if (files.count(name)) return nullptr;
  return std::make_unique<MemoryScratchFile>(&files[name]);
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
  if (!files.count(name) || files.count(aside)) return false;
  files[aside] = files[name];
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
  if (!files.count(from) || files.count(to)) return false;
  files[to] = std::move(files[from]);
  files.erase(from);
  return true;
}

bool MemoryFileSystem::renameReplacing(const std::string& from, const std::string& to) {
  if (!files.count(from)) return false;
  if (from == to) return true;
  files[to] = std::move(files[from]);
  files.erase(from);
  return true;
}

}  // namespace testing
}  // namespace kit
