#include "csvmask/masking_pipeline.h"

#include <optional>

#include "common/byte_runs.h"
#include "common/kit_format.h"
#include "common/messages.h"
#include "common/shift_jis.h"
#include "common/tool_frame.h"
#include "common/tool_run.h"
#include "common/utf16.h"
#include "csvmask/editor_lines.h"
#include "csvmask/escape_pass.h"
#include "csvmask/placeholder_writer.h"
#include "csvmask/record_normaliser.h"

namespace kit {

MaskingFiles MaskingFiles::forBaseName(const std::string& baseName) {
  return MaskingFiles{makeFileName(baseName, ".csv"), makeFileName(baseName, ".cs1"),
                      makeFileName(baseName, ".tmp"), makeFileName(baseName, ".tx1"),
                      makeFileName(baseName, ".tx2"), makeFileName(baseName, ".tx3"),
                      makeFileName(baseName, ".tx4")};
}

namespace {

struct CategoryName {
  // The bytes of the name, in UTF-8 when it was converted; -1 after a read error.
  int64_t length = 0;
  bool utf8 = true;       // whether the name is well-formed UTF-8 (as it stands, or converted)
  bool shiftJis = false;  // the name was saved as Shift-JIS, and has been converted
  bool utf16 = false;     // the file was saved as UTF-16, and has been converted
};

// The category name: the category file's first line (format::readCategoryLine), taken in
// UTF-8 when it was saved as Shift-JIS, as the ".gpi" file will hold it (format::rulerLength).
CategoryName readCategoryName(ByteReader& category) {
  const format::CategoryLine line = format::readCategoryLine(category);
  CategoryName name;
  name.shiftJis = line.shiftJis;
  name.utf16 = line.utf16;
  name.utf8 = line.utf8 || line.shiftJis;
  name.length = format::rulerLength(line);
  if (category.failed()) name.length = -1;
  return name;
}

// An editor line that was found, or what stands in for it when the table could not be read
// again.
int64_t lineOr(int64_t found, int64_t fallback) { return found > 0 ? found : fallback; }

// The lines' part of a note: "5行目", "5、15、37行目", or with more than five
// "5、15、37、40、41行目ほか3行".
std::string linesPart(const LineList& lines) {
  std::string part;
  for (size_t i = 0; i < lines.first.size(); ++i) {
    if (i > 0) part += msg::kLinesSeparator;
    part += std::to_string(lines.first[i]);
  }
  part += msg::kLinesSuffix;
  const int64_t rest = lines.count - static_cast<int64_t>(lines.first.size());
  if (rest > 0) part += formatMessage(msg::kMoreLines, {rest});
  return part;
}

// The last part of the base name, without its folder, as the masked CSV record names the table.
std::string tableBaseName(const MaskingFiles& names) {
  const std::string table = lastPartOf(names.sourceTable);
  return table.substr(0, table.size() - 4);  // without ".csv"
}

// Moves the normalised copy past its first record and the line ends after it: a header row,
// which no output holds.
void skipFirstRecord(ByteReader& normalised) {
  skipRun(normalised, format::kLineEnds);
  skipRun(normalised, ByteSet::allBut({'\r', '\n'}));
}

// The line that follows a format error's message: what to do about it.
const char* formatErrorHint(const NormaliserResult& r) {
  const char* noComma = r.lineHasTab ? msg::kHintTabSeparated : msg::kHintNoComma;
  switch (r.errorCode) {
    case 1:
      return noComma;
    case 5:
      return r.beginsWithLineEnd ? msg::kHintLeadingLineEnd : noComma;
    case 2:
    case 6:
      return msg::kHintSecondEmpty;
    case 4:
      return msg::kHintKeyEmpty;
    default:  // 3 and 7
      return msg::kHintTooManyFields;
  }
}

// No output may be an input or another output under another name (a link): for each output
// in turn, the inputs, then the outputs before it.
std::vector<ToolRun::NamePair> outputsThatMustDiffer(const MaskingFiles& names,
                                                     const std::string& rulerName) {
  const std::string* inputs[] = {&names.sourceTable, &names.categoryFile};
  const std::string* outputs[] = {&names.escapedCopy, &names.normalisedCopy,
                                  &rulerName,         &names.digitTable,
                                  &names.letterTable, &names.maskedCsvRecord};
  std::vector<ToolRun::NamePair> pairs;
  for (size_t o = 0; o < sizeof outputs / sizeof *outputs; ++o) {
    for (const std::string* input : inputs) pairs.emplace_back(outputs[o], input);
    for (size_t earlier = 0; earlier < o; ++earlier)
      pairs.emplace_back(outputs[o], outputs[earlier]);
  }
  return pairs;
}

// An output's name that leads to a folder, a device or a FIFO could not take the result.
int refuseUnwritableOutputs(ToolRun& run, const MaskingFiles& names, const std::string& rulerName) {
  for (const std::string* output :
       {&names.escapedCopy, &names.normalisedCopy, &rulerName, &names.digitTable,
        &names.letterTable, &names.maskedCsvRecord}) {
    if (run.fs().kind(*output) == FileKind::kOther) return run.fail(msg::kWriteFailed, {*output});
  }
  return 0;
}

// A file that a pass writes, with its name.
struct PassOutput {
  ByteWriter* writer;
  const std::string* name;
};

// What a pass leaves to report: its message and the name it takes; no message when the pass
// went through.
struct PassFailure {
  const char* message = nullptr;
  const std::string* name = nullptr;
  explicit operator bool() const { return message != nullptr; }
};

// Runs one pass, `stage`, from `in` (named `inName`) into `outputs`, and tells what to report,
// in this order: the input's read failing, an output's write failing (each output flushed, so
// that a fault that shows only there is not lost), and, when the stage read on to the end (it
// returns true; false when it stopped at a format error of its own), an input that did not give
// back `inBytes` bytes (when 0 or more).
template <typename Stage>
PassFailure runPass(ByteReader& in, const std::string& inName,
                    std::initializer_list<PassOutput> outputs, int64_t inBytes, Stage stage) {
  const bool readToTheEnd = stage();
  if (in.failed()) return {msg::kReadFailed, &inName};
  for (const PassOutput& out : outputs) {
    if (!out.writer->flush()) return {msg::kWriteFailed, out.name};
  }
  if (readToTheEnd && inBytes >= 0 && in.position() != inBytes) return {msg::kReadFailed, &inName};
  return {};
}

// What the passes hand on: the table as they read it, the intermediates' lengths and the
// masked CSV's fingerprint.
struct Intermediates {
  // The source table, or its conversion when it was saved as Shift-JIS or UTF-16: the lines
  // that messages name are found in it at the end, so it stays open.
  ByteReader* table = nullptr;
  bool shiftJis = false, utf16 = false;
  int64_t escapedBytes = 0, normalisedBytes = 0;
  // The fingerprint of the masked CSV, taken as it is written.
  std::optional<format::FingerprintStream> maskedHash;
  // The source table as read, and the fingerprint of its bytes as stored, taken as they are
  // first read (ByteReader::tap).
  ByteReader* source = nullptr;
  std::optional<format::FingerprintStream> tableHash;
};

// 1. The escape pass, from the source table into the escaped copy. A table saved as UTF-16 is
// read through `converted`, its conversion to UTF-8, from the start. A table that is not UTF-8
// is judged whole once the pass is done; when it was saved as Shift-JIS, the pass starts
// again from `converted`, its conversion to UTF-8, which the later passes then read.
int escapePass(ToolRun& run, const MaskingFiles& names, ByteReader& source, ByteReader& converted,
               EscapeResult* escapes, Intermediates* files) {
  ByteWriter* escapedOut = nullptr;
  auto escapeFrom = [&](ByteReader& table) {
    files->table = &table;
    escapedOut = &run.createIntermediate(names.escapedCopy);
    if (!escapedOut->isOpen()) return run.fail(msg::kWriteFailed, {names.escapedCopy});
    if (PassFailure f =
            runPass(table, names.sourceTable, {{escapedOut, &names.escapedCopy}}, -1, [&] {
              *escapes = escapeSource(table, *escapedOut);
              return escapes->ok();
            }))
      return run.fail(f.message, {*f.name});
    return 0;
  };
  const Utf16Order utf16 = savedAsUtf16(source);
  if (source.failed()) return run.fail(msg::kReadFailed, {names.sourceTable});
  if (utf16 != Utf16Order::kNone) {
    converted = ByteReader(std::make_unique<Utf16Source>(source, utf16));
    files->utf16 = true;
  } else if (!source.seek(0)) {
    return run.fail(msg::kReadFailed, {names.sourceTable});
  }
  if (int failed = escapeFrom(files->utf16 ? converted : source)) return failed;
  if (!escapes->utf8 && !files->utf16) {  // not UTF-8, or not read to its end
    if (!source.seek(0)) return run.fail(msg::kReadFailed, {names.sourceTable});
    format::skipByteOrderMark(source);
    const bool shiftJis = savedAsShiftJis(source);
    if (source.failed()) return run.fail(msg::kReadFailed, {names.sourceTable});
    if (shiftJis) {
      converted = ByteReader(std::make_unique<ShiftJisSource>(source));
      files->shiftJis = true;
      if (int failed = escapeFrom(converted)) return failed;
    }
  }
  ByteReader& table = *files->table;
  if (!escapes->ok()) {  // a quote left open, or text after a closing quote
    const EditorLines lines = findEditorLines(table, {}, true);
    // A format error leaves neither intermediate, an earlier run's included.
    run.fs().remove(names.normalisedCopy);
    printMessage(run.console(), msg::kFormatError,
                 {names.sourceTable, lineOr(lines.errorLine, 1), escapes->errorCode});
    return run.fail(escapes->errorCode == 8 ? msg::kHintQuoteNotClosed : msg::kHintTextAfterQuote,
                    {});
  }
  files->escapedBytes = escapedOut->position();
  if (!escapedOut->close()) return run.fail(msg::kWriteFailed, {names.escapedCopy});
  return 0;
}

// 2. The record normaliser, from the escaped copy into the normalised copy. Each intermediate
// is read back through the file that was written, and must give back every byte written.
int normalisePass(ToolRun& run, const MaskingFiles& names, bool tableIsUtf8,
                  NormaliserResult* normalised, Intermediates* files) {
  ByteReader& escapedIn = run.readIntermediate(names.escapedCopy);
  if (!escapedIn.isOpen()) return run.fail(msg::kReadFailed, {names.escapedCopy});
  ByteWriter& normalisedOut = run.createIntermediate(names.normalisedCopy);
  if (!normalisedOut.isOpen()) return run.fail(msg::kWriteFailed, {names.normalisedCopy});
  if (PassFailure f = runPass(escapedIn, names.escapedCopy,
                              {{&normalisedOut, &names.normalisedCopy}}, files->escapedBytes, [&] {
                                *normalised =
                                    normaliseRecords(escapedIn, normalisedOut, tableIsUtf8);
                                return normalised->ok();
                              }))
    return run.fail(f.message, {*f.name});
  if (!normalised->ok()) {
    const EditorLines lines = findEditorLines(*files->table, {normalised->lineNumber}, false);
    printMessage(run.console(), msg::kFormatError,
                 {names.sourceTable, lineOr(lines.ofRecords[0], normalised->lineNumber),
                  normalised->errorCode});
    return run.fail(formatErrorHint(*normalised), {});
  }
  escapedIn.close();
  files->normalisedBytes = normalisedOut.position();
  if (!normalisedOut.close()) return run.fail(msg::kWriteFailed, {names.normalisedCopy});
  if (normalised->recordCount - (normalised->headerRow ? 1 : 0) > format::kMaxRecordNumber)
    return run.fail(msg::kTooManyRecords, {names.sourceTable});
  return 0;
}

// 3. The placeholder writer and the table splitter, in one pass over the normalised copy, into
// the masked CSV and the two tables; then the masked CSV record. The outputs are written under
// temporary names and take their own names only once all four are on the disk whole, so that
// a failure or a kill leaves the earlier ones as they were; each is made durable at its close.
int maskingPass(ToolRun& run, const MaskingFiles& names, const std::string& rulerName,
                bool headerRow, Intermediates* files) {
  ByteWriter& masked = run.createTemporary(rulerName, format::kTemporaryPrefix);
  if (!masked.isOpen()) return run.fail(msg::kWriteFailed, {rulerName});
  ByteWriter& digits = run.createTemporary(names.digitTable, format::kTemporaryPrefix);
  if (!digits.isOpen()) return run.fail(msg::kWriteFailed, {names.digitTable});
  ByteWriter& letters = run.createTemporary(names.letterTable, format::kTemporaryPrefix);
  if (!letters.isOpen()) return run.fail(msg::kWriteFailed, {names.letterTable});
  ByteReader& normalisedIn = run.readIntermediate(names.normalisedCopy);
  if (!normalisedIn.isOpen()) return run.fail(msg::kReadFailed, {names.normalisedCopy});
  int64_t maskedBytes = 0;  // one for each byte of the normalised copy after a header row
  if (PassFailure f = runPass(
          normalisedIn, names.normalisedCopy,
          {{&masked, &rulerName}, {&digits, &names.digitTable}, {&letters, &names.letterTable}},
          files->normalisedBytes, [&] {
            if (headerRow) skipFirstRecord(normalisedIn);
            maskedBytes = files->normalisedBytes - normalisedIn.position();
            files->maskedHash.emplace(maskedBytes);
            masked.tap(&*files->maskedHash);
            writePlaceholdersAndTables(normalisedIn, masked, digits, letters);
            return true;
          }))
    return run.fail(f.message, {*f.name});
  // Every byte has passed the tap (runPass flushed the writer).
  masked.tap(nullptr);
  ByteWriter& record = run.createTemporary(names.maskedCsvRecord, format::kTemporaryPrefix);
  if (!record.isOpen() || masked.position() != maskedBytes)
    return run.fail(msg::kWriteFailed, {names.maskedCsvRecord});
  // Every byte of the table has passed the tap, unless the passes left some unread.
  ByteReader& source = *files->source;
  const int64_t tableBytes = source.size();
  if (source.tappedTo() < tableBytes && source.seek(source.tappedTo())) {
    for (ByteSpan v = source.view(); !v.empty(); v = source.view())
      source.skip(static_cast<int64_t>(v.size));
  }
  if (source.failed() || source.tappedTo() != tableBytes)
    return run.fail(msg::kReadFailed, {names.sourceTable});
  source.tap(nullptr);
  record.write(maskedCsvRecordLine(rulerName, files->maskedHash->value(), files->tableHash->value(),
                                   tableBaseName(names)));
  const std::string* failed = nullptr;
  if (!run.closeTemporaries(&failed)) return run.fail(msg::kWriteFailed, {*failed});
  return 0;
}

// What csvmask says after its completion message: the notes on how the table is written, each
// naming the lines it applies to, in their order. Reads the source table once more when a
// note needs it. Formatted before the outputs take their names.
std::string completionText(const Intermediates& files, const MaskingFiles& names,
                           const std::string& rulerName, const CategoryName& categoryName,
                           const EscapeResult& escapes, const NormaliserResult& normalised) {
  // The records that the normaliser named, then where the records after a header begin.
  std::vector<int64_t> records;
  const LineList* lists[] = {&normalised.nonUtf8,    &normalised.maskedKey, &normalised.converted,
                             &normalised.notNumbers, &normalised.swapped,   &normalised.outOfRange};
  constexpr size_t kLists = sizeof lists / sizeof *lists;
  for (const LineList* list : lists)
    records.insert(records.end(), list->first.begin(), list->first.end());
  records.push_back(normalised.headerRow ? 2 : 0);
  const EditorLines lines =
      findEditorLines(*files.table, records,
                      escapes.firstOddEscape >= 0 || escapes.pathEscape ||
                          escapes.fieldEndsWithQuote || escapes.swallowedRecord);
  const std::vector<int64_t>& at = lines.ofRecords;
  LineList recordLines[kLists];  // the editor lines of the lists, in their order
  for (size_t k = 0, from = 0; k < kLists; from += lists[k]->first.size(), ++k) {
    for (size_t i = 0; i < lists[k]->first.size(); ++i)
      recordLines[k].add(lineOr(at[from + i], lists[k]->first[i]));
    recordLines[k].count = lists[k]->count;
  }
  // A header row is left out, and so are the notes on its lines.
  const int64_t headerLines = normalised.headerRow ? lineOr(at[records.size() - 1], 2) - 1 : 0;
  auto afterHeader = [&](const LineList& list) {
    LineList kept;
    for (int64_t line : list.first) {
      if (line > headerLines) kept.add(line);
    }
    kept.count = list.count - static_cast<int64_t>(list.first.size() - kept.first.size());
    return kept;
  };

  HeldLines said;
  // A note that names lines, when there are any: the table's name, then its lines' part.
  auto noteLines = [&](const char* format, const LineList& list) {
    if (list.empty()) return;
    printMessage(said, format, {names.sourceTable, MessageArg::messageText(linesPart(list))});
  };
  printMessage(said, msg::kCompleted);
  // Which masked CSV the outside tool takes, and the category name it gives it.
  printMessage(said, msg::kMaskedCsvIs, {rulerName, rulerName.substr(0, rulerName.size() - 4)});
  // The outputs are complete; these only say what was read otherwise than it was written, and
  // what will look wrong in the ".gpi" file.
  if (files.shiftJis) printMessage(said, msg::kShiftJisConverted, {names.sourceTable});
  if (files.utf16) printMessage(said, msg::kUtf16Converted, {names.sourceTable});
  if (categoryName.shiftJis) printMessage(said, msg::kShiftJisConverted, {names.categoryFile});
  if (categoryName.utf16) printMessage(said, msg::kUtf16Converted, {names.categoryFile});
  if (!categoryName.utf8) printMessage(said, msg::kCategoryNotUtf8, {names.categoryFile});
  noteLines(msg::kFieldNotUtf8, recordLines[0]);
  noteLines(msg::kKeyFieldMasked, recordLines[1]);
  noteLines(msg::kCoordinatesConverted, recordLines[2]);
  if (normalised.anyCoordinates) noteLines(msg::kCoordinatesNotNumbers, recordLines[3]);
  noteLines(msg::kCoordinatesSwapped, recordLines[4]);
  noteLines(msg::kCoordinatesOutOfRange, recordLines[5]);
  if (escapes.firstOddEscape >= 0) {
    LineList oddEscapes = afterHeader(lines.oddEscapes);
    // The table could not be read again (its kept backslashes are in neither note).
    if (lines.oddEscapes.empty() && lines.paths.empty()) oddEscapes.add(1);
    noteLines(msg::kBadEscape, oddEscapes);
  }
  noteLines(msg::kPathEscape, afterHeader(lines.paths));
  noteLines(msg::kQuotedField, afterHeader(lines.quotedEnds));
  noteLines(msg::kSwallowedRecord, afterHeader(lines.swallowed));
  if (normalised.headerRow) {
    LineList header;
    header.add(1);
    noteLines(msg::kHeaderRow, header);
  }
  return said.text;
}

// The run: its inputs, then its passes, one after the other, then its outputs in place.
int maskTable(ToolRun& run, const MaskingFiles& names) {
  // One run at a time in each folder that this one writes to: the tables' and the masked
  // CSV's (the current folder).
  if (int busy = run.lockFolders({folderOf(names.sourceTable), ""}, format::kTemporaryPrefix))
    return busy;
  ByteReader& source = run.open(names.sourceTable);
  if (!source.isOpen())
    return run.failToOpen(names.sourceTable, msg::kFileMissing, names.sourceTable);
  ByteReader& category = run.open(names.categoryFile);
  if (!category.isOpen())
    return run.failToOpen(names.categoryFile, msg::kFileMissing, names.categoryFile);

  // The ruler name is settled before anything is created, so that a name the masked CSV
  // cannot take refuses the run while no file has been touched.
  const CategoryName categoryName = readCategoryName(category);
  if (categoryName.length < 0) return run.fail(msg::kReadFailed, {names.categoryFile});
  // An empty name would give the masked CSV the name ".csv", which backfill cannot match.
  if (categoryName.length == 0) return run.fail(msg::kCategoryNameEmpty, {names.categoryFile});
  if (categoryName.length > format::kMaxCategoryBytes)
    return run.fail(msg::kCategoryNameTooLong, {names.categoryFile});
  // Of the ten names, the one that is this table's, or one that no other table's masked CSV
  // holds. A name too long for a folder entry is none of them.
  if (lastPartLength(makeRulerName(categoryName.length)) > kMaxNameLength)
    return run.fail(msg::kWriteFailed, {makeRulerName(categoryName.length)});
  const std::string rulerName = chooseMaskedCsv(run.fs(), names.sourceTable, names.maskedCsvRecord,
                                                tableBaseName(names), categoryName.length);
  if (rulerName.empty())
    return run.fail(msg::kMaskedCsvsTaken,
                    {makeRulerName(categoryName.length, 0),
                     makeRulerName(categoryName.length, kMaskedCsvNames - 1)});
  if (int refused = run.refuseSameFiles(outputsThatMustDiffer(names, rulerName))) return refused;
  if (int refused = refuseUnwritableOutputs(run, names, rulerName)) return refused;

  EscapeResult escapes;
  NormaliserResult normalised;
  Intermediates files;
  files.source = &source;
  files.tableHash.emplace(source.size());
  source.tap(&*files.tableHash);
  ByteReader converted;  // the table in UTF-8, when it was saved as Shift-JIS or UTF-16
  if (int failed = escapePass(run, names, source, converted, &escapes, &files)) return failed;
  if (int failed = normalisePass(run, names, escapes.utf8, &normalised, &files)) return failed;
  if (int failed = maskingPass(run, names, rulerName, normalised.headerRow, &files)) return failed;

  const std::string said =
      completionText(files, names, rulerName, categoryName, escapes, normalised);
  const std::string* failed = nullptr;
  switch (run.placeTemporaries(&failed)) {
    case CommitResult::kPlaced:
      break;
    case CommitResult::kReplaced:
      return run.fail(msg::kReplacedDuringRun, {*failed});
    case CommitResult::kFailed:
    case CommitResult::kNotDurable:  // the new outputs stand, but may not survive a power cut
      return run.fail(msg::kWriteFailed, {*failed});
  }
  run.closeAll();
  run.removeIntermediates();
  run.console().write(said);
  return 0;
}

}  // namespace

int runMaskingPipeline(FileSystem& fs, Console& console, const MaskingFiles& names) {
  return ToolRun::guarded(fs, console, ToolRun::Failure::kPrintThenUndo,
                          [&](ToolRun& run) { return maskTable(run, names); });
}

}  // namespace kit
