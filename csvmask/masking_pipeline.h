// The body of csvmask after the start-up: opens the source table and the category file, runs
// the four passes in order, each streaming one file into another, and cleans up.
//
//   escape pass        source table (".csv")    -> escaped copy (".cs1")
//   record normaliser  escaped copy             -> normalised copy (".tmp")
//   placeholder writer normalised copy          -> masked CSV (a ruler name), and the masked
//                                                 CSV record (".tx4")
//   table splitter     normalised copy, again   -> digit table (".tx2"), letter table (".tx3")
//
// A ruler name is as many digits of "1234567890..." as the category name (the category
// file's first line, in UTF-8) has bytes, then ".csv", from one of ten first digits
// (csvmask/masked_csv_name.h): this table's own, or one that no other table's masked CSV
// holds. It has no folder part, so the masked CSV lands in the current folder.
//
// The escaped copy and the normalised copy are scratch files, deleted before the run ends,
// and never synced. The four outputs are written under temporary names beside their own
// (FileSystem::createTemporary), made durable, and renamed over their own names only once all
// four have closed without error; so an earlier run's outputs are replaced whole or not at
// all. Before anything is created, no output may be an input or another output under another
// name, nor a folder or a device.
//
// Every failure prints exactly one message and returns -1 after the clean-up: the open files
// are closed, and the intermediates and temporaries this run created are deleted. The
// completion message is printed only after the renames, then the masked CSV's name, then the
// notes on how the table was read, each naming the lines it applies to. An empty category
// name, and a category length whose ten names are all other tables', are refused before
// anything is created.
#pragma once

#include <cstdint>
#include <string>

#include "common/console.h"
#include "common/file_system.h"
#include "csvmask/masked_csv_name.h"

namespace kit {


// The file set of csvmask: the base name followed by each suffix. The masked CSV record
// (".tx4") says which masked CSV is this table's (csvmask/masked_csv_name.h).
struct MaskingFiles {
  std::string sourceTable, escapedCopy, normalisedCopy, categoryFile, digitTable, letterTable,
      maskedCsvRecord;
  static MaskingFiles forBaseName(const std::string& baseName);
};

// The masking pipeline (MaskingPipeline::run): the whole run of csvmask after the start-up.
// Returns the exit status: 0 when the run completed, -1 otherwise.
int runMaskingPipeline(FileSystem& fs, Console& console, const MaskingFiles& files);

}  // namespace kit
