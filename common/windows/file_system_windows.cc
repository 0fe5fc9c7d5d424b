// The file operations of file_system_platform.h on Windows, where names are bytes of the
// ANSI code page.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "common/file_system_platform.h"

namespace kit {
namespace platform {

namespace {
// A file on a disk, not a console, a printer port or a pipe (which would wait for input).
bool onDisk(std::FILE* f) {
  return GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f)))) == FILE_TYPE_DISK;
}
}  // namespace

std::FILE* openForReading(const std::string& name) {
  std::FILE* f = std::fopen(name.c_str(), "rb");
  if (f && !onDisk(f)) {
    std::fclose(f);
    return nullptr;
  }
  return f;
}

std::FILE* createNew(const std::string& name, bool readBack) {
  int fd = _open(name.c_str(), (readBack ? _O_RDWR : _O_WRONLY) | _O_CREAT | _O_EXCL | _O_BINARY,
                 _S_IREAD | _S_IWRITE);
  if (fd < 0) return nullptr;
  std::FILE* f = _fdopen(fd, readBack ? "w+b" : "wb");
  if (!f) _close(fd);
  return f;
}

bool removeFile(const std::string& name) { return DeleteFileA(name.c_str()) != 0; }

int seekFile(std::FILE* f, int64_t pos) { return _fseeki64(f, pos, SEEK_SET); }

int64_t fileSize(std::FILE* f) {
  struct _stat64 st;
  return _fstat64(_fileno(f), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

int syncFile(std::FILE* f) { return _commit(_fileno(f)); }

void startWriteback(std::FILE*, int64_t, int64_t) {}

// 0x5C can be the second byte of a double-byte character of the ANSI code page.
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

size_t nameLength(const std::string& name) {
  if (name.empty()) return 0;
  int units =
      MultiByteToWideChar(CP_ACP, 0, name.data(), static_cast<int>(name.size()), nullptr, 0);
  return units > 0 ? static_cast<size_t>(units) : name.size();
}

bool renameNoReplace(const std::string& from, const std::string& to) {
  // Without MOVEFILE_REPLACE_EXISTING, MoveFileEx refuses an existing target.
  return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH) != 0;
}

bool renameReplacing(const std::string& from, const std::string& to) {
  return MoveFileExA(from.c_str(), to.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

FileKind kind(const std::string& name) {
  DWORD attributes = GetFileAttributesA(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return FileKind::kMissing;
  return attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE) ? FileKind::kOther
                                                                         : FileKind::kRegular;
}

bool sameFile(const std::string& a, const std::string& b) {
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

bool keepAside(const std::string& name, const std::string& aside, bool* moved) {
  *moved = false;
  if (CreateHardLinkA(aside.c_str(), name.c_str(), nullptr)) return true;
  // No hard links on this volume (FAT, some shares): the file moves aside for a moment.
  *moved = MoveFileExA(name.c_str(), aside.c_str(), MOVEFILE_WRITE_THROUGH) != 0;
  return *moved;
}

bool replaceable(const std::string& name) {
  DWORD attributes = GetFileAttributesA(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return GetLastError() == ERROR_FILE_NOT_FOUND;
  if (attributes & FILE_ATTRIBUTE_READONLY) return false;
  // Held by another program that does not share deletion (open in an editor, say).
  HANDLE h = CreateFileA(name.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  CloseHandle(h);
  return true;
}

// Every rename is written through to the disk as it is made.
bool syncFolder(const std::string&) { return true; }

std::vector<std::string> listFolder(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA found;
  HANDLE h = FindFirstFileA((folder + "*").c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return names;
  do {
    std::string name = found.cFileName;
    if (name != "." && name != "..") names.push_back(name);
  } while (FindNextFileA(h, &found));
  FindClose(h);
  return names;
}

namespace {
class MutexLock : public FolderLock {
 public:
  explicit MutexLock(HANDLE mutex) : mutex_(mutex) {}
  ~MutexLock() override {
    ReleaseMutex(mutex_);
    CloseHandle(mutex_);
  }

 private:
  HANDLE mutex_;
};
}  // namespace

LockResult lockFolder(const std::string& folder, std::unique_ptr<FolderLock>* lock) {
  // The mutex is named after the folder's full path, folded to upper case, as a hash (a
  // mutex's name may not hold a backslash).
  char full[MAX_PATH * 4];
  DWORD n = GetFullPathNameA(folder.empty() ? "." : folder.c_str(), sizeof full, full, nullptr);
  if (n == 0 || n >= sizeof full) return LockResult::kUnsupported;
  // Upper case for the ASCII letters, as the file system folds them (kernel32 only: no
  // user32 for CharUpper); the second byte of a double-byte character stays.
  for (DWORD i = 0; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(full[i]);
    if (IsDBCSLeadByte(c) && i + 1 < n) {
      ++i;
    } else if (c >= 'a' && c <= 'z') {
      full[i] = static_cast<char>(c - 'a' + 'A');
    }
  }
  while (n > 3 && (full[n - 1] == '\\' || full[n - 1] == '/')) --n;  // "C:\" keeps its own
  uint64_t hash = 0xCBF29CE484222325ull;
  for (DWORD i = 0; i < n; ++i) {
    hash ^= static_cast<unsigned char>(full[i] == '/' ? '\\' : full[i]);
    hash *= 0x100000001B3ull;
  }
  char name[64];
  std::snprintf(name, sizeof name, "Local\\gpi-text-kit-%016llx",
                static_cast<unsigned long long>(hash));
  HANDLE mutex = CreateMutexA(nullptr, FALSE, name);
  if (!mutex) return LockResult::kUnsupported;
  DWORD waited = WaitForSingleObject(mutex, 0);
  if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
    CloseHandle(mutex);
    return LockResult::kBusy;
  }
  *lock = std::make_unique<MutexLock>(mutex);
  return LockResult::kHeld;
}

}  // namespace platform
}  // namespace kit
