// The file operations of file_system_platform.h on Windows. Names are UTF-8, handed to the
// wide-character interfaces (common/windows/unicode_windows.h).
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "common/file_system_platform.h"
#include "common/windows/unicode_windows.h"

namespace kit {
namespace platform {

using windows::toWide;

namespace {
// A file on a disk, not a console, a printer port or a pipe (which would wait for input).
bool onDisk(std::FILE* f) {
  return GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f)))) == FILE_TYPE_DISK;
}
}  // namespace

std::FILE* openForReading(const std::string& name) {
  std::FILE* f = _wfopen(toWide(name).c_str(), L"rb");
  if (f && !onDisk(f)) {
    std::fclose(f);
    return nullptr;
  }
  return f;
}

std::FILE* createNew(const std::string& name, bool readBack) {
  int fd = _wopen(toWide(name).c_str(),
                  (readBack ? _O_RDWR : _O_WRONLY) | _O_CREAT | _O_EXCL | _O_BINARY,
                  _S_IREAD | _S_IWRITE);
  if (fd < 0) return nullptr;
  std::FILE* f = _fdopen(fd, readBack ? "w+b" : "wb");
  if (!f) _close(fd);
  return f;
}

bool removeFile(const std::string& name) { return DeleteFileW(toWide(name).c_str()) != 0; }

int seekFile(std::FILE* f, int64_t pos) { return _fseeki64(f, pos, SEEK_SET); }

int64_t fileSize(std::FILE* f) {
  struct _stat64 st;
  return _fstat64(_fileno(f), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

int syncFile(std::FILE* f) { return _commit(_fileno(f)); }

void startWriteback(std::FILE*, int64_t, int64_t) {}

// In UTF-8 no byte of a character of more than one byte is a separator.
std::string folderOf(const std::string& path) {
  const size_t last = path.find_last_of("\\/:");
  return last == std::string::npos ? "" : path.substr(0, last + 1);
}

size_t nameLength(const std::string& name) { return toWide(name).size(); }

bool renameNoReplace(const std::string& from, const std::string& to) {
  // Without MOVEFILE_REPLACE_EXISTING, MoveFileEx refuses an existing target.
  return MoveFileExW(toWide(from).c_str(), toWide(to).c_str(), MOVEFILE_WRITE_THROUGH) != 0;
}

bool renameReplacing(const std::string& from, const std::string& to) {
  return MoveFileExW(toWide(from).c_str(), toWide(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

FileKind kind(const std::string& name) {
  DWORD attributes = GetFileAttributesW(toWide(name).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return FileKind::kMissing;
  return attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE) ? FileKind::kOther
                                                                         : FileKind::kRegular;
}

bool sameFile(const std::string& a, const std::string& b) {
  auto identify = [](const std::string& name, BY_HANDLE_FILE_INFORMATION* info) {
    HANDLE h =
        CreateFileW(toWide(name).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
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
  if (CreateHardLinkW(toWide(aside).c_str(), toWide(name).c_str(), nullptr)) return true;
  // No hard links on this volume (FAT, some shares): the file moves aside for a moment.
  *moved = MoveFileExW(toWide(name).c_str(), toWide(aside).c_str(), MOVEFILE_WRITE_THROUGH) != 0;
  return *moved;
}

bool replaceable(const std::string& name) {
  const std::wstring wide = toWide(name);
  DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return GetLastError() == ERROR_FILE_NOT_FOUND;
  if (attributes & FILE_ATTRIBUTE_READONLY) return false;
  // Held by another program that does not share deletion (open in an editor, say).
  HANDLE h =
      CreateFileW(wide.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  CloseHandle(h);
  return true;
}

// Every rename is written through to the disk as it is made.
bool syncFolder(const std::string&) { return true; }

std::vector<std::string> listFolder(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW found;
  HANDLE h = FindFirstFileW(toWide(folder + "*").c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return names;
  do {
    std::string name = windows::toUtf8(found.cFileName);
    if (name != "." && name != "..") names.push_back(name);
  } while (FindNextFileW(h, &found));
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
  // The mutex is named after the folder's full path, its ASCII letters in upper case as the
  // file system folds them, as a hash (a mutex's name may not hold a backslash).
  wchar_t full[4 * MAX_PATH];
  const std::wstring wide = toWide(folder.empty() ? "." : folder);
  DWORD n = GetFullPathNameW(wide.c_str(), sizeof full / sizeof *full, full, nullptr);
  if (n == 0 || n >= sizeof full / sizeof *full) return LockResult::kUnsupported;
  while (n > 3 && (full[n - 1] == L'\\' || full[n - 1] == L'/')) --n;  // "C:\" keeps its own
  uint64_t hash = 0xCBF29CE484222325ull;
  for (DWORD i = 0; i < n; ++i) {
    wchar_t c = full[i] == L'/' ? L'\\' : full[i];
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
    hash ^= static_cast<uint64_t>(c);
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
