#include "csvmask/masking_pipeline.h"

#include "common/kit_format.h"
#include "common/messages.h"
#include "common/utf8_check.h"
#include "csvmask/escape_pass.h"
#include "csvmask/placeholder_writer.h"
#include "csvmask/record_normaliser.h"
#include "csvmask/table_splitter.h"

namespace kit {

MaskingFiles MaskingFiles::forBaseName(const std::string& baseName) {
  return MaskingFiles{makeFileName(baseName, ".csv"), makeFileName(baseName, ".cs1"),
                      makeFileName(baseName, ".tmp"), makeFileName(baseName, ".tx1"),
                      makeFileName(baseName, ".tx2"), makeFileName(baseName, ".tx3")};
}

std::string makeRulerName(int64_t categoryLength) {
  std::string name;
  for (int64_t i = 1; i <= categoryLength; ++i) name.push_back(static_cast<char>('0' + i % 10));
  return name + ".csv";
}

namespace {

struct CategoryName {
  int64_t length = 0;  // the bytes before the first CR or LF; -1 after a read error
  bool utf8 = true;    // whether those bytes are well-formed UTF-8
};

// Reads the category file's first line. Reading stops past `limit` bytes, since a longer
// name is refused whatever its length.
CategoryName readCategoryName(ByteReader& category, int64_t limit) {
  CategoryName name;
  Utf8Check utf8;
  for (int c = category.get();
       c != ByteReader::kEnd && c != '\r' && c != '\n' && name.length <= limit;
       c = category.get()) {
    utf8.feed(static_cast<uint8_t>(c));
    ++name.length;
  }
  name.utf8 = utf8.end();
  if (category.failed()) name.length = -1;
  return name;
}

// One run's open files and what it has created, so that any failure can undo the run.
class Run {
 public:
  Run(FileSystem& fs, Console& console, const MaskingFiles& names)
      : fs_(fs), console_(console), names_(names) {}

  int execute();

 private:
  // One of the three outputs: written under a temporary name, renamed at the end.
  struct Output {
    const std::string* name;
    ByteWriter writer;
    std::string temporary;  // empty until it has been created
  };

  // Prints the message, closes every file, deletes the intermediates and the temporary
  // outputs this run created, and gives the exit status -1. Earlier outputs stay as they were.
  int fail(const char* format, std::initializer_list<MessageArg> args);
  // The refusal when an output would be an input or another output; 0 when there is none.
  int refuseSameFiles();
  bool create(ByteWriter& writer, const std::string& name);
  bool createOutput(Output& output);
  bool reopen(ByteReader& reader, const std::string& name);

