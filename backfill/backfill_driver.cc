#include "backfill/backfill_driver.h"

#include <cstring>

#include "backfill/gpi_scanner.h"
#include "common/kit_format.h"
#include "common/masked_csv_record.h"
#include "common/messages.h"
#include "common/output_commit.h"
#include "common/tool_frame.h"
#include "common/tool_run.h"

namespace kit {

BackfillFiles BackfillFiles::forBaseName(const std::string& baseName) {
  return BackfillFiles{baseName,
                       makeFileName(baseName, ".gpi"),
                       makeFileName(baseName, ".gpi_org"),
                       makeFileName(baseName, ".gp_"),
                       makeFileName(baseName, ".tx1"),
                       makeFileName(baseName, ".tx2"),
                       makeFileName(baseName, ".tx3"),
                       makeFileName(baseName, ".tx4"),
                       makeFileName(baseName, ".csv")};
}

void printSummary(Console& console, const RunCounters& n, const BackfillFiles& names) {
  printMessage(console, msg::kSummary, {n.digitReplacements});
  if (!n.categoryReplaced || n.digitReplacements != n.letterReplacements || n.sizeMismatch) {
    printMessage(console, msg::kWarning,
                 {n.categoryReplaced ? 1 : 0, n.digitReplacements - n.letterReplacements,
                  n.sizeMismatch ? 1 : 0});
  }
  if (n.categoryCut) printMessage(console, msg::kCategoryCut);
  if (n.earlierVersion) printMessage(console, msg::kEarlierVersion, {names.gpiInput});
  if (n.firstCutNumber != 0) {
    const bool digits = n.firstCutTable == format::CodeKind::kDigits;
    printMessage(console, msg::kTextCut,
                 {digits ? names.digitTable : names.letterTable, n.firstCutNumber});
  }
  if (n.digitReplacements == 0 && n.letterReplacements == 0)
    printMessage(console, msg::kNoCode, {names.gpiInput});
}

namespace {

// A sink that writes nothing and tells whether the bytes passed to it are, byte for byte, the
// mapped bytes of a file.
class SameBytesSink : public ByteSink {
 public:
  explicit SameBytesSink(const MappedBytes& file) : file_(file) {}
  bool write(const uint8_t* buf, size_t n) override {
    same_ = same_ && n <= file_.size() - at_ && std::memcmp(file_.data() + at_, buf, n) == 0;
    if (same_) at_ += n;
    return true;
  }
  bool close() override { return true; }
  // Every byte of the file, and nothing else, was passed, and the file read whole.
  bool wholeFile() const { return same_ && at_ == file_.size() && !file_.faulted(); }

