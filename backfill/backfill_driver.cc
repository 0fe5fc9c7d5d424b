#include "backfill/backfill_driver.h"

#include "backfill/gpi_scanner.h"
#include "common/messages.h"

namespace kit {

const std::vector<std::string> kBackfillSuffixes = {".gpi", ".gpi_org", ".gp_",
                                                    ".tx1", ".tx2",     ".tx3"};

BackfillNames BackfillNames::fromFileSet(const FileSet& files) {
  const auto& n = files.names;
  return BackfillNames{files.baseName, n.at(0), n.at(1), n.at(2), n.at(3), n.at(4), n.at(5)};
}

void BackfillRun::fail(const char* format, const ByteReader& reader, const std::string& name) {
  failure.format = reader.failed() ? msg::kReadFailed : format;
  failure.name = name;
}

bool closeAllFiles(BackfillFiles& files) {
  files.category.close();
  files.digits.close();
  files.letters.close();
  files.gpi.close();
  return files.patched.close();
}

namespace {

int stop(Console& console, BackfillRun& run, const char* format, const std::string& name) {
  closeAllFiles(run.files);
  printMessage(console, format, {name});
  return -1;
}

}  // namespace

int finishRun(FileSystem& fs, Console& console, BackfillRun& run) {
  BackfillFiles& files = run.files;
  // The scan also ends when a read fails; that end is not the end of the GPI input.
  if (files.gpi.failed()) return stop(console, run, msg::kReadFailed, run.names.gpiInput);
  if (!files.patched.flush()) return stop(console, run, msg::kWriteFailed, run.names.patchedGpi);
  run.counters.sizeMismatch = files.gpi.size() != files.patched.position() ? 1 : 0;
  if (!closeAllFiles(files)) {
    printMessage(console, msg::kWriteFailed, {run.names.patchedGpi});
    return -1;
  }

  // Neither rename replaces a file. On a later run the backup exists, so the first fails;
  // the second is then not tried, and the GPI input, its backup and the result stay apart.
  const bool backedUp = fs.renameNoReplace(run.names.gpiInput, run.names.backupGpi);
  const bool inPlace = backedUp && fs.renameNoReplace(run.names.patchedGpi, run.names.gpiInput);

  const RunCounters& n = run.counters;
  printMessage(console, msg::kSummary, {n.digitReplacements});
  if (n.categoryCount == 0 || n.digitReplacements != n.letterReplacements || n.sizeMismatch == 1) {
    printMessage(console, msg::kWarning,
                 {n.categoryCount, n.digitReplacements - n.letterReplacements, n.sizeMismatch});
  }
  if (!inPlace) {
    printMessage(console, msg::kResultNotInPlace,
                 {backedUp ? run.names.gpiInput : run.names.backupGpi, run.names.patchedGpi});
    return -1;
  }
  return 0;
}

int BackfillDriver::run(const BackfillNames& names) {
  BackfillRun run(names);
  BackfillFiles& files = run.files;
  files.gpi = openReader(fs_, names.gpiInput);
  if (!files.gpi.isOpen()) return stop(console_, run, msg::kFileMissing, names.baseName);
  files.category = openReader(fs_, names.categoryFile);
  if (!files.category.isOpen())
    return stop(console_, run, msg::kTextFileMissing, names.categoryFile);
  files.digits = openReader(fs_, names.digitTable);
  if (!files.digits.isOpen()) return stop(console_, run, msg::kTextFileMissing, names.digitTable);
  files.letters = openReader(fs_, names.letterTable);
  if (!files.letters.isOpen()) return stop(console_, run, msg::kTextFileMissing, names.letterTable);

  files.patched = createWriter(fs_, names.patchedGpi);
  if (!files.patched.isOpen()) return stop(console_, run, msg::kWriteFailed, names.patchedGpi);

  if (GpiScanner::run(run) == GpiScanner::End::kFatal) {
    return stop(console_, run, run.failure.format, run.failure.name);
  }
  return finishRun(fs_, console_, run);
}

}  // namespace kit
