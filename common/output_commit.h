// How a run's new outputs take the place of the earlier ones, all or nothing, and how the next
// run sets right what a killed or failed run left.
//
// csvmask's commit (OutputCommit::place), folder by folder:
//   1. every earlier output must be replaceable, or nothing moves;
//   2. a plan is written beside the outputs and made durable with its folder;
//   3. each earlier output is kept aside under a kept-copy name (a hard link, or a move where
//      the file system has none), and the folders are synced;
//   4. each new output takes its name from its temporary;
//   5. the folders are synced (the barrier), and each name must still lead to the file written;
//   6. the plans are removed: this is the commit;
//   7. the kept copies are removed and the folders synced.
// Each step's changes reach the disk before the next one's begin, so that a power cut leaves
// the plan's promise whole whatever order the disk writes a folder's changes in.
// A failure in steps 2 to 6 undoes every step done, in reverse; a step of the undo that fails
// leaves the plan and the kept copies, and the next run in that folder finishes the undo.
//
// The plan of a folder, in bytes: for each output of the folder a line "ASIDE\tNAME\n", both
// bare names within the folder, ASIDE "-" where no earlier output had the name, then a line of
// 16 lowercase hex digits, the fingerprint hash (format::textFingerprint) of the lines before
// it, and "\n". The version before this one wrote no checksum line.
//
// Names beside the outputs (PREFIX is format::kTemporaryPrefix):
//   PREFIX + 6 letters or digits           a new output under its temporary name
//   PREFIX + "old-" + 6 letters or digits  an earlier output kept aside
//   PREFIX + "plan-" + 6 letters or digits a plan
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/file_system.h"

namespace kit {

namespace commit {

// The kinds of name that the kit makes beside its outputs, exactly.
bool isTemporaryName(const std::string& name, const std::string& prefix);
bool isKeptCopyName(const std::string& name, const std::string& prefix);
bool isPlanName(const std::string& name, const std::string& prefix);
// A name that the kit writes as an output: a digit or letter table, a masked CSV record, a
// ruler name, or backfill's input and backup (".gpi", ".gpi_org").
bool isOutputName(const std::string& name);

// The bytes of a plan for the lines given (each "ASIDE\tNAME\n"), with its checksum line.
std::string planBytes(const std::string& lines);

// What a plan found on disk is.
enum class PlanKind {
  kCarryOut,  // written by the kit: its lines are put back
  kCut,       // cut short by a kill before anything moved: removed, nothing acted on
  kForeign,   // anything else: left where it is, nothing it names touched
};
struct PlanLine {
  std::string aside, name;  // aside empty for "-"
};
// Reads a plan's bytes; *lines gets its lines when it is to be carried out.
PlanKind readPlan(const std::string& bytes, const std::string& prefix,
                  std::vector<PlanLine>* lines);
// The first part of every line of a plan's bytes that has a tab, whatever the plan is: the
// kept copies that it names.
std::vector<std::string> keptCopiesNamed(const std::string& bytes);

}  // namespace commit

// Sets right what a killed or failed run left in a folder that this run holds locked, through
// the lock's own operations: every plan of this user that the kit wrote is carried out (its
// kept copies go back under their names; a name that had no earlier output is removed), then
// removed; a cut plan is removed; any other plan is left. Then the kit's leftovers of this user
// are removed, except kept copies that a plan left in place names. False when a step could not
// be done, with *failedName the name (within the folder) of the output it was for: the plan
// stays, for the next run.
bool recoverFolder(FolderLock& folder, const std::string& prefix, std::string* failedName);

// A plan entry in a folder that could not be locked, where recovery cannot run; empty if none.
std::string findPlan(FileSystem& fs, const std::string& folder, const std::string& prefix);

// One new output of csvmask, closed and durable under its temporary name.
struct StagedOutput {
  std::string finalName;
  std::string temporaryName;
  std::shared_ptr<FileIdentity> written;  // the file that was written
};

enum class CommitResult {
  kPlaced,      // every output has its name, durably
  kFailed,      // a step failed; the earlier outputs are back (or will be, by the next run)
  kReplaced,    // a name did not lead to the file written: undone as for kFailed
  kNotDurable,  // committed, but a sync after the commit failed: the new outputs may not
                // survive a power cut
};

// Gives staged outputs their final names, all or none (the steps above).
class OutputCommit {
 public:
  OutputCommit(FileSystem& fs, std::string prefix) : fs_(fs), prefix_(std::move(prefix)) {}
  OutputCommit(const OutputCommit&) = delete;
  OutputCommit& operator=(const OutputCommit&) = delete;

