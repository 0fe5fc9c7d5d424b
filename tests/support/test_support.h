// What the tests share: temporary folders, whole-file reads and writes, a file system whose
// operations can be made to fail, and running a program as a whole process.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/console.h"
#include "common/file_system.h"
#include "tests/support/memory_doubles.h"

namespace kit {
namespace testing {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Makes `path` the current folder until it goes out of scope.
class ScopedCwd {
 public:
  explicit ScopedCwd(const std::string& path);
  ~ScopedCwd();
  ScopedCwd(const ScopedCwd&) = delete;
  ScopedCwd& operator=(const ScopedCwd&) = delete;

 private:
  std::string old_;
};

void writeFile(const std::string& path, const std::string& bytes);
std::string readFile(const std::string& path);
bool fileExists(const std::string& path);
// Every file in the folder (not below it), by name, with its whole contents.
std::map<std::string, std::string> readFolder(const std::string& dir);
// Writes each name of the map into the folder with its bytes.
void writeFolder(const std::string& dir, const std::map<std::string, std::string>& files);

// One fault on one file, for the drivers' tables of faults.
enum class Fault { kCreate, kWrite, kClose, kRead, kRename, kMemory, kKeepAside, kNotReplaceable };
const char* faultName(Fault fault);
// A row of a driver's table of faults: the file, its fault, and the message that names it.
struct FaultCase {
  std::string file;
  Fault fault;
  const char* message;
};

// The disk file system, with operations that fail on the files that a test names. Names are
// the names that the tool passes in.
class FaultyFileSystem : public FileSystem {
 public:
  // Makes `fault` happen on `file`: its create fails, a write past its second byte, its
  // close, a read from its second byte on, a rename onto it, its open or create runs out of
  // memory (throws std::bad_alloc), keeping it aside fails, or it cannot be replaced (read-only
  // or held by another program).
  void inject(const std::string& file, Fault fault);

  // A temporary file is named here by the name it is to take.
  std::set<std::string> failOpen;                   // openForReading gives null
  std::set<std::string> failCreate;                 // create gives null (nothing is created)
  std::map<std::string, long long> failWriteAfter;  // writes past this many bytes fail
  std::set<std::string> failClose;                  // the close of a created file fails
  std::map<std::string, long long> failReadAt;      // reads fail from this offset on
  std::set<std::string> failRenameTo;               // a rename onto this name fails
  std::set<std::string> outOfMemory;                // open and create throw std::bad_alloc
  std::set<std::string> failKeepAside;              // keeping this file aside fails
  std::set<std::string> notReplaceable;             // this file cannot be replaced
  std::set<std::string> cutWhenMapped;        // once mapped, cut to one byte, as by another program
  std::map<std::string, Durability> created;  // every file created, as it was asked for
  std::map<std::string, std::string> temporaryFor;  // the temporary made for each name

  std::unique_ptr<ByteSource> openForReading(const std::string& name) override;
  std::unique_ptr<ByteSink> create(const std::string& name, Durability durability) override;
  std::unique_ptr<ScratchFile> createScratch(const std::string& name) override;
  std::unique_ptr<ByteSink> createTemporary(const std::string& finalName, const std::string& prefix,
                                            Durability durability,
                                            std::string* temporaryName) override;
  bool remove(const std::string& name) override { return diskFileSystem().remove(name); }
  bool renameNoReplace(const std::string& from, const std::string& to) override {
    return !failRenameTo.count(to) && diskFileSystem().renameNoReplace(from, to);
  }
  bool renameReplacing(const std::string& from, const std::string& to) override {
    return !failRenameTo.count(to) && diskFileSystem().renameReplacing(from, to);
  }
  bool sameFile(const std::string& a, const std::string& b) override {
    return diskFileSystem().sameFile(a, b);
  }
  FileKind kind(const std::string& name) override { return diskFileSystem().kind(name); }
  LockResult lockFolder(const std::string& folder, std::unique_ptr<FolderLock>* lock) override {
    return diskFileSystem().lockFolder(folder, lock);
  }
  bool keepAside(const std::string& name, const std::string& aside, bool* moved) override {
    return !failKeepAside.count(name) && diskFileSystem().keepAside(name, aside, moved);
  }
  bool replaceable(const std::string& name) override {
    return !notReplaceable.count(name) && diskFileSystem().replaceable(name);
  }
  bool syncFolder(const std::string& folder) override {
    return diskFileSystem().syncFolder(folder);
  }
  std::vector<std::string> listFolder(const std::string& folder) override {
    return diskFileSystem().listFolder(folder);
  }

