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
  // Prints the message, closes every file, deletes the intermediates and every output this
  // run created, and gives the exit status -1.
  int fail(const char* format, std::initializer_list<MessageArg> args);
  bool create(ByteWriter& writer, const std::string& name, Durability durability,
              std::vector<std::string>* created);
  bool reopen(ByteReader& reader, const std::string& name);

  FileSystem& fs_;
  Console& console_;
  const MaskingFiles& names_;
  std::string rulerName_;
  ByteReader source_, category_, escapedIn_, normalisedIn_;
  ByteWriter escapedOut_, normalisedOut_, masked_, digits_, letters_;
  std::vector<std::string> intermediates_, outputs_;
};

int Run::fail(const char* format, std::initializer_list<MessageArg> args) {
  printMessage(console_, format, args);
  for (ByteReader* r : {&source_, &category_, &escapedIn_, &normalisedIn_}) r->close();
  for (ByteWriter* w : {&escapedOut_, &normalisedOut_, &masked_, &digits_, &letters_}) w->close();
  for (const std::string& n : intermediates_) fs_.remove(n);
  for (const std::string& n : outputs_) fs_.remove(n);
  return -1;
}

bool Run::create(ByteWriter& writer, const std::string& name, Durability durability,
                 std::vector<std::string>* created) {
  writer = createWriter(fs_, name, durability);
  if (!writer.isOpen()) return false;
  created->push_back(name);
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
  if (fs_.sameFile(rulerName_, names_.sourceTable))
    return fail(msg::kOutputIsInput, {rulerName_, names_.sourceTable});

  if (!create(escapedOut_, names_.escapedCopy, Durability::kScratch, &intermediates_))
    return fail(msg::kWriteFailed, {names_.escapedCopy});
  EscapePass::run(source_, escapedOut_);
  if (source_.failed()) return fail(msg::kReadFailed, {names_.sourceTable});
  source_.close();
  if (!escapedOut_.close()) return fail(msg::kWriteFailed, {names_.escapedCopy});

  if (!reopen(escapedIn_, names_.escapedCopy)) return fail(msg::kReadFailed, {names_.escapedCopy});
  if (!create(normalisedOut_, names_.normalisedCopy, Durability::kScratch, &intermediates_))
    return fail(msg::kWriteFailed, {names_.normalisedCopy});
  NormaliserResult normalised = RecordNormaliser::run(escapedIn_, normalisedOut_);
  if (escapedIn_.failed()) return fail(msg::kReadFailed, {names_.escapedCopy});
  if (!normalised.ok()) {
    return fail(msg::kFormatError,
                {names_.sourceTable, normalised.lineNumber, normalised.errorCode});
  }
  escapedIn_.close();
  if (!normalisedOut_.close()) return fail(msg::kWriteFailed, {names_.normalisedCopy});
  if (normalised.recordCount > format::kMaxRecordNumber)
    return fail(msg::kTooManyRecords, {names_.sourceTable});

  if (!create(masked_, rulerName_, Durability::kDurable, &outputs_))
    return fail(msg::kWriteFailed, {rulerName_});
  if (!reopen(normalisedIn_, names_.normalisedCopy))
    return fail(msg::kReadFailed, {names_.normalisedCopy});
  PlaceholderWriter::run(normalisedIn_, masked_);
  if (normalisedIn_.failed()) return fail(msg::kReadFailed, {names_.normalisedCopy});
  // Closed with the tables at the end: the disk writes it out while the tables are made.
  if (!masked_.flush()) return fail(msg::kWriteFailed, {rulerName_});

  if (!create(digits_, names_.digitTable, Durability::kDurable, &outputs_))
    return fail(msg::kWriteFailed, {names_.digitTable});
  if (!create(letters_, names_.letterTable, Durability::kDurable, &outputs_))
    return fail(msg::kWriteFailed, {names_.letterTable});
  if (!normalisedIn_.seek(0)) return fail(msg::kReadFailed, {names_.normalisedCopy});
  TableSplitter::run(normalisedIn_, digits_, letters_);
  if (normalisedIn_.failed()) return fail(msg::kReadFailed, {names_.normalisedCopy});
  if (!masked_.close()) return fail(msg::kWriteFailed, {rulerName_});
  if (!digits_.close()) return fail(msg::kWriteFailed, {names_.digitTable});
  if (!letters_.close()) return fail(msg::kWriteFailed, {names_.letterTable});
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
