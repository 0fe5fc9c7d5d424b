#include "common/file_system.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <random>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>
#endif

namespace kit {

namespace {

// The name of a temporary file: a fixed prefix and six random letters and digits.
std::string temporaryName(const std::string& folder) {
  static std::mt19937 random(static_cast<unsigned>(
      std::random_device{}() ^
      static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count())));
  static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string name = folder + ".csvmask-";
  for (int i = 0; i < 6; ++i) name.push_back(kChars[random() % (sizeof kChars - 1)]);
  return name;
}
constexpr int kTemporaryTries = 100;

#ifdef _WIN32

int seekFile(std::FILE* f, int64_t pos) { return _fseeki64(f, pos, SEEK_SET); }
int64_t fileSize(std::FILE* f) {
  struct _stat64 st;
  return _fstat64(_fileno(f), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}
int syncFile(std::FILE* f) { return _commit(_fileno(f)); }
void startWriteback(std::FILE*, int64_t, int64_t) {}

// A file on a disk, not a console, a printer port or a pipe (which would wait for input).
bool onDisk(std::FILE* f) {
  return GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f)))) == FILE_TYPE_DISK;
}
std::FILE* openRegular(const std::string& name, const char* mode) {
  std::FILE* f = std::fopen(name.c_str(), mode);
  if (f && !onDisk(f)) {
    std::fclose(f);
    return nullptr;
  }
  return f;
}

// The folder part of a path, separator included; "" for a bare name. The name is in the
// ANSI code page, where 0x5C can be the second byte of a double-byte character.
std::string folderOf(const std::string& path) {
  size_t end = 0;
  for (size_t i = 0; i < path.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(path[i]);
    if (IsDBCSLeadByte(c) && i + 1 < path.size()) {
      ++i;
    } else if (c == '\\' || c == '/' || c == ':') {
      end = i + 1;
    }
  }
  return path.substr(0, end);
}

std::FILE* createNew(const std::string& name) {
  int fd = _open(name.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
  if (fd < 0) return nullptr;
  std::FILE* f = _fdopen(fd, "wb");
  if (!f) _close(fd);
  return f;
}

#else

int seekFile(std::FILE* f, int64_t pos) { return fseeko(f, static_cast<off_t>(pos), SEEK_SET); }
int64_t fileSize(std::FILE* f) {
  struct stat st;
  return fstat(fileno(f), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}
int syncFile(std::FILE* f) {
  // Some file systems cannot sync; that is no write failure.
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

// Opens without waiting (a FIFO without a writer, or without a reader, would block), then
// keeps the descriptor only when it leads to a regular file.
std::FILE* openRegular(const std::string& name, const char* mode) {
  const bool reading = mode[0] == 'r';
  int flags = reading ? O_RDONLY : O_WRONLY | O_CREAT | O_TRUNC;
  int fd = open(name.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    close(fd);
    return nullptr;
  }
  std::FILE* f = fdopen(fd, mode);
  if (!f) close(fd);
  return f;
}

std::string folderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

std::FILE* createNew(const std::string& name) {
  int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  std::FILE* f = fdopen(fd, "wb");
  if (!f) close(fd);
  return f;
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
    std::FILE* f = openRegular(name, "rb");
    return f ? std::make_unique<StdioSource>(f) : nullptr;
  }

  std::unique_ptr<ByteSink> create(const std::string& name, Durability durability) override {
    std::FILE* f = openRegular(name, "wb");
    return f ? std::make_unique<StdioSink>(f, durability) : nullptr;
  }

  std::unique_ptr<ByteSink> createTemporary(const std::string& finalName, Durability durability,
                                            std::string* temporary) override {
    const std::string folder = folderOf(finalName);
    for (int i = 0; i < kTemporaryTries; ++i) {
      *temporary = temporaryName(folder);
      if (std::FILE* f = createNew(*temporary)) return std::make_unique<StdioSink>(f, durability);
      if (errno != EEXIST) break;
    }
    return nullptr;
  }

  bool remove(const std::string& name) override { return std::remove(name.c_str()) == 0; }

  bool renameNoReplace(const std::string& from, const std::string& to) override;
  bool renameReplacing(const std::string& from, const std::string& to) override;
  bool sameFile(const std::string& a, const std::string& b) override;
  FileKind kind(const std::string& name) override;
};

#ifdef _WIN32

bool DiskFileSystem::renameNoReplace(const std::string& from, const std::string& to) {
  // Without MOVEFILE_REPLACE_EXISTING, MoveFileEx refuses an existing target.
  return MoveFileExA(from.c_str(), to.c_str(), 0) != 0;
}

bool DiskFileSystem::renameReplacing(const std::string& from, const std::string& to) {
  return MoveFileExA(from.c_str(), to.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

FileKind DiskFileSystem::kind(const std::string& name) {
  DWORD attributes = GetFileAttributesA(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return FileKind::kMissing;
  return attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE) ? FileKind::kOther
                                                                         : FileKind::kRegular;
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

bool DiskFileSystem::renameReplacing(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0;
}

FileKind DiskFileSystem::kind(const std::string& name) {
  struct stat st;
  if (stat(name.c_str(), &st) != 0) return errno == ENOENT ? FileKind::kMissing : FileKind::kOther;
  return S_ISREG(st.st_mode) ? FileKind::kRegular : FileKind::kOther;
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