 private:
  const MappedBytes& file_;
  size_t at_ = 0;
  bool same_ = true;
};

enum class DryScan { kChanges, kChangesNothing, kReadFailed };

// Whether a run would change no byte of the GPI input: it holds no placeholder code (a filled
// file back-filled again), and a scan into nothing gives back its bytes as they are (the header
// value and the category name already in place). Leaves the GPI input and the category file
// at their first byte.
DryScan scanIntoNothing(ByteReader& gpi, ByteReader& category, ByteReader& digits,
                        ByteReader& letters) {
  DryScan outcome = DryScan::kChanges;
  if (!holdsPlaceholderCodes(gpi) && !gpi.failed()) {
    const std::unique_ptr<MappedBytes> mapped = gpi.map();
    if (mapped && gpi.seek(0)) {
      auto sink = std::make_unique<SameBytesSink>(*mapped);
      const SameBytesSink& same = *sink;
      ByteWriter nowhere(std::move(sink));
      TextTables tables(digits, letters);
      RunCounters counters;
      const ScanResult scan = scanGpi(gpi, category, tables, nowhere, counters);
      nowhere.flush();
      if (scan.end == ScanResult::kEndOfInput && !gpi.failed() && !category.failed() &&
          counters.digitReplacements + counters.letterReplacements == 0 && same.wholeFile())
        outcome = DryScan::kChangesNothing;
    }
  }
  if (!gpi.seek(0) || !category.seek(0)) return DryScan::kReadFailed;
  return outcome;
}

// The ".gpi" file's category record is shorter than the category name: the builder was given
// another category. The message names the category file, and the line after it the category
// that the ".gpi" file must be built with: the digits of the masked CSV that BASE.tx4 names,
// else the ruler digits of the category name's length.
int failCategoryTooShort(ToolRun& run, const BackfillFiles& names, ByteReader& category) {
  std::string digits;
  MaskedCsvRecord record;
  if (readMaskedCsvRecord(run.fs(), names.maskedCsvRecord, &record)) digits = rulerDigitsOf(record);
  if (digits.empty() && category.seek(0)) {
    const format::CategoryLine line = format::readCategoryLine(category);
    if (!category.failed()) digits = rulerDigits(format::rulerLength(line));
  }
  HeldLines lines;
  printMessage(lines, msg::kCategoryNameTooShort, {names.categoryFile});
  if (!digits.empty()) printMessage(lines, msg::kCategoryHint, {digits});
  return run.failWith(lines.text);
}

// Whether the source table is not the one that csvmask masked: the masked CSV record holds the
// fingerprint of the table's bytes, and the table is there with other bytes. Anything missing,
// unreadable or of another form tells nothing.
bool tableEditedSinceMasked(FileSystem& fs, const BackfillFiles& names) {
  MaskedCsvRecord record;
  std::string now;
  return readMaskedCsvRecord(fs, names.maskedCsvRecord, &record) && !record.tableHash.empty() &&
         fileFingerprint(fs, names.sourceTable, &now) && now != record.tableHash;
}

// The message for a scan that stopped before the end of the GPI input, or for the read
// error behind it.
int failScan(ToolRun& run, const BackfillFiles& names, const ScanResult& scan,
             const ByteReader& gpi, ByteReader& category, const TextTables& tables) {
  const bool fromDigits = scan.table == format::CodeKind::kDigits;
  const TableLookup& table = fromDigits ? tables.digitLookup : tables.letterLookup;
  const std::string& tableName = fromDigits ? names.digitTable : names.letterTable;
  switch (scan.end) {
    case ScanResult::kCategoryNameTooShort:
      if (category.failed()) return run.fail(msg::kReadFailed, {names.categoryFile});
      return failCategoryTooShort(run, names, category);
    case ScanResult::kLineNotFound:
      return run.fail(table.failed() ? msg::kReadFailed : msg::kLineNotFound, {tableName});
    case ScanResult::kFaultyLine:
      return run.fail(table.failed() ? msg::kReadFailed : msg::kFaultyLine, {tableName});
    case ScanResult::kGpiCutShort:
      return run.fail(gpi.failed() ? msg::kReadFailed : msg::kGpiCutShort, {names.gpiInput});
    case ScanResult::kMismatch:
      return run.fail(msg::kGpiMismatch, {names.gpiInput, tableName, scan.number});
    case ScanResult::kGoOn:
    case ScanResult::kEndOfInput:
    case ScanResult::kWriteFailed:
      break;
  }
  return run.fail(msg::kWriteFailed, {names.patchedGpi});
}

// The run, stage after stage.
int backfillGpi(ToolRun& run, const BackfillFiles& names) {
  FileSystem& fs = run.fs();
  Console& console = run.console();
  // One run at a time in the folder that this one writes to.
  if (int busy = run.lockFolders({folderOf(names.gpiInput)}, format::kTemporaryPrefix)) return busy;
  ByteReader& gpi = run.open(names.gpiInput);
  if (!gpi.isOpen()) return run.failToOpen(names.gpiInput, msg::kFileMissing, names.baseName);
  // The file read, which the backup's name must lead to at the end.
  const std::unique_ptr<FileIdentity> gpiFile = gpi.identity();
  ByteReader& category = run.open(names.categoryFile);
  if (!category.isOpen())
    return run.failToOpen(names.categoryFile, msg::kTextFileMissing, names.categoryFile);
  ByteReader& digits = run.open(names.digitTable);
  if (!digits.isOpen())
    return run.failToOpen(names.digitTable, msg::kTextFileMissing, names.digitTable);
  ByteReader& letters = run.open(names.letterTable);
  if (!letters.isOpen())
    return run.failToOpen(names.letterTable, msg::kTextFileMissing, names.letterTable);

  // The patched GPI must not be an input under another name, nor the backup of an earlier
  // run: creating it would empty that file.
  std::vector<ToolRun::NamePair> mustDiffer;
  for (const std::string* other : {&names.gpiInput, &names.categoryFile, &names.digitTable,
                                   &names.letterTable, &names.backupGpi})
    mustDiffer.emplace_back(&names.patchedGpi, other);
  if (int refused = run.refuseSameFiles(mustDiffer)) return refused;

  // A run that would change no byte changes no file: no patched GPI, no rename.
  switch (scanIntoNothing(gpi, category, digits, letters)) {
    case DryScan::kReadFailed:
      return run.fail(msg::kReadFailed, {names.gpiInput});
    case DryScan::kChangesNothing:
      run.closeAll();
      printMessage(console, msg::kAlreadyFilled, {names.gpiInput});
      if (tableEditedSinceMasked(fs, names))
        printMessage(console, msg::kTableEdited, {names.sourceTable});
      return 0;
    case DryScan::kChanges:
      break;
  }
  ByteWriter& patched = run.createKept(names.patchedGpi);
  if (!patched.isOpen()) return run.fail(msg::kWriteFailed, {names.patchedGpi});

  // The scan, to the end of the GPI input.
  TextTables tables(digits, letters);
  RunCounters counters;
  const ScanResult scan = scanGpi(gpi, category, tables, patched, counters);
  if (scan.end != ScanResult::kEndOfInput) return failScan(run, names, scan, gpi, category, tables);
  // The scan also ends when a read fails; that end is not the end of the GPI input.
  if (gpi.failed()) return run.fail(msg::kReadFailed, {names.gpiInput});
  if (!patched.flush()) return run.fail(msg::kWriteFailed, {names.patchedGpi});
  counters.sizeMismatch = gpi.size() != patched.position();
  // The file written, which the GPI input's name must lead to at the end.
  const std::unique_ptr<FileIdentity> patchedFile = patched.identity();
  // The patched GPI must reach the disk whole before anything is renamed.
  if (!run.closeAll()) return run.fail(msg::kWriteFailed, {names.patchedGpi});

  // A later loop: an earlier backup that is a builder's output, not yet filled, gives way to
  // this run's input when this run filled codes that passed the check. Any other backup stays:
  // a second back-fill of a filled file keeps the true original.
  std::unique_ptr<FileIdentity> earlierFile;
  if (counters.digitReplacements + counters.letterReplacements > 0 && !counters.earlierVersion &&
      fs.kind(names.backupGpi) == FileKind::kRegular) {
    ByteReader& earlier = run.open(names.backupGpi);
    if (earlier.isOpen()) {
      std::unique_ptr<FileIdentity> judged = earlier.identity();
      if (holdsPlaceholderCodes(earlier) && !earlier.failed()) earlierFile = std::move(judged);
      earlier.close();
    }
  }

  // What the run will say, formatted while memory can still run out harmlessly.
  HeldLines summary, backupInTheWay, notInPlace, notDurable, backupReplaced;
  printSummary(summary, counters, names);
  printMessage(backupInTheWay, msg::kResultNotInPlace, {names.backupGpi, names.patchedGpi});
  printMessage(notInPlace, msg::kResultNotInPlace, {names.gpiInput, names.patchedGpi});
  printMessage(notDurable, msg::kWriteFailed, {names.gpiInput});
  printMessage(backupReplaced, msg::kBackupReplaced, {names.backupGpi});
  // After the summary's lines (and the backup's), before a rename message.
  HeldLines tableEdited;
  if (tableEditedSinceMasked(fs, names))
    printMessage(tableEdited, msg::kTableEdited, {names.sourceTable});

  // Neither rename replaces a file. On a later run the backup exists, so the first fails;
  // the second is then not tried, and the GPI input, its backup and the result stay apart.
  const std::string* replaced = nullptr;
  SwapResult swap = SwapResult::kNoLinks;
  if (earlierFile)
    swap = swapOverEarlierBackup(fs, format::kTemporaryPrefix, names.gpiInput, gpiFile.get(),
                                 names.backupGpi, earlierFile.get(), names.patchedGpi,
                                 patchedFile.get(), &replaced);
  const bool backupGone = swap == SwapResult::kPlaced;
  if (swap == SwapResult::kNoLinks)
    swap = swapInResult(fs, names.gpiInput, gpiFile.get(), names.backupGpi, names.patchedGpi,
                        patchedFile.get(), &replaced);
  switch (swap) {
    case SwapResult::kReplaced:
      return run.fail(msg::kReplacedDuringRun, {*replaced});
    case SwapResult::kFailed:
      return run.fail(msg::kWriteFailed, {*replaced});
    case SwapResult::kBackupExists:
      console.write(summary.text);
      console.write(tableEdited.text);
      console.write(backupInTheWay.text);
      return -1;
    case SwapResult::kNotInPlace:
      console.write(summary.text);
      console.write(tableEdited.text);
      console.write(notInPlace.text);
      return -1;
    case SwapResult::kNotDurable:  // in place, but may not survive a power cut
      console.write(summary.text);
      console.write(tableEdited.text);
      console.write(notDurable.text);
      return -1;
    case SwapResult::kPlaced:
    case SwapResult::kNoLinks:  // not left by the plain commit
      break;
  }
  console.write(summary.text);
  if (backupGone) console.write(backupReplaced.text);
  console.write(tableEdited.text);
  return 0;
}

}  // namespace

int runBackfill(FileSystem& fs, Console& console, const BackfillFiles& names) {
  return ToolRun::guarded(fs, console, ToolRun::Failure::kCloseThenPrint,
                          [&](ToolRun& run) { return backfillGpi(run, names); });
}

}  // namespace kit
