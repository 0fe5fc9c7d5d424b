#include "common/tool_run.h"

#include "common/messages.h"

namespace kit {

namespace {

// A folder as lockFolders and recoverFolder name it: "" for the current one, else with its
// separator at the end, as folderOf gives it.
std::string folderPath(const std::string& folder) { return folder.empty() ? "." : folder; }

std::string lastPart(const std::string& path) { return path.substr(folderOf(path).size()); }

// The plan beside the outputs of one folder: a line for each, "ASIDE\tNAME\n", the names
// within the folder, with "-" for ASIDE where no earlier output had the name.
std::string planText(const std::deque<std::string>& asides, const std::deque<std::string>& names) {
  std::string text;
  for (size_t i = 0; i < names.size(); ++i)
    text += (asides[i].empty() ? "-" : lastPart(asides[i])) + "\t" + lastPart(names[i]) + "\n";
  return text;
}

}  // namespace

void ToolRun::recoverFolder(const std::string& folder, const std::string& prefix) {
  const std::string planPrefix = prefix + "plan-";
  for (const std::string& entry : fs_.listFolder(folder)) {
    if (entry.compare(0, planPrefix.size(), planPrefix) != 0) continue;
    ByteReader plan = openReader(fs_, folder + entry);
    std::string line;
    for (int c = plan.get(); c != ByteReader::kEnd; c = plan.get()) {
      if (c != '\n') {
        line.push_back(static_cast<char>(c));
        continue;
      }
      // A line that the killed run wrote whole: put back what it kept aside.
      const size_t tab = line.find('\t');
      if (tab != std::string::npos) {
        const std::string aside = line.substr(0, tab), name = folder + line.substr(tab + 1);
        if (aside == "-") {
          fs_.remove(name);
        } else if (fs_.kind(folder + aside) != FileKind::kMissing) {
          fs_.renameReplacing(folder + aside, name);
        }
      }
      line.clear();
    }
    plan.close();
    fs_.syncFolder(folder);
    fs_.remove(folder + entry);
  }
  for (const std::string& entry : fs_.listFolder(folder)) {
    if (entry.compare(0, prefix.size(), prefix) == 0) fs_.remove(folder + entry);
  }
  fs_.syncFolder(folder);
}

int ToolRun::lockFolders(std::initializer_list<std::string> folders, const std::string& prefix) {
  std::vector<std::string> locked;
  for (const std::string& folder : folders) {
    const std::string path = folderPath(folder);
    bool same = false;
    for (const std::string& other : locked) same = same || fs_.sameFile(path, other);
    if (same) continue;
    std::unique_ptr<FolderLock> lock;
    LockResult result = fs_.lockFolder(path, &lock);
    if (result == LockResult::kBusy) return fail(msg::kFolderBusy, {});
    if (result == LockResult::kHeld) locks_.push_back(std::move(lock));
    locked.push_back(path);
  }
  // Only once every folder is held: nothing else is running there.
  std::vector<std::string> recovered;
  for (const std::string& folder : folders) {
    bool same = false;
    for (const std::string& other : recovered)
      same = same || fs_.sameFile(folderPath(folder), folderPath(other));
    if (same) continue;
    recoverFolder(folder, prefix);
    recovered.push_back(folder);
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
  Temporary t;
  t.finalName = finalName;
  t.name = name;
  t.writer = &writers_.back();
  t.prefix = prefix;
  temporaries_.push_back(std::move(t));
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

bool ToolRun::writePlan(const std::string& folder, std::string* planName) {
  std::deque<std::string> asides, names;
  std::string prefix;
  for (const Temporary& t : temporaries_) {
    if (folderOf(t.finalName) != folder) continue;
    asides.push_back(t.hadEarlier ? t.aside : std::string());
    names.push_back(t.finalName);
    prefix = t.prefix;
  }
  *planName = makeTemporaryName(folder, prefix + "plan-");
  ByteWriter plan = createWriter(fs_, *planName, Durability::kDurable);
  if (!plan.isOpen()) return false;
  plan.write(planText(asides, names));
  return plan.close() && fs_.syncFolder(folder);
}

void ToolRun::undoPlacement(const std::vector<std::string>& plans) {
  for (auto t = temporaries_.rbegin(); t != temporaries_.rend(); ++t) {
    if (t->placed && !t->hadEarlier) {
      fs_.remove(t->finalName);
    } else if (t->placed || (t->keptAside && t->moved)) {
      fs_.renameReplacing(t->aside, t->finalName);
    } else if (t->keptAside) {
      fs_.remove(t->aside);
    }
    t->placed = t->keptAside = false;
  }
  for (const std::string& plan : plans) {
    fs_.syncFolder(folderOf(plan));
    fs_.remove(plan);
  }
}

bool ToolRun::placeTemporaries(const std::string** failedName) {
  // Nothing moves unless every earlier output can be replaced.
  for (Temporary& t : temporaries_) {
    if (!fs_.replaceable(t.finalName)) {
      *failedName = &t.finalName;
      return false;
    }
    t.hadEarlier = fs_.kind(t.finalName) != FileKind::kMissing;
    if (t.hadEarlier) t.aside = makeTemporaryName(t.finalName, t.prefix + "old-");
  }
  // The plan of each folder, before anything moves there.
  std::vector<std::string> plans, folders;
  for (Temporary& t : temporaries_) {
    const std::string folder = folderOf(t.finalName);
    bool planned = false;
    for (const std::string& f : folders) planned = planned || f == folder;
    if (planned) continue;
    folders.push_back(folder);
    std::string plan;
    if (!writePlan(folder, &plan)) {
      if (!plan.empty()) plans.push_back(plan);
      undoPlacement(plans);
      *failedName = &t.finalName;
      return false;
    }
    plans.push_back(plan);
  }
  // The earlier outputs kept aside, then the new ones under their names.
  for (Temporary& t : temporaries_) {
    if (t.hadEarlier && !(t.keptAside = fs_.keepAside(t.finalName, t.aside, &t.moved))) {
      undoPlacement(plans);
      *failedName = &t.finalName;
      return false;
    }
  }
  for (Temporary& t : temporaries_) {
    if (!(t.placed = fs_.renameReplacing(t.name, t.finalName))) {
      undoPlacement(plans);
      *failedName = &t.finalName;
      return false;
    }
  }
  // Done: the plans go first, so that a kill from here on leaves the new outputs.
  for (const std::string& plan : plans) fs_.remove(plan);
  for (const std::string& folder : folders) fs_.syncFolder(folder);
  for (Temporary& t : temporaries_) {
    t.name.clear();
    if (t.keptAside) fs_.remove(t.aside);
  }
  for (const std::string& folder : folders) fs_.syncFolder(folder);
  return true;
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