  void stage(StagedOutput output) { outputs_.push_back(std::move(output)); }
  // Carries out the steps; *failedName is the final name of the output whose step failed.
  // After kFailed or kReplaced the steps done stay as they are until undo(), so that the run
  // can say why first.
  CommitResult place(const std::string** failedName);
  // Undoes the steps that a failed place() did, in reverse, trying each whatever became of the
  // others. The plans go only when every step succeeded and the folders are synced; else they
  // stay with the kept copies, and the next run in the folder finishes the undo. Temporaries
  // that were not placed stay for the caller to remove.
  void undo();

 private:
  struct Placement {
    const StagedOutput* output = nullptr;
    bool hadEarlier = false;  // an earlier output had the final name
    std::string aside;        // where it is kept
    bool keptAside = false, moved = false, placed = false;
  };
  struct Plan {
    std::string folder, name, bytes;
    bool written = false;  // on the disk under `name`
  };
  bool writePlan(Plan& plan);
  // Owes the undo and names the output whose step failed: the first of a folder whose plan or
  // sync failed, or the one whose own step did.
  CommitResult failAt(const std::string& folder, CommitResult result,
                      const std::string** failedName);
  CommitResult failAt(const Placement& p, CommitResult result, const std::string** failedName);

  FileSystem& fs_;
  const std::string prefix_;
  std::vector<StagedOutput> outputs_;
  std::vector<Placement> placements_;
  std::vector<Plan> plans_;
  bool undoOwed_ = false;
};

// backfill's commit: the GPI input takes the backup's name and the result the GPI input's,
// neither replacing a file; then both names must lead to the files read and written, or both
// renames are undone, again without replacing. The folder is synced before, between and after
// the renames.
enum class SwapResult {
  kPlaced,
  kFailed,        // the result could not be made durable: nothing moved
  kBackupExists,  // the first rename failed: nothing moved
  kNotInPlace,    // the second failed: the input is the backup, the result stays as it is
  kReplaced,      // *failedName did not lead to its file; undone
  kNotDurable,    // placed, but the folder's sync failed
  kNoLinks,       // swapOverEarlierBackup only: nothing moved
};
SwapResult swapInResult(FileSystem& fs, const std::string& input, FileIdentity* inputFile,
                        const std::string& backup, const std::string& result,
                        FileIdentity* resultFile, const std::string** failedName);

// backfill's commit when this run's input supersedes an earlier backup (the builder's output
// of an earlier loop, `earlierFile`): the input takes the backup's name in its place, and the
// result the input's. A plan ("ASIDE\tNAME" lines for the earlier backup and for the input)
// is made durable first, and both are kept aside as second names (hard links), so that until
// the plan goes, a kill or a failure leaves them to be put back (the next run's recovery, or
// the undo here, which first gives the result its own name again). Steps:
//   1. the plan, durable with its folder;
//   2. the earlier backup and the input kept aside; the folder synced;
//   3. the input renamed over the backup; synced;  4. the result to the input's name; synced;
//   5. each name must lead to its file; 6. the plan removed (the commit); synced;
//   7. the kept copies removed; synced.
// kNoLinks: the folder's file system keeps aside by moving, which this cannot undo safely:
// nothing moved, and the caller commits as swapInResult does. kBackupExists: a step failed
// and everything is back (the result under its own name); kFailed: the undo failed too, and
// the plan stays for the next run, *failedName naming the file of the step.
SwapResult swapOverEarlierBackup(FileSystem& fs, const std::string& prefix,
                                 const std::string& input, FileIdentity* inputFile,
                                 const std::string& backup, FileIdentity* earlierFile,
                                 const std::string& result, FileIdentity* resultFile,
                                 const std::string** failedName);

}  // namespace kit
