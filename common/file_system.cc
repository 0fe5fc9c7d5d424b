// The disk file system: stdio streams without stdio's buffering, over the platform's own
// operations (file_system_platform.h).
#include "common/file_system.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <random>

#include "common/file_system_platform.h"

namespace kit {

namespace {

// The name of a temporary file: the folder, the prefix and six random letters and digits.
std::string temporaryName(const std::string& folder, const std::string& prefix) {
  static std::mt19937 random(static_cast<unsigned>(
      std::random_device{}() ^
      static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count())));
  static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string name = folder + prefix;
  for (int i = 0; i < 6; ++i) name.push_back(kChars[random() % (sizeof kChars - 1)]);
  return name;
}
constexpr int kTemporaryTries = 100;

long long syncs = 0;

// An open stdio stream shared by a scratch file's sink and source: closed by the last of
// them, or by the sink's close when it is the only one.
struct OpenFile {
  explicit OpenFile(std::FILE* file = nullptr) { adopt(file); }
  ~OpenFile() {
    if (f) std::fclose(f);
  }
  void adopt(std::FILE* file) {
    f = file;
    if (f) std::setvbuf(f, nullptr, _IONBF, 0);  // our own blocks do the buffering
  }
  std::FILE* f = nullptr;
};

class StdioSource : public ByteSource {
 public:
  explicit StdioSource(std::shared_ptr<OpenFile> file) : file_(std::move(file)) {}
  long long read(uint8_t* buf, size_t n) override {
    size_t got = std::fread(buf, 1, n, file_->f);
    if (got == 0 && std::ferror(file_->f)) return -1;
    return static_cast<long long>(got);
  }
  bool seek(int64_t pos) override { return platform::seekFile(file_->f, pos) == 0; }
  int64_t size() override { return platform::fileSize(file_->f); }
  std::unique_ptr<FileIdentity> identity() override { return platform::identityOf(file_->f); }
  std::unique_ptr<MappedBytes> map() override { return platform::mapFile(file_->f); }

 private:
  std::shared_ptr<OpenFile> file_;
};

class StdioSink : public ByteSink {
 public:
  StdioSink(std::shared_ptr<OpenFile> file, Durability durability)
      : file_(std::move(file)), durable_(durability == Durability::kDurable) {}
  bool write(const uint8_t* buf, size_t n) override {
    if (std::fwrite(buf, 1, n, file_->f) != n) return false;
    written_ += static_cast<int64_t>(n);
    if (durable_ && written_ - handedOver_ >= kWritebackStep) {
      // Let the disk start on what is written while the run goes on, so that the sync at
      // close has little left to wait for.
      platform::startWriteback(file_->f, handedOver_, written_ - handedOver_);
      handedOver_ = written_;
    }
    return true;
  }
  bool close() override {
    bool ok = std::fflush(file_->f) == 0;
    if (durable_) {
      ++syncs;
      ok = platform::syncFile(file_->f) == 0 && ok;
    }
    if (file_.use_count() == 1) {  // nothing reads it back: the stream ends here
      ok = std::fclose(file_->f) == 0 && ok;
      file_->f = nullptr;
    }
    file_.reset();
    return ok;
  }
  std::unique_ptr<FileIdentity> identity() override {
    return file_ ? platform::identityOf(file_->f) : nullptr;
  }

 private:
  static constexpr int64_t kWritebackStep = 4 << 20;

  std::shared_ptr<OpenFile> file_;
  bool durable_;
  int64_t written_ = 0;
  int64_t handedOver_ = 0;  // bytes whose writeback has been started
};

class StdioScratchFile : public ScratchFile {
 public:
  StdioScratchFile() : file_(std::make_shared<OpenFile>()) {}
  void adopt(std::FILE* f) { file_->adopt(f); }
  std::unique_ptr<ByteSink> writer() override {
    return std::make_unique<StdioSink>(file_, Durability::kScratch);
  }
  std::unique_ptr<ByteSource> reader() override {
    if (platform::seekFile(file_->f, 0) != 0) return nullptr;
    return std::make_unique<StdioSource>(file_);
  }

