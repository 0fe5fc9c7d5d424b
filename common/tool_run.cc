#include "common/tool_run.h"

#include "common/messages.h"

namespace kit {

int ToolRun::lockFolders(std::initializer_list<std::string> folders) {
  std::vector<std::string> locked;
  for (const std::string& folder : folders) {
    const std::string path = folder.empty() ? "." : folder;
    bool same = false;
    for (const std::string& other : locked) same = same || fs_.sameFile(path, other);
    if (same) continue;
    std::unique_ptr<FolderLock> lock;
    LockResult result = fs_.lockFolder(path, &lock);
    if (result == LockResult::kBusy) return fail(msg::kFolderBusy, {});
    if (result == LockResult::kHeld) locks_.push_back(std::move(lock));
    locked.push_back(path);
  }
  return 0;
}

ByteReader& ToolRun::open(const std::string& name) {
  readers_.push_back(openReader(fs_, name));
  return readers_.back();
}

ByteWriter& ToolRun::createIntermediate(const std::string& name) {
  fs_.remove(name);
  std::unique_ptr<ScratchFile> file = fs_.createScratch(name);
  std::unique_ptr<ByteSink> sink = file ? file->writer() : nullptr;
  if (file) intermediates_.push_back({name, std::move(file)});
  writers_.push_back(sink ? ByteWriter(std::move(sink)) : ByteWriter());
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
  fs_.remove(name);
  writers_.push_back(createWriter(fs_, name, Durability::kDurable));
  return writers_.back();
}

ByteWriter& ToolRun::createTemporary(const std::string& finalName, const std::string& prefix) {
  std::string name;
  auto sink = fs_.createTemporary(finalName, prefix, Durability::kDurable, &name);
  if (!sink) name.clear();
  writers_.push_back(sink ? ByteWriter(std::move(sink)) : ByteWriter());
  temporaries_.push_back({finalName, name, &writers_.back()});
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
    if (!t.writer->close()) {
      *failedName = &t.finalName;
      return false;
    }
  }
  return true;
}

bool ToolRun::placeTemporaries(const std::string** failedName) {
  for (Temporary& t : temporaries_) {
    if (!fs_.renameReplacing(t.name, t.finalName)) {
      *failedName = &t.finalName;
      return false;
    }
    t.name.clear();
  }
  return true;
}

bool ToolRun::closeAll() {
  for (ByteReader& r : readers_) r.close();
  bool ok = true;
  for (ByteWriter& w : writers_) ok = w.close() && ok;
  return ok;
}

void ToolRun::removeIntermediates() {
  // Closed first: Windows removes no file that is open.
  for (ByteReader& r : readers_) r.close();
  for (ByteWriter& w : writers_) w.close();
  for (Intermediate& i : intermediates_) {
    i.file.reset();
    fs_.remove(i.name);
  }
  intermediates_.clear();
}

void ToolRun::undo() {
  closeAll();
  if (failure_ == Failure::kCloseThenPrint) return;
  removeIntermediates();
  for (Temporary& t : temporaries_) {
    if (!t.name.empty()) fs_.remove(t.name);
  }
}

int ToolRun::fail(const char* format, std::initializer_list<MessageArg> args) {
  if (failure_ == Failure::kCloseThenPrint) {
    undo();
    printMessage(console_, format, args);
  } else {
    printMessage(console_, format, args);
    undo();
  }
  return -1;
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
