// The file operations of file_system_platform.h on POSIX systems.
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <new>

#include "common/file_system_platform.h"

namespace kit {
namespace platform {

void prepareProcess() { std::signal(SIGXFSZ, SIG_IGN); }

// Opens without waiting (a FIFO without a writer would block), then keeps the descriptor only
// when it leads to a regular file.
std::FILE* openForReading(const std::string& name) {
  int fd = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    close(fd);
    return nullptr;
  }
  std::FILE* f = fdopen(fd, "rb");
  if (!f) close(fd);
  return f;
}

std::FILE* createNew(const std::string& name, bool readBack) {
  int fd = open(name.c_str(),
                (readBack ? O_RDWR : O_WRONLY) | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  std::FILE* f = fdopen(fd, readBack ? "w+b" : "wb");
  if (!f) close(fd);
  return f;
}

bool removeFile(const std::string& name) { return unlink(name.c_str()) == 0; }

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

// Its outcome is ignored: the sync at close is what makes the bytes durable.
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

std::string folderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

size_t nameLength(const std::string& name) { return name.size(); }

bool namesEqual(const std::string& a, const std::string& b) { return a == b; }

bool nameEndsWith(const std::string& name, const std::string& suffix) {
  return name.size() >= suffix.size() &&
         name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool isBareName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\\') == std::string::npos && name.find('\0') == std::string::npos;
}

bool renameNoReplace(const std::string& from, const std::string& to) {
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

bool renameReplacing(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0;
}

FileKind kind(const std::string& name) {
  struct stat st;
  if (stat(name.c_str(), &st) != 0) return errno == ENOENT ? FileKind::kMissing : FileKind::kOther;
  return S_ISREG(st.st_mode) ? FileKind::kRegular : FileKind::kOther;
}

bool sameFile(const std::string& a, const std::string& b) {
  struct stat x, y;
  if (stat(a.c_str(), &x) != 0 || stat(b.c_str(), &y) != 0) return false;
  return x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

bool keepAside(const std::string& name, const std::string& aside, bool* moved) {
  *moved = false;
  if (link(name.c_str(), aside.c_str()) == 0) return true;
  if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP && errno != ENOSYS &&
      errno != EMLINK)
    return false;
  // No hard links here (FAT, some network shares): the file moves aside for a moment.
  struct stat st;
  if (lstat(aside.c_str(), &st) == 0 || errno != ENOENT) return false;
  *moved = std::rename(name.c_str(), aside.c_str()) == 0;
  return *moved;
}

bool replaceable(const std::string& name) {
  struct stat file, folder;
  if (lstat(name.c_str(), &file) != 0) return errno == ENOENT;
  const std::string dir = folderOf(name).empty() ? "." : folderOf(name);
  if (stat(dir.c_str(), &folder) != 0 || access(dir.c_str(), W_OK | X_OK) != 0) return false;
  // In a sticky folder (as /tmp) only the owner of a file or of the folder may replace it.
  const uid_t me = geteuid();
  return !(folder.st_mode & S_ISVTX) || me == 0 || file.st_uid == me || folder.st_uid == me;
}

bool syncFolder(const std::string& folder) {
  int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  // Some file systems cannot sync a folder; that is no failure.
  bool ok = fsync(fd) == 0 || errno == EINVAL || errno == EROFS;
  close(fd);
  return ok;
}

namespace {

// The names of an open folder's entries; the folder is closed on every way out (memory that
// runs out while the names are gathered included).
std::vector<std::string> entriesOf(DIR* d) {
  struct Closer {
    DIR* d;
    ~Closer() { closedir(d); }
  } closer{d};
  std::vector<std::string> names;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  return names;
}

}  // namespace

std::vector<std::string> listFolder(const std::string& folder) {
  DIR* d = opendir(folder.empty() ? "." : folder.c_str());
  return d ? entriesOf(d) : std::vector<std::string>();
}

namespace {

class DescriptorIdentity : public FileIdentity {
 public:
  DescriptorIdentity(int fd, const struct stat& st) : fd_(fd), dev_(st.st_dev), ino_(st.st_ino) {}
  ~DescriptorIdentity() override { close(fd_); }
  bool isAt(const std::string& name) override {
    struct stat st;
    return lstat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == dev_ &&
           st.st_ino == ino_;
  }

 private:
  int fd_;  // held open, so that the file's number stays its own
  dev_t dev_;
  ino_t ino_;
};

// The folder's descriptor, flocked; every operation on its entries goes through it.
class FlockedFolder : public FolderLock {
 public:
  explicit FlockedFolder(int fd) : fd_(fd) {}
  ~FlockedFolder() override { close(fd_); }  // closing the descriptor releases the lock

  std::vector<std::string> list() override {
    int fd = openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return {};
    DIR* d = fdopendir(fd);
    if (!d) {
      close(fd);
      return {};
    }
    return entriesOf(d);
  }

  EntryInfo inspect(const std::string& name) override {
    EntryInfo info;
    struct stat st;
    if (fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return info;
    info.exists = true;
    info.regular = S_ISREG(st.st_mode);
    info.mine = st.st_uid == geteuid();
    info.links = static_cast<uint64_t>(st.st_nlink);
    return info;
  }

  bool readOwnFile(const std::string& name, size_t limit, std::string* bytes) override {
    int fd = openat(fd_, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 &&
              st.st_uid == geteuid() && static_cast<uint64_t>(st.st_size) <= limit;
    bytes->clear();
    char buf[4096];
    while (ok) {
      ssize_t n = read(fd, buf, sizeof buf);
      if (n == 0) break;
      ok = n > 0 && bytes->size() + static_cast<size_t>(n) <= limit;
      if (ok) bytes->append(buf, static_cast<size_t>(n));
    }
    close(fd);
    return ok;
  }

  bool remove(const std::string& name) override { return unlinkat(fd_, name.c_str(), 0) == 0; }
  bool rename(const std::string& from, const std::string& to) override {
    return renameat(fd_, from.c_str(), fd_, to.c_str()) == 0;
  }
  bool sync() override { return fsync(fd_) == 0 || errno == EINVAL || errno == EROFS; }

 private:
  int fd_;
};

}  // namespace

std::unique_ptr<FileIdentity> identityOf(std::FILE* f) {
  int fd = fcntl(fileno(f), F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return nullptr;
  struct stat st;
  if (fstat(fd, &st) != 0) {
    close(fd);
    return nullptr;
  }
  return std::make_unique<DescriptorIdentity>(fd, st);
}

LockResult lockFolder(const std::string& folder, std::unique_ptr<FolderLock>* lock) {
  const std::string path = folder.empty() ? "." : folder;
  int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A folder that is there but may not be read (mode 0333, say) could not be locked, nor its
  // leftovers looked at; one that is not there holds nothing to lock, and the run finds out.
  if (fd < 0)
    return errno == EACCES || errno == EPERM ? LockResult::kRefused : LockResult::kUnsupported;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const bool busy = errno == EWOULDBLOCK;
    close(fd);
    return busy ? LockResult::kBusy : LockResult::kUnsupported;
  }
  *lock = std::make_unique<FlockedFolder>(fd);
  return LockResult::kHeld;
}

namespace {

// The mappings that the SIGBUS handler may mend: a few slots, filled and emptied outside the
// handler, read inside it.
struct MappingSlot {
  std::atomic<uintptr_t> begin{0}, end{0};
  std::atomic<bool> faulted{false};
};
constexpr int kMappingSlots = 8;
MappingSlot mappingSlots[kMappingSlots];
long pageSize = 0;

// A read of a mapped page that the file no longer has (or that the disk cannot give): a zero
// page takes its place, so that the read gives zeros, and the mapping says it faulted. A
// SIGBUS anywhere else is no mapping's: the default action ends the process as before.
void onBusError(int, siginfo_t* info, void*) {
  const uintptr_t at = reinterpret_cast<uintptr_t>(info->si_addr);
  for (MappingSlot& slot : mappingSlots) {
    if (at >= slot.begin.load() && at < slot.end.load()) {
      void* page = reinterpret_cast<void*>(at & ~static_cast<uintptr_t>(pageSize - 1));
      if (mmap(page, static_cast<size_t>(pageSize), PROT_READ,
               MAP_FIXED | MAP_PRIVATE | MAP_ANONYMOUS, -1, 0) != MAP_FAILED) {
        slot.faulted.store(true);
        return;
      }
    }
  }
  signal(SIGBUS, SIG_DFL);
}

bool installBusHandler() {
  static const bool installed = [] {
    pageSize = sysconf(_SC_PAGESIZE);
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_sigaction = onBusError;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    return pageSize > 0 && sigaction(SIGBUS, &action, nullptr) == 0;
  }();
  return installed;
}

class PosixMappedBytes : public MappedBytes {
 public:
  PosixMappedBytes(void* base, size_t size, MappingSlot* slot)
      : base_(base), size_(size), slot_(slot) {}
  ~PosixMappedBytes() override {
    slot_->begin.store(0);
    slot_->end.store(0);
    munmap(base_, size_);
    slot_->faulted.store(false);
  }
  const uint8_t* data() const override { return static_cast<const uint8_t*>(base_); }
  size_t size() const override { return size_; }
  bool faulted() const override { return slot_->faulted.load(); }

 private:
  void* base_;
  size_t size_;
  MappingSlot* slot_;
};

}  // namespace

std::unique_ptr<MappedBytes> mapFile(std::FILE* f) {
  const int64_t size = fileSize(f);
  if (size <= 0 || static_cast<uint64_t>(size) > SIZE_MAX / 2 || !installBusHandler())
    return nullptr;
  MappingSlot* slot = nullptr;
  for (MappingSlot& s : mappingSlots) {
    if (s.end.load() == 0) {
      slot = &s;
      break;
    }
  }
  if (!slot) return nullptr;
  const size_t length = static_cast<size_t>(size);
  void* base = mmap(nullptr, length, PROT_READ, MAP_SHARED, fileno(f), 0);
  if (base == MAP_FAILED) return nullptr;
  slot->faulted.store(false);
  slot->begin.store(reinterpret_cast<uintptr_t>(base));
  slot->end.store(reinterpret_cast<uintptr_t>(base) + length);
  auto mapped =
      std::unique_ptr<MappedBytes>(new (std::nothrow) PosixMappedBytes(base, length, slot));
  if (!mapped) {
    slot->begin.store(0);
    slot->end.store(0);
    munmap(base, length);
  }
  return mapped;
}

}  // namespace platform
}  // namespace kit