 private:
  std::shared_ptr<OpenFile> file_;
};

class DiskFileSystem : public FileSystem {
 public:
  std::unique_ptr<ByteSource> openForReading(const std::string& name) override {
    std::FILE* f = platform::openForReading(name);
    return f ? std::make_unique<StdioSource>(std::make_shared<OpenFile>(f)) : nullptr;
  }

  // Everything a new file's sink needs is allocated before the file is made, so that memory
  // that runs out leaves no file behind that the run does not know of.
  std::unique_ptr<ByteSink> create(const std::string& name, Durability durability) override {
    auto file = std::make_shared<OpenFile>();
    auto sink = std::make_unique<StdioSink>(file, durability);
    std::FILE* f = platform::createNew(name, false);
    if (!f) return nullptr;
    file->adopt(f);
    return sink;
  }

  std::unique_ptr<ScratchFile> createScratch(const std::string& name) override {
    auto scratch = std::make_unique<StdioScratchFile>();
    std::FILE* f = platform::createNew(name, true);
    if (!f) return nullptr;
    scratch->adopt(f);
    return scratch;
  }

  std::unique_ptr<ByteSink> createTemporary(const std::string& finalName, const std::string& prefix,
                                            Durability durability,
                                            std::string* temporary) override {
    const std::string folder = platform::folderOf(finalName);
    auto file = std::make_shared<OpenFile>();
    auto sink = std::make_unique<StdioSink>(file, durability);
    for (int i = 0; i < kTemporaryTries; ++i) {
      *temporary = temporaryName(folder, prefix);
      if (std::FILE* f = platform::createNew(*temporary, false)) {
        file->adopt(f);
        return sink;
      }
      if (errno != EEXIST) break;
    }
    return nullptr;
  }

  bool remove(const std::string& name) override { return platform::removeFile(name); }
  bool renameNoReplace(const std::string& from, const std::string& to) override {
    return platform::renameNoReplace(from, to);
  }
  bool renameReplacing(const std::string& from, const std::string& to) override {
    return platform::renameReplacing(from, to);
  }
  bool sameFile(const std::string& a, const std::string& b) override {
    return platform::sameFile(a, b);
  }
  FileKind kind(const std::string& name) override { return platform::kind(name); }
  bool keepAside(const std::string& name, const std::string& aside, bool* moved) override {
    return platform::keepAside(name, aside, moved);
  }
  bool replaceable(const std::string& name) override { return platform::replaceable(name); }
  bool syncFolder(const std::string& folder) override { return platform::syncFolder(folder); }
  std::vector<std::string> listFolder(const std::string& folder) override {
    return platform::listFolder(folder);
  }
  LockResult lockFolder(const std::string& folder, std::unique_ptr<FolderLock>* lock) override {
    return platform::lockFolder(folder, lock);
  }
};

}  // namespace

long long fileSyncCount() { return syncs; }

void prepareFileOperations() { platform::prepareProcess(); }

bool isBareName(const std::string& name) { return platform::isBareName(name); }

bool nameEndsWith(const std::string& name, const std::string& suffix) {
  return platform::nameEndsWith(name, suffix);
}

bool namesEqual(const std::string& a, const std::string& b) { return platform::namesEqual(a, b); }

std::string folderOf(const std::string& path) { return platform::folderOf(path); }

std::string makeTemporaryName(const std::string& beside, const std::string& prefix) {
  return temporaryName(platform::folderOf(beside), prefix);
}

size_t lastPartLength(const std::string& path) {
  return platform::nameLength(path.substr(platform::folderOf(path).size()));
}

FileSystem& diskFileSystem() {
  static DiskFileSystem fs;
  return fs;
}

}  // namespace kit
