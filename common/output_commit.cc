#include "common/output_commit.h"

#include <algorithm>
#include <cstdio>

#include "common/kit_format.h"

namespace kit {

namespace commit {

namespace {

bool isLetterOrDigit(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// `prefix`, then `middle`, then exactly six letters or digits.
bool hasPattern(const std::string& name, const std::string& prefix, const char* middle) {
  const std::string head = prefix + middle;
  if (name.size() != head.size() + 6 || name.compare(0, head.size(), head) != 0) return false;
  for (size_t i = head.size(); i < name.size(); ++i) {
    if (!isLetterOrDigit(name[i])) return false;
  }
  return true;
}

bool endsWith(const std::string& s, const char* tail) {
  const std::string t = tail;
  return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

using format::hex16;

uint64_t checksum(const std::string& lines) {
  return format::textFingerprint(reinterpret_cast<const uint8_t*>(lines.data()), lines.size());
}

// The lines of a plan's bytes, each without its "\n"; the last as it stands when the bytes
// do not end with one.
std::vector<std::string> planLines(const std::string& bytes) {
  std::vector<std::string> text;
  for (size_t start = 0; start < bytes.size();) {
    const size_t end = std::min(bytes.find('\n', start), bytes.size());
    text.push_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  return text;
}

bool isChecksumLine(const std::string& line) {
  if (line.size() != 16) return false;
  for (char c : line) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace

bool isTemporaryName(const std::string& name, const std::string& prefix) {
  return hasPattern(name, prefix, "");
}
bool isKeptCopyName(const std::string& name, const std::string& prefix) {
  return hasPattern(name, prefix, "old-");
}
bool isPlanName(const std::string& name, const std::string& prefix) {
  return hasPattern(name, prefix, "plan-");
}

bool isOutputName(const std::string& name) {
  if (!isBareName(name)) return false;
  if (endsWith(name, ".tx2") || endsWith(name, ".tx3") || endsWith(name, ".tx4")) return true;
  // backfill's input and backup, in a plan that replaces an earlier backup.
  if (endsWith(name, ".gpi") || endsWith(name, ".gpi_org")) return true;
  // A masked CSV's name: 1 to 259 digits of "1234567890" repeated, from any of them on, then
  // ".csv".
  if (!endsWith(name, ".csv")) return false;
  const size_t digits = name.size() - 4;
  if (digits < 1 || digits > 259) return false;
  for (size_t i = 0; i < digits; ++i) {
    const bool next = i == 0 || name[i] == static_cast<char>('0' + (name[i - 1] - '0' + 1) % 10);
    if (name[i] < '0' || name[i] > '9' || !next) return false;
  }
  return true;
}

std::string planBytes(const std::string& lines) { return lines + hex16(checksum(lines)) + "\n"; }

PlanKind readPlan(const std::string& bytes, const std::string& prefix,
                  std::vector<PlanLine>* lines) {
  lines->clear();
  // A plan is made durable whole before anything moves: one that does not end with a whole
  // line was cut while it was written.
  if (bytes.empty() || bytes.back() != '\n') return PlanKind::kCut;
  const std::vector<std::string> text = planLines(bytes);
  const bool checked = isChecksumLine(text.back());
  const size_t count = checked ? text.size() - 1 : text.size();
  for (size_t i = 0; i < count; ++i) {
    const size_t tab = text[i].find('\t');
    if (tab == std::string::npos) return PlanKind::kForeign;
    PlanLine line{text[i].substr(0, tab), text[i].substr(tab + 1)};
    if (line.aside == "-") {
      line.aside.clear();
    } else if (!isKeptCopyName(line.aside, prefix)) {
      return PlanKind::kForeign;
    }
    if (!isOutputName(line.name)) return PlanKind::kForeign;
    lines->push_back(line);
  }
  if (checked && hex16(checksum(bytes.substr(0, bytes.size() - 17))) != text.back()) {
    lines->clear();
    return PlanKind::kCut;
  }
  return PlanKind::kCarryOut;
}

std::vector<std::string> keptCopiesNamed(const std::string& bytes) {
  std::vector<std::string> asides;
  for (const std::string& line : planLines(bytes)) {
    const size_t tab = line.find('\t');
    if (tab != std::string::npos) asides.push_back(line.substr(0, tab));
  }
  return asides;
}

}  // namespace commit

namespace {

constexpr size_t kMaxPlanBytes = 64 * 1024;

// Puts back what one plan line says, through the locked folder; false when it could not.
bool putBack(FolderLock& folder, const commit::PlanLine& line) {
  const EntryInfo name = folder.inspect(line.name);
  if (line.aside.empty()) {
    // No earlier output had the name: a new output that took it goes. Anything else that has
    // it now (a second name of a file, a link, another user's file) is no output of this run.
    if (!name.exists || !name.regular || !name.mine || name.links != 1) return true;
    return folder.remove(line.name);
  }
  const EntryInfo aside = folder.inspect(line.aside);
  if (!aside.exists) return true;  // never kept aside, or already back
  if (!aside.regular || !aside.mine) return true;
  return folder.rename(line.aside, line.name);
}

}  // namespace

bool recoverFolder(FolderLock& folder, const std::string& prefix, std::string* failedName) {
  std::vector<std::string> leftPlans, stillNamed;
  bool keepAllCopies = false;
  for (const std::string& entry : folder.list()) {
    if (!commit::isPlanName(entry, prefix)) continue;
    std::string bytes;
    std::vector<commit::PlanLine> lines;
    // A plan that is a link, has a second name or is another user's is no plan of this run.
    const commit::PlanKind kind = folder.readOwnFile(entry, kMaxPlanBytes, &bytes)
                                      ? commit::readPlan(bytes, prefix, &lines)
                                      : commit::PlanKind::kForeign;
    if (kind == commit::PlanKind::kForeign) {
      leftPlans.push_back(entry);
      // Its kept copies stay; where it could not be read, every kept copy stays.
      if (bytes.empty()) keepAllCopies = true;
      for (const std::string& aside : commit::keptCopiesNamed(bytes)) stillNamed.push_back(aside);
      continue;
    }
    bool ok = true;
    for (const commit::PlanLine& line : lines) {
      if (!putBack(folder, line)) {
        if (ok) *failedName = line.name;
        ok = false;
      }
    }
    // The names are back on the disk before the plan that tells how to put them back goes.
    if (!ok || !folder.sync() || !folder.remove(entry)) {
      if (ok) *failedName = lines.empty() ? entry : lines.front().name;
      return false;
    }
  }
  for (const std::string& entry : folder.list()) {
    const bool leftover = commit::isTemporaryName(entry, prefix) ||
                          commit::isKeptCopyName(entry, prefix) ||
                          commit::isPlanName(entry, prefix);
    if (!leftover) continue;
    bool keep = keepAllCopies && commit::isKeptCopyName(entry, prefix);
    for (const std::string& name : leftPlans) keep = keep || name == entry;
    for (const std::string& name : stillNamed) keep = keep || name == entry;
    const EntryInfo info = folder.inspect(entry);
    if (keep || !info.regular || !info.mine) continue;
    folder.remove(entry);
  }
  folder.sync();
  return true;
}

std::string findPlan(FileSystem& fs, const std::string& folder, const std::string& prefix) {
  const std::string planPrefix = prefix + "plan-";
  for (const std::string& entry : fs.listFolder(folder)) {
    if (entry.compare(0, planPrefix.size(), planPrefix) == 0) return folder + entry;
  }
  return std::string();
}

namespace {

std::string lastPart(const std::string& path) { return path.substr(folderOf(path).size()); }

}  // namespace

bool OutputCommit::writePlan(Plan& plan) {
  plan.written = false;
  ByteWriter out;  // allocated before the file is made
  auto sink = fs_.create(plan.name, Durability::kDurable);
  if (!sink) return false;
  plan.written = true;  // created: its removal is owed from here on
  out.attach(std::move(sink));
  out.write(plan.bytes);
  return out.close() && fs_.syncFolder(plan.folder);
}

CommitResult OutputCommit::failAt(const std::string& folder, CommitResult result,
                                  const std::string** failedName) {
  undoOwed_ = true;
  for (const Placement& p : placements_) {
    if (folderOf(p.output->finalName) == folder) {
      *failedName = &p.output->finalName;
      break;
    }
  }
  return result;
}

CommitResult OutputCommit::failAt(const Placement& p, CommitResult result,
                                  const std::string** failedName) {
  undoOwed_ = true;
  *failedName = &p.output->finalName;
  return result;
}

void OutputCommit::undo() {
  if (!undoOwed_) return;
  undoOwed_ = false;
  bool ok = true;
  for (auto p = placements_.rbegin(); p != placements_.rend(); ++p) {
    const std::string& finalName = p->output->finalName;
    bool stepOk = true;
    if (p->placed && !p->hadEarlier) {
      stepOk = fs_.remove(finalName);  // the entry that has the name, never what it leads to
    } else if (p->placed || (p->keptAside && p->moved)) {
      stepOk = fs_.renameReplacing(p->aside, finalName);
    } else if (p->keptAside) {
      stepOk = fs_.remove(p->aside);
    }
    if (stepOk) p->placed = p->keptAside = false;
    ok = ok && stepOk;
  }
  for (Plan& plan : plans_) ok = fs_.syncFolder(plan.folder) && ok;
  if (!ok) return;
  for (Plan& plan : plans_) {
    if (plan.written && fs_.remove(plan.name)) plan.written = false;
  }
  for (Plan& plan : plans_) fs_.syncFolder(plan.folder);
}

CommitResult OutputCommit::place(const std::string** failedName) {
  // 1. Nothing moves unless every earlier output can be replaced.
  placements_.clear();
  for (const StagedOutput& output : outputs_) {
    if (!fs_.replaceable(output.finalName)) {
      *failedName = &output.finalName;
      return CommitResult::kFailed;
    }
    Placement p;
    p.output = &output;
    p.hadEarlier = fs_.kind(output.finalName) != FileKind::kMissing;
    if (p.hadEarlier) p.aside = makeTemporaryName(output.finalName, prefix_ + "old-");
    placements_.push_back(p);
  }
  // 2. The plan of each folder, durable before anything moves there. From here until the
  // commit, a failure (memory that runs out included) owes the undo.
  plans_.clear();
  plans_.reserve(placements_.size());
  undoOwed_ = true;
  for (const Placement& p : placements_) {
    const std::string folder = folderOf(p.output->finalName);
    Plan* plan = nullptr;
    for (Plan& existing : plans_) plan = existing.folder == folder ? &existing : plan;
    if (!plan) {
      plans_.push_back({folder, makeTemporaryName(folder, prefix_ + "plan-"), ""});
      plan = &plans_.back();
    }
    plan->bytes += (p.hadEarlier ? lastPart(p.aside) : std::string("-")) + "\t" +
                   lastPart(p.output->finalName) + "\n";
  }
  for (Plan& plan : plans_) plan.bytes = commit::planBytes(plan.bytes);
  for (Plan& plan : plans_) {
    if (!writePlan(plan)) return failAt(plan.folder, CommitResult::kFailed, failedName);
  }
  // 3. The earlier outputs kept aside, then 4. the new ones under their names.
  for (Placement& p : placements_) {
    if (p.hadEarlier && !(p.keptAside = fs_.keepAside(p.output->finalName, p.aside, &p.moved)))
      return failAt(p, CommitResult::kFailed, failedName);
  }
  // The kept copies are on the disk before any new output takes a name: a disk that writes
  // a folder's changes in another order than they were made cannot lose one then.
  for (const Plan& plan : plans_) {
    if (!fs_.syncFolder(plan.folder)) return failAt(plan.folder, CommitResult::kFailed, failedName);
  }
  for (Placement& p : placements_) {
    if (!(p.placed = fs_.renameReplacing(p.output->temporaryName, p.output->finalName)))
      return failAt(p, CommitResult::kFailed, failedName);
  }
  // 5. The barrier: every name on the disk before any plan goes, and each the file written.
  for (const Plan& plan : plans_) {
    if (!fs_.syncFolder(plan.folder)) return failAt(plan.folder, CommitResult::kFailed, failedName);
  }
  for (const Placement& p : placements_) {
    if (!p.output->written || !p.output->written->isAt(p.output->finalName))
      return failAt(p, CommitResult::kReplaced, failedName);
  }
  // 6. The commit. A plan that cannot be removed undoes every folder, and a folder already
  // committed gets its plan back first, so that a kill during that undo is set right too.
  for (Plan& plan : plans_) {
    if (fs_.remove(plan.name)) {
      plan.written = false;
      continue;
    }
    for (Plan& done : plans_) {
      if (&done == &plan) break;
      writePlan(done);
    }
    return failAt(plan.folder, CommitResult::kFailed, failedName);
  }
  undoOwed_ = false;
  // 7. The new outputs stand; what is left is tidying.
  bool durable = true;
  for (const Plan& plan : plans_) durable = fs_.syncFolder(plan.folder) && durable;
  for (const Placement& p : placements_) {
    if (p.keptAside) fs_.remove(p.aside);
  }
  for (const Plan& plan : plans_) fs_.syncFolder(plan.folder);
  if (!durable) {
    *failedName = &placements_.front().output->finalName;
    return CommitResult::kNotDurable;
  }
  return CommitResult::kPlaced;
}

SwapResult swapInResult(FileSystem& fs, const std::string& input, FileIdentity* inputFile,
                        const std::string& backup, const std::string& result,
                        FileIdentity* resultFile, const std::string** failedName) {
  const std::string folder = folderOf(input);
  // The result's entry is on the disk before the input gives up its name.
  if (!fs.syncFolder(folder)) {
    *failedName = &result;
    return SwapResult::kFailed;
  }
  if (!fs.renameNoReplace(input, backup)) return SwapResult::kBackupExists;
  // The input's new name is on the disk before another file takes its old one, whatever order
  // the disk writes the folder's changes in.
  bool durable = fs.syncFolder(folder);
  if (!fs.renameNoReplace(result, input)) {
    fs.syncFolder(folder);
    return SwapResult::kNotInPlace;
  }
  durable = fs.syncFolder(folder) && durable;
  const std::string* replaced = nullptr;
  if (!resultFile || !resultFile->isAt(input)) {
    replaced = &input;
  } else if (!inputFile || !inputFile->isAt(backup)) {
    replaced = &backup;
  }
  if (replaced) {
    // Back as they were before the renames, neither replacing a file that took a name since.
    fs.renameNoReplace(input, result);
    fs.renameNoReplace(backup, input);
    fs.syncFolder(folder);
    *failedName = replaced;
    return SwapResult::kReplaced;
  }
  return durable ? SwapResult::kPlaced : SwapResult::kNotDurable;
}

SwapResult swapOverEarlierBackup(FileSystem& fs, const std::string& prefix,
                                 const std::string& input, FileIdentity* inputFile,
                                 const std::string& backup, FileIdentity* earlierFile,
                                 const std::string& result, FileIdentity* resultFile,
                                 const std::string** failedName) {
  const std::string folder = folderOf(input);
  const std::string earlierAside = makeTemporaryName(backup, prefix + "old-");
  const std::string inputAside = makeTemporaryName(input, prefix + "old-");
  const std::string planName = makeTemporaryName(input, prefix + "plan-");
  const std::string plan =
      commit::planBytes(lastPart(earlierAside) + "\t" + lastPart(backup) + "\n" +
                        lastPart(inputAside) + "\t" + lastPart(input) + "\n");
  bool planWritten = false, earlierKept = false, inputKept = false, swapped = false, placed = false;
  // Back as before the first step, the result under its own name; false when a step fails (the
  // plan then stays, and the next run puts the kept copies back).
  auto undo = [&] {
    bool ok = true;
    // Before the swap each kept copy is a second name of a file that still has its own: a
    // rename between two names of one file would change nothing, so the copy just goes.
    if (placed) ok = fs.renameNoReplace(input, result) && ok;
    if (inputKept)
      ok = (swapped ? fs.renameReplacing(inputAside, input) : fs.remove(inputAside)) && ok;
    if (earlierKept)
      ok = (swapped ? fs.renameReplacing(earlierAside, backup) : fs.remove(earlierAside)) && ok;
    ok = fs.syncFolder(folder) && ok;
    if (ok && planWritten) ok = fs.remove(planName) && fs.syncFolder(folder);
    return ok;
  };
  auto fail = [&](const std::string* name, SwapResult whenUndone) {
    *failedName = name;
    return undo() ? whenUndone : SwapResult::kFailed;
  };
  // The result's entry is on the disk before anything gives up its name.
  if (!fs.syncFolder(folder)) {
    *failedName = &result;
    return SwapResult::kFailed;
  }
  {
    ByteWriter out;  // allocated before the file is made
    auto sink = fs.create(planName, Durability::kDurable);
    if (!sink) return SwapResult::kBackupExists;
    planWritten = true;
    out.attach(std::move(sink));
    out.write(plan);
    if (!out.close() || !fs.syncFolder(folder)) return fail(&backup, SwapResult::kBackupExists);
  }
  bool moved = false;
  earlierKept = fs.keepAside(backup, earlierAside, &moved);
  if (earlierKept && moved) {
    // Kept aside by a move: the protocol needs both names. Back, and the plain commit instead.
    fs.renameNoReplace(earlierAside, backup);
    earlierKept = false;
    return undo() ? SwapResult::kNoLinks : SwapResult::kFailed;
  }
  if (!earlierKept) return fail(&backup, SwapResult::kBackupExists);
  inputKept = fs.keepAside(input, inputAside, &moved);
  if (inputKept && moved) {
    fs.renameNoReplace(inputAside, input);
    inputKept = false;
    return undo() ? SwapResult::kNoLinks : SwapResult::kFailed;
  }
  if (!inputKept || !fs.syncFolder(folder)) return fail(&input, SwapResult::kBackupExists);
  // The input takes the backup's name; the earlier backup lives on as its kept copy.
  swapped = fs.renameReplacing(input, backup);
  if (!swapped || !fs.syncFolder(folder)) return fail(&backup, SwapResult::kBackupExists);
  placed = fs.renameNoReplace(result, input);
  if (!placed || !fs.syncFolder(folder)) return fail(&input, SwapResult::kBackupExists);
  const std::string* replaced = nullptr;
  if (!resultFile || !resultFile->isAt(input)) {
    replaced = &input;
  } else if (!inputFile || !inputFile->isAt(backup)) {
    replaced = &backup;
  } else if (!earlierFile || !earlierFile->isAt(earlierAside)) {
    replaced = &backup;
  }
  if (replaced) return fail(replaced, SwapResult::kReplaced);
  // The commit: from here on the new names stand.
  if (!fs.remove(planName)) return fail(&backup, SwapResult::kBackupExists);
  bool durable = fs.syncFolder(folder);
  fs.remove(earlierAside);
  fs.remove(inputAside);
  durable = fs.syncFolder(folder) && durable;
  return durable ? SwapResult::kPlaced : SwapResult::kNotDurable;
}

}  // namespace kit
