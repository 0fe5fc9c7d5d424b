// The file operations of file_system_platform.h on Windows. Names are UTF-8, handed to the
// wide-character interfaces (common/windows/unicode_windows.h).
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <windows.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <new>

#include "common/file_system_platform.h"
#include "common/windows/unicode_windows.h"

namespace kit {
namespace platform {

using windows::toWide;

namespace {

// A removal or a rename that another program's open file holds up for a moment (a virus
// scanner, the indexer) is tried again for up to a second.
template <typename Operation>
bool retryWhileShared(Operation operation) {
  for (int waited = 0;; waited += 50) {
    if (operation()) return true;
    if (GetLastError() != ERROR_SHARING_VIOLATION || waited >= 1000) return false;
    Sleep(50);
  }
}

// A file on a disk, not a console, a printer port or a pipe (which would wait for input).
bool onDisk(std::FILE* f) {
  return GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f)))) == FILE_TYPE_DISK;
}
}  // namespace

void prepareProcess() {}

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

bool removeFile(const std::string& name) {
  const std::wstring wide = toWide(name);
  return retryWhileShared([&] { return DeleteFileW(wide.c_str()) != 0; });
}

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

// Windows compares names without regard to case; for the kit's suffixes, ASCII letters.
bool namesEqual(const std::string& a, const std::string& b) {
  const std::wstring wa = windows::toWide(a), wb = windows::toWide(b);
  return CompareStringOrdinal(wa.data(), static_cast<int>(wa.size()), wb.data(),
                              static_cast<int>(wb.size()), TRUE) == CSTR_EQUAL;
}

