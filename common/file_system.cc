#include "common/file_system.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdio>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>
#endif

namespace kit {

namespace {

#ifdef _WIN32
int seekFile(std::FILE* f, int64_t pos) { return _fseeki64(f, pos, SEEK_SET); }
int64_t fileSize(std::FILE* f) {
  struct _stat64 st;
  return _fstat64(_fileno(f), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}
bool isFolder(std::FILE* f) {
  struct _stat64 st;
  return _fstat64(_fileno(f), &st) == 0 && (st.st_mode & _S_IFDIR) != 0;
}
int syncFile(std::FILE* f) { return _commit(_fileno(f)); }
void startWriteback(std::FILE*, int64_t, int64_t) {}
#else
int seekFile(std::FILE* f, int64_t pos) { return fseeko(f, static_cast<off_t>(pos), SEEK_SET); }
int64_t fileSize(std::FILE* f) {
  struct stat st;
  return fstat(fileno(f), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}
bool isFolder(std::FILE* f) {
  struct stat st;
  return fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode);
}
int syncFile(std::FILE* f) {
  // Pipes, terminals and some special files cannot be synced; that is no write failure.
  if (fsync(fileno(f)) == 0 || errno == EINVAL || errno == EROFS) return 0;
  return -1;
}
// Starts writing a range of the file to the disk without waiting for it; only a hint, so its
// outcome is ignored: the sync at close is what makes the bytes durable.
void startWriteback(std::FILE* f, int64_t offset, int64_t length) {
#ifdef SYNC_FILE_RANGE_WRITE
  sync_file_range(fileno(f), static_cast<off64_t>(offset), static_cast<off64_t>(length),
                  SYNC_FILE_RANGE_WRITE);
#else
  (void)f;
  (void)offset;
  (void)length;
#endif
}
#endif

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
  bool seek(int64_t pos) override { return seekFile(f_, pos) == 0; }
  int64_t size() override { return fileSize(f_); }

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
      startWriteback(f_, handedOver_, written_ - handedOver_);
      handedOver_ = written_;
    }
    return true;
  }
  bool close() override {
    bool ok = std::fflush(f_) == 0;
    if (durable_) ok = syncFile(f_) == 0 && ok;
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
    std::FILE* f = std::fopen(name.c_str(), "rb");
    if (!f) return nullptr;
    if (isFolder(f)) {
      std::fclose(f);
      return nullptr;
    }
    return std::make_unique<StdioSource>(f);
  }

  std::unique_ptr<ByteSink> create(const std::string& name, Durability durability) override {
    std::FILE* f = std::fopen(name.c_str(), "wb");
    if (!f) return nullptr;
    return std::make_unique<StdioSink>(f, durability);
  }

  bool remove(const std::string& name) override { return std::remove(name.c_str()) == 0; }

  bool renameNoReplace(const std::string& from, const std::string& to) override;
  bool sameFile(const std::string& a, const std::string& b) override;
};

#ifdef _WIN32

bool DiskFileSystem::renameNoReplace(const std::string& from, const std::string& to) {
  // Without MOVEFILE_REPLACE_EXISTING, MoveFileEx refuses an existing target.
  return MoveFileExA(from.c_str(), to.c_str(), 0) != 0;
}

bool DiskFileSystem::sameFile(const std::string& a, const std::string& b) {
  auto identify = [](const std::string& name, BY_HANDLE_FILE_INFORMATION* info) {
    HANDLE h = CreateFileA(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    bool ok = GetFileInformationByHandle(h, info) != 0;
    CloseHandle(h);
    return ok;
  };
  BY_HANDLE_FILE_INFORMATION x, y;
  if (!identify(a, &x) || !identify(b, &y)) return false;
  return x.dwVolumeSerialNumber == y.dwVolumeSerialNumber && x.nFileIndexHigh == y.nFileIndexHigh &&
         x.nFileIndexLow == y.nFileIndexLow;
}

#else

bool DiskFileSystem::renameNoReplace(const std::string& from, const std::string& to) {
#ifdef RENAME_NOREPLACE
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
#endif
  // A file system without the atomic form: a hard link fails on an existing name, and
  // the old name then goes.
  if (link(from.c_str(), to.c_str()) == 0) {
    unlink(from.c_str());
    return true;
  }
  if (errno == EEXIST) return false;
  // No hard links either (FAT, some network shares): check, then rename.
  struct stat st;
  if (lstat(to.c_str(), &st) == 0 || errno != ENOENT) return false;
  return std::rename(from.c_str(), to.c_str()) == 0;
}

bool DiskFileSystem::sameFile(const std::string& a, const std::string& b) {
  struct stat x, y;
  if (stat(a.c_str(), &x) != 0 || stat(b.c_str(), &y) != 0) return false;
  return x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

#endif

}  // namespace

FileSystem& diskFileSystem() {
  static DiskFileSystem fs;
  return fs;
}

}  // namespace kit
