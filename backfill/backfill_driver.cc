#include "backfill/backfill_driver.h"

#include "backfill/gpi_scanner.h"
#include "common/messages.h"
#include "common/tool_frame.h"

namespace kit {

BackfillFiles BackfillFiles::forBaseName(const std::string& baseName) {
  return BackfillFiles{baseName,
                       makeFileName(baseName, ".gpi"),
                       makeFileName(baseName, ".gpi_org"),
                       makeFileName(baseName, ".gp_"),
                       makeFileName(baseName, ".tx1"),
                       makeFileName(baseName, ".tx2"),
                       makeFileName(baseName, ".tx3")};
}

void printSummary(Console& console, const RunCounters& n) {
  printMessage(console, msg::kSummary, {n.digitReplacements});
  if (n.categoryCount == 0 || n.digitReplacements != n.letterReplacements || n.sizeMismatch == 1) {
    printMessage(console, msg::kWarning,
                 {n.categoryCount, n.digitReplacements - n.letterReplacements, n.sizeMismatch});
  }
}

namespace {

// One run's open files, so that every way out closes them all first.
class Run {
 public:
  Run(FileSystem& fs, Console& console, const BackfillFiles& names)
      : fs_(fs), console_(console), names_(names) {}

  int execute();

 private:
  // Closes the category file, the digit table, the letter table, the GPI input and the
  // patched GPI, in that order. Closing the patched GPI writes out its buffered bytes; false
  // when any write to it failed.
  bool closeAllFiles();
  // Closes every file, then prints the message (with one name, or two); the exit status -1.
  int fail(const char* format, const std::string& name, const std::string& other = "");
  // The failure that a scan ended with, or the read error behind it.
  int failScan(const ScanResult& scan);
  // The end of a run that read the GPI input to its end.
  int finishRun();

  FileSystem& fs_;
  Console& console_;
  const BackfillFiles& names_;
  ByteReader gpi_, category_, digits_, letters_;
  ByteWriter patched_;
  RunCounters counters_;
};

bool Run::closeAllFiles() {
  category_.close();
  digits_.close();
  letters_.close();
  gpi_.close();
  return patched_.close();
}

int Run::fail(const char* format, const std::string& name, const std::string& other) {
  closeAllFiles();
  printMessage(console_, format, {name, other});
  return -1;
}

int Run::failScan(const ScanResult& scan) {
  const bool digits = scan.table == TableKind::kDigits;
  const ByteReader& table = digits ? digits_ : letters_;
  const std::string& tableName = digits ? names_.digitTable : names_.letterTable;
  switch (scan.end) {
    case ScanResult::kCategoryNameTooShort:
      if (category_.failed()) return fail(msg::kReadFailed, names_.categoryFile);
      return fail(msg::kCategoryNameTooShort, names_.categoryFile);
    case ScanResult::kLineNotFound:
      return fail(table.failed() ? msg::kReadFailed : msg::kLineNotFound, tableName);
    case ScanResult::kFaultyLine:
      return fail(table.failed() ? msg::kReadFailed : msg::kFaultyLine, tableName);
    case ScanResult::kWriteFailed:
    case ScanResult::kEndOfInput:
      break;
  }
  return fail(msg::kWriteFailed, names_.patchedGpi);
}

int Run::finishRun() {
  // The scan also ends when a read fails; that end is not the end of the GPI input.
  if (gpi_.failed()) return fail(msg::kReadFailed, names_.gpiInput);
  if (!patched_.flush()) return fail(msg::kWriteFailed, names_.patchedGpi);
  counters_.sizeMismatch = gpi_.size() != patched_.position() ? 1 : 0;
  if (!closeAllFiles()) {
    printMessage(console_, msg::kWriteFailed, {names_.patchedGpi});
    return -1;
  }

  // Neither rename replaces a file. On a later run the backup exists, so the first fails;
  // the second is then not tried, and the GPI input, its backup and the result stay apart.
  const bool backedUp = fs_.renameNoReplace(names_.gpiInput, names_.backupGpi);
  const bool inPlace = backedUp && fs_.renameNoReplace(names_.patchedGpi, names_.gpiInput);

  printSummary(console_, counters_);
  if (!inPlace) {
    printMessage(console_, msg::kResultNotInPlace,
                 {backedUp ? names_.gpiInput : names_.backupGpi, names_.patchedGpi});
    return -1;
  }
  return 0;
}

int Run::execute() {
  gpi_ = openReader(fs_, names_.gpiInput);
  if (!gpi_.isOpen()) return fail(msg::kFileMissing, names_.baseName);
  category_ = openReader(fs_, names_.categoryFile);
  if (!category_.isOpen()) return fail(msg::kTextFileMissing, names_.categoryFile);
  digits_ = openReader(fs_, names_.digitTable);
  if (!digits_.isOpen()) return fail(msg::kTextFileMissing, names_.digitTable);
  letters_ = openReader(fs_, names_.letterTable);
  if (!letters_.isOpen()) return fail(msg::kTextFileMissing, names_.letterTable);

  // The patched GPI must not be an input under another name, nor the backup of an earlier
  // run: creating it would empty that file.
  for (const std::string* other : {&names_.gpiInput, &names_.categoryFile, &names_.digitTable,
                                   &names_.letterTable, &names_.backupGpi}) {
    if (fs_.sameFile(names_.patchedGpi, *other))
      return fail(msg::kOutputIsInput, names_.patchedGpi, *other);
  }
  patched_ = createWriter(fs_, names_.patchedGpi, Durability::kDurable);
  if (!patched_.isOpen()) return fail(msg::kWriteFailed, names_.patchedGpi);

  TextTables tables(digits_, letters_);
  ScanResult scan = GpiScanner::run(gpi_, category_, tables, patched_, counters_);
  if (scan.end != ScanResult::kEndOfInput) return failScan(scan);
  return finishRun();
}

}  // namespace

int BackfillDriver::run(const BackfillFiles& names) { return Run(fs_, console_, names).execute(); }

}  // namespace kit