bool nameEndsWith(const std::string& name, const std::string& suffix) {
  if (name.size() < suffix.size()) return false;
  for (size_t i = 0; i < suffix.size(); ++i) {
    char a = name[name.size() - suffix.size() + i], b = suffix[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

bool isBareName(const std::string& name) {
  if (name.empty() || name == "." || name == ".." || name.back() == '.' || name.back() == ' ')
    return false;
  for (char c : name) {
    if (c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20) return false;
  }
  return true;
}

bool renameNoReplace(const std::string& from, const std::string& to) {
  // Without MOVEFILE_REPLACE_EXISTING, MoveFileEx refuses an existing target.
  const std::wstring a = toWide(from), b = toWide(to);
  return retryWhileShared(
      [&] { return MoveFileExW(a.c_str(), b.c_str(), MOVEFILE_WRITE_THROUGH) != 0; });
}

bool renameReplacing(const std::string& from, const std::string& to) {
  const std::wstring a = toWide(from), b = toWide(to);
  return retryWhileShared([&] {
    return MoveFileExW(a.c_str(), b.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) !=
           0;
  });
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
  // Closed on every way out, memory that runs out while the names are gathered included.
  struct Closer {
    HANDLE h;
    ~Closer() { FindClose(h); }
  } closer{h};
  do {
    std::string name = windows::toUtf8(found.cFileName);
    if (name != "." && name != "..") names.push_back(name);
  } while (FindNextFileW(h, &found));
  return names;
}

namespace {

// What identifies a file: its volume and its number there; on FAT and exFAT, whose numbers
// change with a rename, its size and last write instead.
struct FileFacts {
  BY_HANDLE_FILE_INFORMATION info;
  bool fat = false;
};

bool factsOf(HANDLE h, FileFacts* facts) {
  if (!GetFileInformationByHandle(h, &facts->info)) return false;
  wchar_t system[MAX_PATH + 1] = L"";
  facts->fat = GetVolumeInformationByHandleW(h, nullptr, 0, nullptr, nullptr, nullptr, system,
                                             MAX_PATH + 1) &&
               (lstrcmpiW(system, L"FAT") == 0 || lstrcmpiW(system, L"FAT32") == 0 ||
                lstrcmpiW(system, L"exFAT") == 0);
  return true;
}

// Opens the entry `name` itself, a link or a junction not followed.
HANDLE openEntry(const std::wstring& name, DWORD access) {
  return CreateFileW(name.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING,
                     FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

bool isPlainFile(const BY_HANDLE_FILE_INFORMATION& info) {
  return !(info.dwFileAttributes &
           (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE));
}

class HandleIdentity : public FileIdentity {
 public:
  explicit HandleIdentity(const FileFacts& facts) : facts_(facts) {}
  bool isAt(const std::string& name) override {
    HANDLE h = openEntry(toWide(name), 0);
    if (h == INVALID_HANDLE_VALUE) return false;
    FileFacts now;
    bool ok = factsOf(h, &now);
    CloseHandle(h);
    const BY_HANDLE_FILE_INFORMATION &a = facts_.info, &b = now.info;
    if (!ok || !isPlainFile(b) || a.dwVolumeSerialNumber != b.dwVolumeSerialNumber) return false;
    if (facts_.fat) {
      return a.nFileSizeHigh == b.nFileSizeHigh && a.nFileSizeLow == b.nFileSizeLow &&
             a.ftLastWriteTime.dwLowDateTime == b.ftLastWriteTime.dwLowDateTime &&
             a.ftLastWriteTime.dwHighDateTime == b.ftLastWriteTime.dwHighDateTime;
    }
    return a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
  }

 private:
  FileFacts facts_;
};

// The mutex that keeps runs apart; the folder's entries are reached by their paths, since
// Windows has no operations relative to a folder's handle. The names that recovery acts on
// are bare names of the kit's own kinds, which is what protects them here.
class MutexLock : public FolderLock {
 public:
  MutexLock(HANDLE mutex, std::string folder) : mutex_(mutex), folder_(std::move(folder)) {}
  ~MutexLock() override {
    ReleaseMutex(mutex_);
    CloseHandle(mutex_);
  }

  std::vector<std::string> list() override { return listFolder(folder_); }

  EntryInfo inspect(const std::string& name) override {
    EntryInfo entry;
    HANDLE h = openEntry(toWide(folder_ + name), 0);
    if (h == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      entry.exists = error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
      return entry;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileInformationByHandle(h, &info)) {
      entry.exists = true;
      entry.regular = isPlainFile(info);
      entry.mine = true;
      entry.links = info.nNumberOfLinks;
    } else {
      entry.exists = true;
    }
    CloseHandle(h);
    return entry;
  }

  bool readOwnFile(const std::string& name, size_t limit, std::string* bytes) override {
    HANDLE h = openEntry(toWide(folder_ + name), GENERIC_READ);
    if (h == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info;
    bool ok = GetFileInformationByHandle(h, &info) && isPlainFile(info) &&
              info.nNumberOfLinks == 1 && info.nFileSizeHigh == 0 && info.nFileSizeLow <= limit;
    bytes->clear();
    char buf[4096];
    while (ok) {
      DWORD got = 0;
      ok = ReadFile(h, buf, sizeof buf, &got, nullptr) != 0;
      if (!ok || got == 0) break;
      ok = bytes->size() + got <= limit;
      if (ok) bytes->append(buf, got);
    }
    CloseHandle(h);
    return ok;
  }

  bool remove(const std::string& name) override { return removeFile(folder_ + name); }
  bool rename(const std::string& from, const std::string& to) override {
    return renameReplacing(folder_ + from, folder_ + to);
  }
  bool sync() override { return true; }

 private:
  HANDLE mutex_;
  std::string folder_;
};

}  // namespace

std::unique_ptr<FileIdentity> identityOf(std::FILE* f) {
  FileFacts facts;
  if (!factsOf(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f))), &facts)) return nullptr;
  return std::make_unique<HandleIdentity>(facts);
}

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
  // Global: a run of another user, in another session, on the same folder is kept apart too.
  // Two machines on one network share each have their own.
  std::snprintf(name, sizeof name, "Global\\gpi-text-kit-%016llx",
                static_cast<unsigned long long>(hash));
  HANDLE mutex = CreateMutexA(nullptr, FALSE, name);
  // A mutex exists only while a run holds it open: one that this user may not open is another
  // user's run in that folder.
  if (!mutex)
    return GetLastError() == ERROR_ACCESS_DENIED ? LockResult::kBusy : LockResult::kUnsupported;
  DWORD waited = WaitForSingleObject(mutex, 0);
  if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
    CloseHandle(mutex);
    return LockResult::kBusy;
  }
  *lock = std::make_unique<MutexLock>(mutex, folder);
  return LockResult::kHeld;
}

namespace {

// The views that the exception handler may mend: a few slots, filled and emptied outside the
// handler, read inside it.
struct ViewSlot {
  std::atomic<uintptr_t> begin{0}, end{0};
  std::atomic<bool> faulted{false};
  std::atomic<bool> zeroed{false};  // the view was replaced by zero pages
};
constexpr int kViewSlots = 8;
ViewSlot viewSlots[kViewSlots];

// A read of a mapped page that cannot be read (a disk or a network share that fails): the view
// gives way to zero pages at the same addresses, so that the read gives zeros, and the mapping
// says it faulted. Any other exception goes on to the next handler.
LONG CALLBACK onPageError(EXCEPTION_POINTERS* info) {
  const EXCEPTION_RECORD* record = info->ExceptionRecord;
  if (record->ExceptionCode != EXCEPTION_IN_PAGE_ERROR || record->NumberParameters < 2)
    return EXCEPTION_CONTINUE_SEARCH;
  const uintptr_t at = static_cast<uintptr_t>(record->ExceptionInformation[1]);
  for (ViewSlot& slot : viewSlots) {
    const uintptr_t begin = slot.begin.load(), end = slot.end.load();
    if (at < begin || at >= end || slot.zeroed.load()) continue;
    void* base = reinterpret_cast<void*>(begin);
    if (!UnmapViewOfFile(base)) return EXCEPTION_CONTINUE_SEARCH;
    if (!VirtualAlloc(base, end - begin, MEM_RESERVE | MEM_COMMIT, PAGE_READONLY))
      return EXCEPTION_CONTINUE_SEARCH;
    slot.zeroed.store(true);
    slot.faulted.store(true);
    return EXCEPTION_CONTINUE_EXECUTION;
  }
  return EXCEPTION_CONTINUE_SEARCH;
}

bool installPageErrorHandler() {
  static const bool installed = AddVectoredExceptionHandler(1, onPageError) != nullptr;
  return installed;
}

class WindowsMappedBytes : public MappedBytes {
 public:
  WindowsMappedBytes(HANDLE mapping, void* base, size_t size, ViewSlot* slot)
      : mapping_(mapping), base_(base), size_(size), slot_(slot) {}
  ~WindowsMappedBytes() override {
    slot_->begin.store(0);
    slot_->end.store(0);
    if (slot_->zeroed.load()) {
      VirtualFree(base_, 0, MEM_RELEASE);
    } else {
      UnmapViewOfFile(base_);
    }
    CloseHandle(mapping_);
    slot_->faulted.store(false);
    slot_->zeroed.store(false);
  }
  const uint8_t* data() const override { return static_cast<const uint8_t*>(base_); }
  size_t size() const override { return size_; }
  bool faulted() const override { return slot_->faulted.load(); }

 private:
  HANDLE mapping_;
  void* base_;
  size_t size_;
  ViewSlot* slot_;
};

}  // namespace

std::unique_ptr<MappedBytes> mapFile(std::FILE* f) {
  const int64_t size = fileSize(f);
  if (size <= 0 || static_cast<uint64_t>(size) > SIZE_MAX / 2 || !installPageErrorHandler())
    return nullptr;
  ViewSlot* slot = nullptr;
  for (ViewSlot& s : viewSlots) {
    if (s.end.load() == 0) {
      slot = &s;
      break;
    }
  }
  if (!slot) return nullptr;
  HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f)));
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  if (!mapping) return nullptr;
  const size_t length = static_cast<size_t>(size);
  void* base = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, length);
  if (!base) {
    CloseHandle(mapping);
    return nullptr;
  }
  slot->faulted.store(false);
  slot->zeroed.store(false);
  slot->begin.store(reinterpret_cast<uintptr_t>(base));
  slot->end.store(reinterpret_cast<uintptr_t>(base) + length);
  auto mapped = std::unique_ptr<MappedBytes>(new (std::nothrow)
                                                 WindowsMappedBytes(mapping, base, length, slot));
  if (!mapped) {
    slot->begin.store(0);
    slot->end.store(0);
    UnmapViewOfFile(base);
    CloseHandle(mapping);
  }
  return mapped;
}

}  // namespace platform
}  // namespace kit
