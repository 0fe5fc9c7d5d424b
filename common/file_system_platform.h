// The file operations that differ between platforms, behind the disk file system of
// file_system.cc. One implementation file for each platform, chosen by the build:
// posix/file_system_posix.cc and windows/file_system_windows.cc.
//
// Names are byte strings used as they are (the ANSI code page on Windows).
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "common/file_system.h"

namespace kit {
namespace platform {

// What prepareFileOperations does on this platform.
void prepareProcess();

// Opens an existing regular file for reading, in binary mode; null when the name leads to
// anything but a regular file, without waiting for a FIFO or a device.
std::FILE* openForReading(const std::string& name);
// Creates a file that must not exist yet, for writing (and reading too, with `readBack`), in
// binary mode; null, with errno EEXIST, when any entry of that name exists: a link is never
// followed.
std::FILE* createNew(const std::string& name, bool readBack);
// Removes the entry of a file or a link (never what a link leads to, never a folder).
bool removeFile(const std::string& name);

int seekFile(std::FILE* f, int64_t pos);
// The open file `f` mapped into memory whole, read-only (MappedBytes in byte_io.h); null when
// it is empty or cannot be mapped. A page that cannot be read reads as zeros and sets the
// mapping's faulted(): on POSIX a SIGBUS handler maps a zero page over it, on Windows a
// vectored handler for EXCEPTION_IN_PAGE_ERROR puts zero pages in place of the view.
std::unique_ptr<MappedBytes> mapFile(std::FILE* f);
int64_t fileSize(std::FILE* f);
// Makes the bytes written reach the disk; 0 on success (also where the file system cannot
// sync at all).
int syncFile(std::FILE* f);
// Starts writing a range of the file to the disk without waiting; only a hint.
void startWriteback(std::FILE* f, int64_t offset, int64_t length);

// The folder part of a path, separator included; "" for a bare name.
std::string folderOf(const std::string& path);
// namesEqual of file_system.h on this platform.
bool namesEqual(const std::string& a, const std::string& b);
// nameEndsWith of file_system.h on this platform.
bool nameEndsWith(const std::string& name, const std::string& suffix);
// Whether a name is a bare name within a folder (isBareName in file_system.h).
bool isBareName(const std::string& name);
// The length of a name within a folder as the file systems count it: bytes on POSIX, UTF-16
// units on Windows.
size_t nameLength(const std::string& name);

// The identity of the open file `f` (FileIdentity); null when it cannot be read.
std::unique_ptr<FileIdentity> identityOf(std::FILE* f);

bool renameNoReplace(const std::string& from, const std::string& to);
bool renameReplacing(const std::string& from, const std::string& to);
bool sameFile(const std::string& a, const std::string& b);
FileKind kind(const std::string& name);
bool keepAside(const std::string& name, const std::string& aside, bool* moved);
bool replaceable(const std::string& name);
bool syncFolder(const std::string& folder);
std::vector<std::string> listFolder(const std::string& folder);
LockResult lockFolder(const std::string& folder, std::unique_ptr<FolderLock>* lock);

}  // namespace platform
}  // namespace kit
