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

// Our own blocks do the buffering, so stdio is set to pass them straight through.
class StdioSource : public ByteSource {
 public:
  explicit StdioSource(std::FILE* f) : f_(f) { std::setvbuf(f_, nullptr, _IONBF, 0); }
  ~StdioSource() override { std::fclose(f_); }
  long long read(uint8_t* buf, size_t n) override {
    size_t got = std::fread(buf, 1, n, f_);
    if (got == 0 && std::ferror(f_)) return -1;
    return static_cast<long long>(got);
  }
  bool seek(int64_t pos) override { return platform::seekFile(f_, pos) == 0; }
  int64_t size() override { return platform::fileSize(f_); }

 private:
  std::FILE* f_;
};

class StdioSink : public ByteSink {
 public:
  StdioSink(std::FILE* f, Durability durability)
      : f_(f), durable_(durability == Durability::kDurable) {
    std::setvbuf(f_, nullptr, _IONBF, 0);
  }
  ~StdioSink() override {
    if (f_) std::fclose(f_);
  }
  bool write(const uint8_t* buf, size_t n) override {
    if (std::fwrite(buf, 1, n, f_) != n) return false;
    written_ += static_cast<int64_t>(n);
    if (durable_ && written_ - handedOver_ >= kWritebackStep) {
      // Let the disk start on what is written while the run goes on, so that the sync at
      // close has little left to wait for.
      platform::startWriteback(f_, handedOver_, written_ - handedOver_);
      handedOver_ = written_;
    }
    return true;
  }
  bool close() override {
    bool ok = std::fflush(f_) == 0;
    if (durable_) ok = platform::syncFile(f_) == 0 && ok;
    ok = std::fclose(f_) == 0 && ok;
    f_ = nullptr;
    return ok;
  }

 private:
  static constexpr int64_t kWritebackStep = 4 << 20;

  std::FILE* f_;
  bool durable_;
  int64_t written_ = 0;
  int64_t handedOver_ = 0;  // bytes whose writeback has been started
};

class DiskFileSystem : public FileSystem {
 public:
  std::unique_ptr<ByteSource> openForReading(const std::string& name) override {
    std::FILE* f = platform::openRegular(name, false);
    return f ? std::make_unique<StdioSource>(f) : nullptr;
  }

  std::unique_ptr<ByteSink> create(const std::string& name, Durability durability) override {
    std::FILE* f = platform::openRegular(name, true);
    return f ? std::make_unique<StdioSink>(f, durability) : nullptr;
  }

  std::unique_ptr<ByteSink> createTemporary(const std::string& finalName, const std::string& prefix,
                                            Durability durability,
                                            std::string* temporary) override {
    const std::string folder = platform::folderOf(finalName);
    for (int i = 0; i < kTemporaryTries; ++i) {
      *temporary = temporaryName(folder, prefix);
      if (std::FILE* f = platform::createNew(*temporary))
        return std::make_unique<StdioSink>(f, durability);
      if (errno != EEXIST) break;
    }
    return nullptr;
  }

  bool remove(const std::string& name) override { return std::remove(name.c_str()) == 0; }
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
};

}  // namespace

size_t lastPartLength(const std::string& path) {
  return platform::nameLength(path.substr(platform::folderOf(path).size()));
}

FileSystem& diskFileSystem() {
  static DiskFileSystem fs;
  return fs;
}

}  // namespace kit