  FileSystem& fs_;
  Console& console_;
  const MaskingFiles& names_;
  std::string rulerName_;
  ByteReader source_, category_, escapedIn_, normalisedIn_;
  ByteWriter escapedOut_, normalisedOut_;
  Output masked_{&rulerName_, {}, {}}, digits_{&names_.digitTable, {}, {}},
      letters_{&names_.letterTable, {}, {}};
  std::vector<std::string> intermediates_;
};

int Run::fail(const char* format, std::initializer_list<MessageArg> args) {
  printMessage(console_, format, args);
  for (ByteReader* r : {&source_, &category_, &escapedIn_, &normalisedIn_}) r->close();
  for (ByteWriter* w : {&escapedOut_, &normalisedOut_}) w->close();
  for (const std::string& n : intermediates_) fs_.remove(n);
  for (Output* o : {&masked_, &digits_, &letters_}) {
    o->writer.close();
    if (!o->temporary.empty()) fs_.remove(o->temporary);
  }
  return -1;
}

int Run::refuseSameFiles() {
  const std::string* inputs[] = {&names_.sourceTable, &names_.categoryFile};
  const std::string* outputs[] = {&names_.escapedCopy, &names_.normalisedCopy, &rulerName_,
                                  &names_.digitTable, &names_.letterTable};
  for (size_t o = 0; o < sizeof outputs / sizeof *outputs; ++o) {
    for (const std::string* input : inputs) {
      if (fs_.sameFile(*outputs[o], *input))
        return fail(msg::kOutputIsInput, {*outputs[o], *input});
    }
    // Two outputs that are one file would overwrite each other.
    for (size_t earlier = 0; earlier < o; ++earlier) {
      if (fs_.sameFile(*outputs[o], *outputs[earlier]))
        return fail(msg::kOutputIsInput, {*outputs[o], *outputs[earlier]});
    }
  }
  // An output's name that leads to a folder, a device or a FIFO could not take the result.
  for (const std::string* output : outputs) {
    if (fs_.kind(*output) == FileKind::kOther) return fail(msg::kWriteFailed, {*output});
  }
  return 0;
}

bool Run::create(ByteWriter& writer, const std::string& name) {
  writer = createWriter(fs_, name, Durability::kScratch);
  if (!writer.isOpen()) return false;
  intermediates_.push_back(name);
  return true;
}

bool Run::createOutput(Output& output) {
  auto sink = fs_.createTemporary(*output.name, Durability::kDurable, &output.temporary);
  if (!sink) {
    output.temporary.clear();
    return false;
  }
  output.writer = ByteWriter(std::move(sink));
  return true;
}

bool Run::reopen(ByteReader& reader, const std::string& name) {
  reader = openReader(fs_, name);
  return reader.isOpen();
}

int Run::execute() {
  source_ = openReader(fs_, names_.sourceTable);
  if (!source_.isOpen()) return fail(msg::kFileMissing, {names_.sourceTable});
  category_ = openReader(fs_, names_.categoryFile);
  if (!category_.isOpen()) return fail(msg::kFileMissing, {names_.categoryFile});

  // The ruler name is settled before anything is created, so that a name the masked CSV
  // cannot take refuses the run while no file has been touched.
  const CategoryName category = readCategoryName(category_, kMaxCategoryBytes);
  if (category.length < 0) return fail(msg::kReadFailed, {names_.categoryFile});
  // An empty name would give the masked CSV the name ".csv", which backfill cannot match.
  if (category.length == 0) return fail(msg::kCategoryNameEmpty, {names_.categoryFile});
  if (category.length > kMaxCategoryBytes)
    return fail(msg::kCategoryNameTooLong, {names_.categoryFile});
  rulerName_ = makeRulerName(category.length);
  if (int refused = refuseSameFiles()) return refused;

  if (!create(escapedOut_, names_.escapedCopy))
    return fail(msg::kWriteFailed, {names_.escapedCopy});
  EscapePass::run(source_, escapedOut_);
  if (source_.failed()) return fail(msg::kReadFailed, {names_.sourceTable});
  source_.close();
  if (!escapedOut_.close()) return fail(msg::kWriteFailed, {names_.escapedCopy});

  if (!reopen(escapedIn_, names_.escapedCopy)) return fail(msg::kReadFailed, {names_.escapedCopy});
  if (!create(normalisedOut_, names_.normalisedCopy))
    return fail(msg::kWriteFailed, {names_.normalisedCopy});
  NormaliserResult normalised = RecordNormaliser::run(escapedIn_, normalisedOut_);
  if (escapedIn_.failed()) return fail(msg::kReadFailed, {names_.escapedCopy});
  if (normalisedOut_.failed()) return fail(msg::kWriteFailed, {names_.normalisedCopy});
  if (!normalised.ok()) {
    return fail(msg::kFormatError,
                {names_.sourceTable, normalised.lineNumber, normalised.errorCode});
  }
  escapedIn_.close();
  if (!normalisedOut_.close()) return fail(msg::kWriteFailed, {names_.normalisedCopy});
  if (normalised.recordCount > format::kMaxRecordNumber)
    return fail(msg::kTooManyRecords, {names_.sourceTable});

  // The outputs are written under temporary names and take their own names only once all
  // three are on the disk whole, so that a failure or a kill leaves the earlier ones as they
  // were.
  if (!createOutput(masked_)) return fail(msg::kWriteFailed, {rulerName_});
  if (!reopen(normalisedIn_, names_.normalisedCopy))
    return fail(msg::kReadFailed, {names_.normalisedCopy});
  PlaceholderWriter::run(normalisedIn_, masked_.writer);
  if (normalisedIn_.failed()) return fail(msg::kReadFailed, {names_.normalisedCopy});
  // Closed with the tables at the end: the disk writes it out while the tables are made.
  if (!masked_.writer.flush()) return fail(msg::kWriteFailed, {rulerName_});

  if (!createOutput(digits_)) return fail(msg::kWriteFailed, {names_.digitTable});
  if (!createOutput(letters_)) return fail(msg::kWriteFailed, {names_.letterTable});
  if (!normalisedIn_.seek(0)) return fail(msg::kReadFailed, {names_.normalisedCopy});
  TableSplitter::run(normalisedIn_, digits_.writer, letters_.writer);
  if (normalisedIn_.failed()) return fail(msg::kReadFailed, {names_.normalisedCopy});
  for (Output* o : {&masked_, &digits_, &letters_}) {
    if (!o->writer.close()) return fail(msg::kWriteFailed, {*o->name});
  }
  for (Output* o : {&masked_, &digits_, &letters_}) {
    if (!fs_.renameReplacing(o->temporary, *o->name)) return fail(msg::kWriteFailed, {*o->name});
    o->temporary.clear();
  }
  normalisedIn_.close();
  category_.close();

  fs_.remove(names_.normalisedCopy);
  fs_.remove(names_.escapedCopy);
  printMessage(console_, msg::kCompleted);
  // The outputs are complete; these only say what will look wrong in the ".gpi" file.
  if (!category.utf8) printMessage(console_, msg::kCategoryNotUtf8, {names_.categoryFile});
  if (normalised.firstNonUtf8Line != 0)
    printMessage(console_, msg::kFieldNotUtf8, {names_.sourceTable, normalised.firstNonUtf8Line});
  if (normalised.firstMaskedKeyLine != 0) {
    printMessage(console_, msg::kKeyFieldMasked,
                 {names_.sourceTable, normalised.firstMaskedKeyLine});
  }
  return 0;
}

}  // namespace

int MaskingPipeline::run(const MaskingFiles& files) { return Run(fs_, console_, files).execute(); }

}  // namespace kit
