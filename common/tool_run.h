// What every run of csvmask and backfill has, whatever its stages: the files it opened and
// created, the check that no output is an input or another output, and the way out when it
// fails. Each tool's driver is the straight sequence of its stages over one ToolRun.
//
// A failure prints one message and ends the run with exit status -1; what it leaves behind
// is the tool's own (Failure):
//   - kPrintThenUndo (csvmask): prints, then closes every file, removes the intermediates and
//     the temporaries the run created; earlier outputs stay as they were;
//   - kCloseThenPrint (backfill): closes every file first, so that a kept output holds what
//     was written to it, then prints; nothing is removed.
#pragma once

#include <deque>
#include <initializer_list>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "common/byte_io.h"
#include "common/console.h"
#include "common/file_system.h"
#include "common/messages.h"
#include "common/output_commit.h"

namespace kit {

class ToolRun {
 public:
  enum class Failure { kPrintThenUndo, kCloseThenPrint };

  ToolRun(FileSystem& fs, Console& console, Failure failure)
      : fs_(fs), console_(console), failure_(failure) {}
  ToolRun(const ToolRun&) = delete;
  ToolRun& operator=(const ToolRun&) = delete;

  FileSystem& fs() { return fs_; }
  Console& console() { return console_; }

  // Takes the lock on each folder that the run will write to ("" is the current folder), in
  // the order given, one lock for names that lead to one folder, and holds them to the end of
  // the run. When another run holds one, fails with "このフォルダーでは、ほかのcsvmaskか
  // backfillが動いています。…"; a folder that may not be read fails with the write-failure
  // message naming it. In each folder held it then sets right what a killed or failed run
  // left (recoverFolder), and fails with the write-failure message when it cannot. A folder
  // whose file system has no lock is passed over, unless it holds a plan: then the run fails
  // with the write-failure message naming the plan. Returns -1 on failure, else 0.
  int lockFolders(std::initializer_list<std::string> folders, const std::string& prefix);

  // Opens a file for reading; not open when it cannot be. Closed on every way out.
  ByteReader& open(const std::string& name);
  // Ends the run for an input `name` that open() could not open: with "ファイル%sを開けません
  // でした。…" naming it when it is there as a regular file (another program holds it, or
  // reading is not allowed), else with `missing` and `missingArg`, the tool's message for a
  // missing input.
  int failToOpen(const std::string& name, const char* missing, const std::string& missingArg);
  // Creates an intermediate file, new (a stale entry of that name is removed first: the entry,
  // never what a link leads to), which the run reads back through the same open file
  // (readIntermediate) and removes when it fails and at its end (removeIntermediates); not
  // open when it cannot be created. One that this run created under the name before is
  // closed and removed first, so that a pass can start its output again.
  ByteWriter& createIntermediate(const std::string& name);
  // A reader over what was written to an intermediate, from its first byte, after its
  // writer's close; not open when it cannot be read.
  ByteReader& readIntermediate(const std::string& name);
  // Creates an output, new as createIntermediate does, that the run keeps, also when it fails.
  ByteWriter& createKept(const std::string& name);
  // Creates an output under a temporary name (`prefix` and six letters or digits) beside
  // `finalName`, made durable at its close; removed when the run fails before
  // placeTemporaries has given it its name.
  ByteWriter& createTemporary(const std::string& finalName, const std::string& prefix);

  // The pairs (output, other) that must not be one file, in the order the driver checks them.
  using NamePair = std::pair<const std::string*, const std::string*>;
  // Fails with "出力ファイル%sが入力ファイル%sと同じファイルです。" for the first pair whose
  // names lead to one file (a symbolic or hard link), else returns 0.
  int refuseSameFiles(const std::vector<NamePair>& pairs);

  // Closes each output made by createTemporary, in the order they were created, taking the
  // identity of each file first; false at the first whose close failed, with *failedName its
  // final name.
  bool closeTemporaries(const std::string** failedName);
  // Gives the outputs made by createTemporary their final names, all or none
  // (OutputCommit::place in common/output_commit.h); *failedName is the final name of the
  // output whose step failed.
  CommitResult placeTemporaries(const std::string** failedName);
  // Closes every file still open: readers, then writers. False when a writer's close failed.
  bool closeAll();
  void removeIntermediates();

  // Ends the run with `format`'s message, as the Failure order says; returns -1.
  int fail(const char* format, std::initializer_list<MessageArg> args);
  // The same with lines formatted already.
  int failWith(const std::string& lines);

  // Runs a driver's stages over a new ToolRun; when memory runs out in them, ends the run as
  // fail() does, with "メモリが足りません。" printed without allocating (also when the ToolRun
  // itself could not be made, before anything was touched).
  template <typename Stages>
  static int guarded(FileSystem& fs, Console& console, Failure failure, Stages stages) {
    try {
      ToolRun run(fs, console, failure);
      try {
        return stages(run);
      } catch (const std::bad_alloc&) {
        return run.failOutOfMemory();
      }
    } catch (const std::bad_alloc&) {
      console.writeFixed(msg::kOutOfMemory);
      return -1;
    }
  }

 private:
  struct Intermediate {
    std::string name;
    std::unique_ptr<ScratchFile> file;  // null once it has been created again
    ByteWriter* writer = nullptr;
  };
  struct Temporary {
    std::string finalName;
    std::string name;  // empty once placed, or when it could not be created
    ByteWriter* writer = nullptr;
    std::string prefix;
    std::shared_ptr<FileIdentity> written;  // the file written, taken before its close
  };

  int failOutOfMemory();
  // Closes every file and removes what the failure order removes; prints nothing.
  void undo();

  FileSystem& fs_;
  Console& console_;
  const Failure failure_;
  // Deques: what open and create return stays where it is as more are added.
  std::deque<ByteReader> readers_;
  std::deque<ByteWriter> writers_;
  std::deque<Intermediate> intermediates_;
  std::deque<Temporary> temporaries_;
  std::vector<std::unique_ptr<FolderLock>> locks_;
  std::unique_ptr<OutputCommit> commit_;  // once placeTemporaries has begun
};

}  // namespace kit
