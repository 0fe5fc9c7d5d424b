// The body of backfill after the start-up. Opens the GPI input, the category file and both
// text tables (the first one missing ends the run with its message), creates the patched GPI,
// runs the scanner, and at the end of the input calls finishRun:
//   - compares the lengths of the patched GPI and the GPI input;
//   - closes all files; the patched GPI must reach the disk whole, else the run fails;
//   - renames BASE.gpi to BASE.gpi_org and then BASE.gp_ to BASE.gpi, neither ever replacing
//     an existing file: on a later run BASE.gpi_org exists, so the first rename fails and this
//     run's output stays as BASE.gp_;
//   - prints the number of digit replacements, and a warning when no category record was
//     replaced, the two replacement counts differ or the lengths differ, then the notes on
//     what it could not check or had to cut (printSummary);
//   - when the result did not take the name BASE.gpi, says which name it could not give and
//     where the result is, and the run fails.
// A failure closes all files first, then prints its one message; no rename follows.
#pragma once

#include <string>

#include "backfill/run_counters.h"
#include "common/console.h"
#include "common/file_system.h"

namespace kit {

// The file set of backfill: the base name as typed, and the base name followed by each suffix.
struct BackfillFiles {
  std::string baseName, gpiInput, backupGpi, patchedGpi, categoryFile, digitTable, letterTable;
  // csvmask's BASE.tx4 and the source table BASE.csv, read only for what they tell the user.
  std::string maskedCsvRecord, sourceTable;
  static BackfillFiles forBaseName(const std::string& baseName);
};

// The back-fill driver (BackfillDriver::run): the whole run of backfill after the start-up.
// Returns the exit status: 0 when the result took the ".gpi" name, -1 otherwise.
int runBackfill(FileSystem& fs, Console& console, const BackfillFiles& names);

// The summary line, then in this order when they apply: the warning when the counters look
// wrong, the category name cut, texts from an earlier version's masked CSV, the first text
// cut short, and no code at all.
void printSummary(Console& console, const RunCounters& counters, const BackfillFiles& names);

}  // namespace kit