  // The real sink for `name`, with the faults asked for it.
  std::unique_ptr<ByteSink> withFaults(const std::string& name, Durability durability,
                                       std::unique_ptr<ByteSink> sink);
};

// Streams `in` through a one-input, one-output stage in memory and gives what it wrote. The
// stage runs twice, once with the input in one block and once a byte a block, and must write
// the same bytes both times (it throws otherwise), so that every run that a stage moves at
// once is also tested cut at every byte.
std::string throughStage(const std::string& in,
                         const std::function<void(ByteReader&, ByteWriter&)>& stage);

struct ProcessResult {
  std::string out;  // everything written to standard output
  int status = -1;  // the exit status, 0 to 255, or -1 when the process did not exit
};

// Runs `program` with `args` in folder `cwd`, standard output captured, standard input empty
// or `*input`; `env` entries ("NAME=value") are added to the environment, and `inChild` runs in
// the child just before the program starts (to set a limit, say).
ProcessResult runProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& cwd, const std::vector<std::string>& env = {},
                         const std::function<void()>& inChild = {},
                         const std::string* input = nullptr);

// Starts `program` in `cwd` with standard input and output on /dev/null; gives its process id.
int startProcess(const std::string& program, const std::vector<std::string>& args,
                 const std::string& cwd);
// Waits for a process that startProcess started: its exit status, or -1 when it did not exit.
int waitForProcess(int pid);

// Runs `program` with its standard output on a new terminal (a pseudo-terminal in raw mode)
// and gives what the terminal received.
// `env` adds to the environment ("NAME=value").
ProcessResult runOnTerminal(const std::string& program, const std::vector<std::string>& args,
                            const std::string& cwd, const std::vector<std::string>& env = {});

// Runs one of the kit's programs ("csvmask" or "backfill") built for this run of the tests:
// from the folder in KIT_BIN_DIR, natively, or as a Windows program when KIT_WINE names the
// script that runs the Windows programs under wine ("KIT_WINE csvmask ARGS...", and
// "KIT_WINE cmd /c FILE.bat" for the command processor).
ProcessResult runKitTool(const std::string& tool, const std::vector<std::string>& args,
                         const std::string& cwd, const std::vector<std::string>& env = {},
                         const std::string* input = nullptr);
bool kitToolsUnderWine();
// The path of the native program.
std::string kitToolPath(const std::string& tool);
// Runs a test helper from KIT_HELPER_DIR (gpi_standin, gpi_texts), always natively.
ProcessResult runHelper(const std::string& helper, const std::vector<std::string>& args,
                        const std::string& cwd);
// Whether the ja_JP.UTF-8 locale is there, which wine needs for code page 932.
bool japaneseLocaleInstalled();
// The lines' part of csvmask's notes, as they print it: "2行目", "2、5行目", and with `more`
// lines past those "…行目ほか3行".
std::string linesPart(std::initializer_list<int64_t> lines, int64_t more = 0);

// What csvmask says first when it completes: the completion, then the line that names the
// masked CSV `maskedCsv` and its digits.
std::string maskCompleted(const std::string& maskedCsv);
// csvmask's output `said` with the line that names `maskedCsv` after its completion message,
// when it begins with one; else `said` as it is.
std::string namingMaskedCsv(const std::string& said, const std::string& maskedCsv);
// The masked CSV record (BASE.tx4) for the masked CSV `maskedCsv` holding `bytes`.
std::string maskedCsvRecord(const std::string& maskedCsv, const std::string& bytes);
// The record as csvmask writes it now, of the masked CSV and of the source table `table`
// masked by a base name whose last part is `base`.
std::string maskedCsvRecord(const std::string& maskedCsv, const std::string& bytes,
                            const std::string& table, const std::string& base);

// The exit status that a run ending with -1 shows here: 255, the low byte of 0xFFFFFFFF.
constexpr int kFailedStatus = 255;

}  // namespace testing
}  // namespace kit
