#include "common/tool_run.h"

#include "common/messages.h"
#include "common/output_commit.h"

namespace kit {

namespace {

// A folder as a message names it: "." for the current one.
std::string folderPath(const std::string& folder) { return folder.empty() ? "." : folder; }

}  // namespace

int ToolRun::lockFolders(std::initializer_list<std::string> folders, const std::string& prefix) {
  struct Held {
    std::string folder;
    FolderLock* lock;  // null where the file system has no usable lock
  };
  std::vector<Held> held;
  for (const std::string& folder : folders) {
    bool same = false;
    for (const Held& other : held)
      same = same || fs_.sameFile(folderPath(folder), folderPath(other.folder));
    if (same) continue;
    std::unique_ptr<FolderLock> lock;
    const LockResult result = fs_.lockFolder(folder, &lock);
    if (result == LockResult::kBusy) return fail(msg::kFolderBusy, {});
    if (result == LockResult::kRefused) return fail(msg::kWriteFailed, {folderPath(folder)});
    held.push_back({folder, result == LockResult::kHeld ? lock.get() : nullptr});
    if (lock) locks_.push_back(std::move(lock));
  }
  // Only once every folder is held: nothing else is running there. Where no lock could be
  // taken, nothing is set right, and a plan found there stops the run: putting it back might
  // undo another run's work, and going on might mix this run's outputs with it.
  for (const Held& h : held) {
    if (!h.lock) {
      const std::string plan = findPlan(fs_, h.folder, prefix);
      if (!plan.empty()) return fail(msg::kWriteFailed, {plan});
      continue;
    }
    std::string failed;
    if (!recoverFolder(*h.lock, prefix, &failed)) return fail(msg::kWriteFailed, {h.folder + failed});
  }
  return 0;
}

ByteReader& ToolRun::open(const std::string& name) {
  readers_.push_back(openReader(fs_, name));
  return readers_.back();
}

// The creating functions allocate all they need before the file is made, and register it at
// once: memory that runs out at any point leaves no file that the way out does not remove.
ByteWriter& ToolRun::createIntermediate(const std::string& name) {
  // One made before under this name is closed (Windows removes no file that is open) and keeps
  // its name in the list, so that the way out removes the entry even if memory runs out here.
  for (Intermediate& earlier : intermediates_) {
    if (earlier.name != name) continue;
    if (earlier.writer) earlier.writer->close();
    earlier.file.reset();
  }
  writers_.emplace_back();
  intermediates_.push_back({name, nullptr, &writers_.back()});
  fs_.remove(name);
  std::unique_ptr<ScratchFile> file = fs_.createScratch(name);
  if (!file) {
    intermediates_.pop_back();
    return writers_.back();
  }
  Intermediate& i = intermediates_.back();
  i.file = std::move(file);
  writers_.back().attach(i.file->writer());
  return writers_.back();
}

ByteReader& ToolRun::readIntermediate(const std::string& name) {
  std::unique_ptr<ByteSource> source;
  for (Intermediate& i : intermediates_) {
    if (i.name == name && i.file) source = i.file->reader();
  }
  readers_.push_back(source ? ByteReader(std::move(source)) : ByteReader());
  return readers_.back();
}

ByteWriter& ToolRun::createKept(const std::string& name) {
  writers_.emplace_back();
  fs_.remove(name);
  if (auto sink = fs_.create(name, Durability::kDurable)) writers_.back().attach(std::move(sink));
  return writers_.back();
}

ByteWriter& ToolRun::createTemporary(const std::string& finalName, const std::string& prefix) {
  writers_.emplace_back();
  temporaries_.emplace_back();
  Temporary& t = temporaries_.back();
  t.finalName = finalName;
  t.prefix = prefix;
  t.writer = &writers_.back();
  auto sink = fs_.createTemporary(finalName, prefix, Durability::kDurable, &t.name);
  if (sink) {
    writers_.back().attach(std::move(sink));
  } else {
    t.name.clear();
  }
  return writers_.back();
}

int ToolRun::refuseSameFiles(const std::vector<NamePair>& pairs) {
  for (const NamePair& pair : pairs) {
    if (fs_.sameFile(*pair.first, *pair.second))
      return fail(msg::kOutputIsInput, {*pair.first, *pair.second});
  }
  return 0;
}

bool ToolRun::closeTemporaries(const std::string** failedName) {
  for (Temporary& t : temporaries_) {
    // The file's identity is taken while it is open: the name it is to have must lead to it.
    const bool flushed = t.writer->flush();
    if (flushed && !t.written) t.written = t.writer->identity();
    if (!t.writer->close() || !flushed) {
      *failedName = &t.finalName;
      return false;
    }
  }
  return true;
}

CommitResult ToolRun::placeTemporaries(const std::string** failedName) {
  commit_ = std::make_unique<OutputCommit>(fs_, temporaries_.empty() ? "" : temporaries_[0].prefix);
  for (const Temporary& t : temporaries_) commit_->stage({t.finalName, t.name, t.written});
  const std::string* failed = nullptr;
  const CommitResult result = commit_->place(&failed);
  // The name as this run holds it.
  for (size_t i = 0; i < temporaries_.size(); ++i) {
    if (failed && *failed == temporaries_[i].finalName) *failedName = &temporaries_[i].finalName;
  }
  if (result == CommitResult::kPlaced || result == CommitResult::kNotDurable) {
    for (Temporary& t : temporaries_) t.name.clear();
  }
  return result;
}

bool ToolRun::closeAll() {
  for (ByteReader& r : readers_) r.close();
  bool ok = true;
  for (ByteWriter& w : writers_) ok = w.close() && ok;
  return ok;
}

void ToolRun::removeIntermediates() {
  closeAll();  // first: Windows removes no file that is open
  for (Intermediate& i : intermediates_) {
    i.file.reset();
    fs_.remove(i.name);
  }
  intermediates_.clear();
}

void ToolRun::undo() {
  if (failure_ == Failure::kCloseThenPrint) {
    closeAll();
    return;
  }
  removeIntermediates();
  if (commit_) commit_->undo();
  for (Temporary& t : temporaries_) {
    if (!t.name.empty()) fs_.remove(t.name);
  }
}

int ToolRun::failToOpen(const std::string& name, const char* missing,
                        const std::string& missingArg) {
  if (fs_.kind(name) == FileKind::kRegular) return fail(msg::kCannotOpen, {name});
  return fail(missing, {missingArg});
}

int ToolRun::failWith(const std::string& lines) {
  if (failure_ == Failure::kCloseThenPrint) {
    undo();
    console_.write(lines);
  } else {
    console_.write(lines);
    undo();
  }
  return -1;
}

int ToolRun::fail(const char* format, std::initializer_list<MessageArg> args) {
  HeldLines message;
  printMessage(message, format, args);
  return failWith(message.text);
}

int ToolRun::failOutOfMemory() {
  if (failure_ == Failure::kCloseThenPrint) {
    undo();
    console_.writeFixed(msg::kOutOfMemory);
  } else {
    console_.writeFixed(msg::kOutOfMemory);
    undo();
  }
  return -1;
}

}  // namespace kit
