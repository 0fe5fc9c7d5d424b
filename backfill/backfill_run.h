// The state of one backfill run that the driver, the scanner and the substitution share:
// the names, the five open files, the run counters and the two table lookups.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "backfill/table_lookup.h"
#include "common/byte_io.h"
#include "common/tool_frame.h"

namespace kit {

// The file set of backfill, in the order of kBackfillSuffixes, and the base name as typed.
struct BackfillNames {
  std::string baseName, gpiInput, backupGpi, patchedGpi, categoryFile, digitTable, letterTable;
  static BackfillNames fromFileSet(const FileSet& files);
};
extern const std::vector<std::string> kBackfillSuffixes;

struct RunCounters {
  int32_t categoryCount = 0;       // 1 once the category record has been replaced
  int32_t digitReplacements = 0;   // texts replaced from the digit table
  int32_t letterReplacements = 0;  // texts replaced from the letter table
  int32_t sizeMismatch = 0;        // 1 when the patched GPI and the GPI input differ in length
};

struct BackfillFiles {
  ByteReader gpi, category, digits, letters;
  ByteWriter patched;
};

// A fatal error met during the scan: its message and the name that the message shows.
struct ScanFailure {
  const char* format = nullptr;
  std::string name;
};

struct BackfillRun {
  explicit BackfillRun(BackfillNames n) : names(std::move(n)) {}
  BackfillRun(const BackfillRun&) = delete;
  BackfillRun& operator=(const BackfillRun&) = delete;

  BackfillNames names;
  BackfillFiles files;
  RunCounters counters;
  TableLookup digitLookup{files.digits};
  TableLookup letterLookup{files.letters};
  ScanFailure failure;

  // Records a fatal error; when `reader` failed to read, that is what is reported instead,
  // since the end it met was not the real end of the file.
  void fail(const char* format, const ByteReader& reader, const std::string& name);
};

// Closes the category file, the digit table, the letter table, the GPI input and the patched
// GPI, in that order. Closing the patched GPI writes out its buffered bytes; returns false
// when any write to it failed.
bool closeAllFiles(BackfillFiles& files);

}  // namespace kit
