// The file operations of both tools, behind one interface so that tests can make a create,
// a write or a close fail and then check every file left behind.
//
// Names are byte strings used as they are: on Windows they are in the system's ANSI code page,
// on Linux they are passed to the kernel unchanged. Every file is opened in binary mode. The
// disk's implementation is in file_system.cc, over the platform's operations in
// file_system_platform.h.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/byte_io.h"

namespace kit {

enum class Durability { kDurable, kScratch };

// What a name leads to.
enum class FileKind { kMissing, kRegular, kOther };

// A file that a run creates new, writes, and reads back through the same open file: it is
// never opened by its name again, so that nothing can take its place in between.
class ScratchFile {
 public:
  virtual ~ScratchFile() = default;
  // The sink to write it with, once. Its close ends the writing; the file stays open.
  virtual std::unique_ptr<ByteSink> writer() = 0;
  // A source over what was written, from its first byte; after the writer's close.
  virtual std::unique_ptr<ByteSource> reader() = 0;
};

// The identity of a file that the run opened or created, held from the moment it was opened
// (on POSIX an open descriptor, so that no other file can take its number) until this is
// destroyed.
class FileIdentity {
 public:
  virtual ~FileIdentity() = default;
  // Whether `name` leads, without following a link, to this very file.
  virtual bool isAt(const std::string& name) = 0;
};

// What an entry of a locked folder is, its link not followed.
struct EntryInfo {
  bool exists = false;
  bool regular = false;  // a regular file, not a link, a folder or a device
  bool mine = false;     // owned by the user running the tool (always true on Windows)
  uint64_t links = 0;    // its number of names
};

// A lock on a folder, held until it is destroyed (or the process ends), and the operations on
// the entries of that folder that the recovery of a killed run uses. Names are bare names in
// the folder; on POSIX every operation goes through the descriptor of the folder that was
// locked, never through a path, and never follows a link.
class FolderLock {
 public:
  virtual ~FolderLock() = default;
  virtual std::vector<std::string> list() = 0;
  virtual EntryInfo inspect(const std::string& name) = 0;
  // Reads at most `limit` bytes of a regular file of this user with one name, never following
  // a link; false when it is anything else or cannot be read whole.
  virtual bool readOwnFile(const std::string& name, size_t limit, std::string* bytes) = 0;
  virtual bool remove(const std::string& name) = 0;
  // Gives `from` the name `to`, replacing the entry `to` (never what a link leads to).
  virtual bool rename(const std::string& from, const std::string& to) = 0;
  // Makes the folder's entries reach the disk.
  virtual bool sync() = 0;
};
enum class LockResult {
  kHeld,         // this run holds the folder
  kBusy,         // another run holds it
  kUnsupported,  // the file system has no usable lock: go on without
  kRefused,      // the folder cannot be opened to be locked (no right to read it)
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Opens an existing regular file for reading, positioned at its first byte; null when it
  // cannot be opened, and without waiting when it is a folder, a FIFO, a device or a socket.
  virtual std::unique_ptr<ByteSource> openForReading(const std::string& name) = 0;
  // Creates a new file for writing; null on failure, also when any entry of that name exists
  // (a link is never followed). A durable file's close makes its bytes reach the disk; a
  // scratch file, which the run deletes, is only closed.
  virtual std::unique_ptr<ByteSink> create(const std::string& name, Durability durability) = 0;
  // Creates a new scratch file, as create does, to be read back (ScratchFile).
  virtual std::unique_ptr<ScratchFile> createScratch(const std::string& name) = 0;
  // Creates a new, empty file for writing that is to take the name `finalName` later: it lies
  // in the same folder, under a name that no file had, `prefix` and six random letters and
  // digits (*temporaryName gets it). Null on failure.
  virtual std::unique_ptr<ByteSink> createTemporary(const std::string& finalName,
                                                    const std::string& prefix,
                                                    Durability durability,
                                                    std::string* temporaryName) = 0;
  // Removes the entry of a file or a link: never what a link leads to, never a folder.
  virtual bool remove(const std::string& name) = 0;
  // Gives `from` the name `to`, but only when no file named `to` exists: an existing file is
  // never replaced, and on failure neither file is touched.
  virtual bool renameNoReplace(const std::string& from, const std::string& to) = 0;
  // Gives `from` the name `to`, replacing a regular file of that name in one step.
  virtual bool renameReplacing(const std::string& from, const std::string& to) = 0;
  // Gives the file `name` the further name `aside`, which no entry has: a hard link where the
  // file system has them, so that `name` stays; else `name` is moved to `aside` (*moved).
  virtual bool keepAside(const std::string& name, const std::string& aside, bool* moved) = 0;
  // Whether the file `name` (when there is one) can be replaced by a rename: false when it is
  // read-only or held by another program (Windows), or its folder does not let this user
  // replace it (POSIX).
  virtual bool replaceable(const std::string& name) = 0;
  // Makes the renames in `folder` ("" is the current folder) reach the disk; false on failure.
  virtual bool syncFolder(const std::string& folder) = 0;
  // The names of the entries of `folder` ("" is the current folder); empty when it cannot be
  // read.
  virtual std::vector<std::string> listFolder(const std::string& folder) = 0;
  // True when both names exist and lead to the same file (by identity, not by name: symbolic
  // and hard links lead to the file they link).
  virtual bool sameFile(const std::string& a, const std::string& b) = 0;
  virtual FileKind kind(const std::string& name) = 0;
  // Takes an exclusive lock on `folder` ("" is the current folder) without waiting; *lock
  // holds it when the result is kHeld. On POSIX an flock on the folder, on Windows a named
  // mutex, global to the machine, derived from the folder's full path: nothing is left on
  // disk.
  virtual LockResult lockFolder(const std::string& folder, std::unique_ptr<FolderLock>* lock) = 0;
};

// The number of times a durable file has been synced to the disk by this process (for tests).
long long fileSyncCount();

// Whether `name` is a bare name within a folder: no separator, not "." or "..", and on Windows
// nothing that Windows would read as more than a name (":", a byte below 0x20, a "." or a
// blank at the end).
bool isBareName(const std::string& name);

// Whether `name` ends with `suffix` as the platform's file names compare: byte for byte on
// POSIX, ASCII letters in any case on Windows.
bool nameEndsWith(const std::string& name, const std::string& suffix);

// Whether two names within a folder are one as the platform's file names compare: byte for byte
// on POSIX; on Windows ordinal over UTF-16, ignoring case.
bool namesEqual(const std::string& a, const std::string& b);
// The folder part of a path, separator included; "" for a bare name (the current folder).
std::string folderOf(const std::string& path);
// The last part of a path: what follows its folder part.
inline std::string lastPartOf(const std::string& path) { return path.substr(folderOf(path).size()); }
// A name for a new file in the folder of `beside`: `prefix` and six random letters and digits.
std::string makeTemporaryName(const std::string& beside, const std::string& prefix);

// Sets the process up for the file operations, before the first: on POSIX a write past a
// file-size limit then fails (SIGXFSZ is ignored) instead of killing the process unheard.
void prepareFileOperations();

// The real file system of the platform.
FileSystem& diskFileSystem();

// The longest name within a folder that the file systems take.
constexpr size_t kMaxNameLength = 255;
// The length of the last part of a path (what follows its folder part), as the platform's
// file systems count it: bytes on POSIX, UTF-16 units on Windows.
size_t lastPartLength(const std::string& path);

// Convenience wrappers: a reader or writer that is not open when the file could not be.
inline ByteReader openReader(FileSystem& fs, const std::string& name) {
  auto source = fs.openForReading(name);
  return source ? ByteReader(std::move(source)) : ByteReader();
}
inline ByteWriter createWriter(FileSystem& fs, const std::string& name,
                               Durability durability = Durability::kDurable) {
  auto sink = fs.create(name, durability);
  return sink ? ByteWriter(std::move(sink)) : ByteWriter();
}

}  // namespace kit
