/*
 * Wraps the disk file system so that operations on chosen names fail, and runs programs as child
 * processes whose output is captured. A faulty file system looks a name up in its fault tables,
 * then puts the source or sink that the disk gave inside a small wrapper that counts bytes and
 * fails at the set point. A captured run goes through execIn in the child and drain, then waitFor,
 * in the parent. Output is read to its end before the wait, since a child blocked on a full pipe
 * would never exit. The current folder and the locale belong to the whole process, so the helpers
 * that change them affect every thread.
 */
#include "tests/support/test_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <new>
#include <stdexcept>

#include "common/kit_format.h"
#include "common/messages.h"

namespace kit {
namespace testing {

// An empty TMPDIR counts as unset. mkdtemp replaces the six X characters in place, so the pattern
// is copied into a writable buffer with its own terminating zero, and the final path is read back
// from there.
TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/kit-test-XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
  path_ = buf.data();
}

namespace {
// Removes depth first, because rmdir takes only an empty folder. Errors are ignored: what cannot
// be removed stays, and the walk goes on.
void removeTree(const std::string& path) {
  if (DIR* d = opendir(path.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      std::string child = path + "/" + name;
      struct stat st;
      // lstat does not follow links, so a symbolic link to a folder is unlinked itself and nothing
      // behind it is touched.
      if (lstat(child.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        // A test may have taken away the folder's permissions; without this its entries could be
        // neither listed nor removed.
        chmod(child.c_str(), 0700);
        removeTree(child);
      } else {
        unlink(child.c_str());
      }
    }
    closedir(d);
  }
  rmdir(path.c_str());
}
}  // namespace

TempDir::~TempDir() {
  // removeTree restores the mode of subfolders only, so the top folder's own mode is restored here
  // first.
  chmod(path_.c_str(), 0700);
  removeTree(path_);
}

// When chdir fails, the constructor throws with the current folder unchanged, and the destructor
// does not run.
ScopedCwd::ScopedCwd(const std::string& path) {
  char buf[4096];
  if (!getcwd(buf, sizeof buf)) throw std::runtime_error("getcwd failed");
  old_ = buf;
  if (chdir(path.c_str()) != 0) throw std::runtime_error("cannot enter " + path);
}

ScopedCwd::~ScopedCwd() {
  // A destructor must not throw, and going on would resolve every later relative name against the
  // wrong folder, so the process ends here.
  if (chdir(old_.c_str()) != 0) std::abort();
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A failed open leaves the stream in a failed state, so this one check covers the open as well
  // as the write.
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// True for an entry of any kind, folders included. As lstat does not follow links, a symbolic link
// counts even when its target is gone.
bool fileExists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

std::map<std::string, std::string> readFolder(const std::string& dir) {
  std::map<std::string, std::string> files;
  DIR* d = opendir(dir.c_str());
  if (!d) throw std::runtime_error("cannot list " + dir);
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    struct stat st;
    // Keeps regular files only, which also drops ".", "..", subfolders and symbolic links.
    if (lstat((dir + "/" + name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      files[name] = readFile(dir + "/" + name);
    }
  }
  closedir(d);
  return files;
}

// The folder must exist already. Files in it that the map does not name are left alone, so reading
// it back can give more than was written.
void writeFolder(const std::string& dir, const std::map<std::string, std::string>& files) {
  for (const auto& [name, bytes] : files) writeFile(dir + "/" + name, bytes);
}

// `stage` is called twice, so it must not carry state from the first call into the second.
std::string throughStage(const std::string& in,
                         const std::function<void(ByteReader&, ByteWriter&)>& stage) {
  std::string outputs[2];
  const size_t chunks[2] = {SIZE_MAX, 1};
  for (int i = 0; i < 2; ++i) {
    ByteReader reader = memoryReader(in, chunks[i]);
    ByteWriter writer = memoryWriter(&outputs[i]);
    stage(reader, writer);
    // The close comes before the outputs are compared, and a failure it reports is thrown as an
    // error of its own, not as a difference between block sizes.
    if (!writer.close()) throw std::runtime_error("in-memory write failed");
  }
  if (outputs[0] != outputs[1]) throw std::runtime_error("the output depends on the block size");
  return outputs[0];
}

namespace {

// Delivers the bytes before offset `failAt`, then fails. With failAt 1, a read of 10 is cut to 1
// byte and the next returns -1. A file exactly failAt bytes long therefore ends in an error, not
// in a normal end, while a shorter one is read to its end without a fault. The inner map() is not
// forwarded, so the file's mapping cannot be used to get round the limit.
class FailingReads : public ByteSource {
 public:
  FailingReads(std::unique_ptr<ByteSource> inner, long long failAt)
      : inner_(std::move(inner)), failAt_(failAt) {}
  long long read(uint8_t* buf, size_t n) override {
    if (pos_ >= failAt_) return -1;
    if (static_cast<long long>(n) > failAt_ - pos_) n = static_cast<size_t>(failAt_ - pos_);
    long long got = inner_->read(buf, n);
    if (got > 0) pos_ += got;
    return got;
  }
  bool seek(int64_t pos) override {
    // The limit is a file offset, not a count of bytes read: after a seek back before it, reads
    // succeed again up to it.
    pos_ = pos;
    return inner_->seek(pos);
  }
  int64_t size() override { return inner_->size(); }
  std::unique_ptr<FileIdentity> identity() override { return inner_->identity(); }

 private:
  std::unique_ptr<ByteSource> inner_;
  long long failAt_;
  long long pos_ = 0;
};

// Refuses a write whole when it would pass the limit, so no part of it reaches the file. With
// failAfter 2, a first write of 3 bytes fails and leaves the file empty, while writes of 2 and
// then 1 succeed and fail. A negative limit means no write fault.
class FailingWrites : public ByteSink {
 public:
  FailingWrites(std::unique_ptr<ByteSink> inner, long long failAfter, bool failClose)
      : inner_(std::move(inner)), failAfter_(failAfter), failClose_(failClose) {}
  bool write(const uint8_t* buf, size_t n) override {
    if (failAfter_ >= 0 && written_ + static_cast<long long>(n) > failAfter_) return false;
    written_ += static_cast<long long>(n);
    return inner_->write(buf, n);
  }
  // The inner sink is closed first, even when the result is to be a failure, so the real file is
  // closed in both cases.
  bool close() override { return inner_->close() && !failClose_; }
  std::unique_ptr<FileIdentity> identity() override { return inner_->identity(); }

 private:
  std::unique_ptr<ByteSink> inner_;
  long long failAfter_;
  bool failClose_;
  long long written_ = 0;
};

}  // namespace

// A file that another program cuts short once it has been mapped.
class CutWhenMapped : public ByteSource {
 public:
  CutWhenMapped(std::unique_ptr<ByteSource> inner, std::string name)
      : inner_(std::move(inner)), name_(std::move(name)) {}
  long long read(uint8_t* buf, size_t n) override { return inner_->read(buf, n); }
  bool seek(int64_t pos) override { return inner_->seek(pos); }
  int64_t size() override { return inner_->size(); }
  std::unique_ptr<FileIdentity> identity() override { return inner_->identity(); }
  std::unique_ptr<MappedBytes> map() override {
    std::unique_ptr<MappedBytes> mapped = inner_->map();
    // The cut must follow the mapping: the view keeps its full length while the file shrinks to
    // one byte, so touching a page wholly past the new end faults. When nothing was mapped, the
    // file is left whole.
    if (mapped && truncate(name_.c_str(), 1) != 0) throw std::runtime_error("cannot cut " + name_);
    return mapped;
  }

 private:
  std::unique_ptr<ByteSource> inner_;
  std::string name_;
};

// A name in failOpen gives null even if it is also in outOfMemory, and neither case touches the
// disk.
std::unique_ptr<ByteSource> FaultyFileSystem::openForReading(const std::string& name) {
  if (failOpen.count(name)) return nullptr;
  if (outOfMemory.count(name)) throw std::bad_alloc();
  auto source = diskFileSystem().openForReading(name);
  // This choice comes before the read fault: a name in both tables is cut when mapped, and its
  // failReadAt entry has no effect.
  if (source && cutWhenMapped.count(name))
    return std::make_unique<CutWhenMapped>(std::move(source), name);
  auto at = failReadAt.find(name);
  if (!source || at == failReadAt.end()) return source;
  return std::make_unique<FailingReads>(std::move(source), at->second);
}

// Every sink passes through here, with or without a fault, so that `created` records its
// durability. A null sink is passed on and not recorded.
std::unique_ptr<ByteSink> FaultyFileSystem::withFaults(const std::string& name,
                                                       Durability durability,
                                                       std::unique_ptr<ByteSink> sink) {
  if (sink) created[name] = durability;
  auto after = failWriteAfter.find(name);
  bool close = failClose.count(name) > 0;
  if (!sink || (after == failWriteAfter.end() && !close)) return sink;
  return std::make_unique<FailingWrites>(std::move(sink),
                                         after == failWriteAfter.end() ? -1 : after->second, close);
}

// Refusals are decided before the disk is asked, so a file already under that name keeps its
// bytes.
std::unique_ptr<ByteSink> FaultyFileSystem::create(const std::string& name, Durability durability) {
  if (failCreate.count(name)) return nullptr;
  if (outOfMemory.count(name)) throw std::bad_alloc();
  return withFaults(name, durability, diskFileSystem().create(name, durability));
}

namespace {
// A scratch file on the disk, with the faults asked for its name.
class FaultyScratchFile : public ScratchFile {
 public:
  // Holds the file system by reference, so that must outlive this object. Faults are looked up
  // when writer() or reader() is called, so one injected after the scratch file was created still
  // takes effect.
  FaultyScratchFile(FaultyFileSystem& fs, const std::string& name,
                    std::unique_ptr<ScratchFile> inner)
      : fs_(fs), name_(name), inner_(std::move(inner)) {}
  std::unique_ptr<ByteSink> writer() override {
    return fs_.withFaults(name_, Durability::kScratch, inner_->writer());
  }
  std::unique_ptr<ByteSource> reader() override {
    auto source = inner_->reader();
    auto at = fs_.failReadAt.find(name_);
    if (!source || at == fs_.failReadAt.end()) return source;
    return std::make_unique<FailingReads>(std::move(source), at->second);
  }

 private:
  FaultyFileSystem& fs_;
  std::string name_;
  std::unique_ptr<ScratchFile> inner_;
};
}  // namespace

std::unique_ptr<ScratchFile> FaultyFileSystem::createScratch(const std::string& name) {
  if (failCreate.count(name)) return nullptr;
  if (outOfMemory.count(name)) throw std::bad_alloc();
  auto inner = diskFileSystem().createScratch(name);
  if (!inner) return nullptr;
  return std::make_unique<FaultyScratchFile>(*this, name, std::move(inner));
}

const char* faultName(Fault fault) {
  switch (fault) {
    case Fault::kCreate:
      return "create";
    case Fault::kWrite:
      return "write";
    case Fault::kClose:
      return "close";
    case Fault::kRead:
      return "read";
    case Fault::kRename:
      return "rename";
    case Fault::kMemory:
      return "out of memory";
    case Fault::kKeepAside:
      return "keep aside";
    case Fault::kNotReplaceable:
      return "not replaceable";
  }
  // Reached only by a value outside the enumeration. With no default case above, a compiler can
  // warn when a new fault has no name.
  return "?";
}

// Adds to the tables and clears nothing, so several faults can be set on one file or on several
// files.
void FaultyFileSystem::inject(const std::string& file, Fault fault) {
  switch (fault) {
    case Fault::kCreate:
      failCreate.insert(file);
      break;
    case Fault::kWrite:
      // The first two bytes may be written; a write that would bring the total to three fails.
      failWriteAfter[file] = 2;
      break;
    case Fault::kClose:
      failClose.insert(file);
      break;
    case Fault::kRead:
      // Offset 1: the first byte is delivered and the next read fails, so the reader meets the
      // error midway and not at the start.
      failReadAt[file] = 1;
      break;
    case Fault::kRename:
      failRenameTo.insert(file);
      break;
    case Fault::kMemory:
      outOfMemory.insert(file);
      break;
    case Fault::kKeepAside:
      failKeepAside.insert(file);
      break;
    case Fault::kNotReplaceable:
      notReplaceable.insert(file);
      break;
  }
}

// Faults and records go by the final name, since a test cannot know the temporary's name
// beforehand. That name is kept in temporaryFor, once the disk has made the file.
std::unique_ptr<ByteSink> FaultyFileSystem::createTemporary(const std::string& finalName,
                                                            const std::string& prefix,
                                                            Durability durability,
                                                            std::string* temporaryName) {
  if (failCreate.count(finalName)) return nullptr;
  if (outOfMemory.count(finalName)) throw std::bad_alloc();
  auto sink = diskFileSystem().createTemporary(finalName, prefix, durability, temporaryName);
  if (sink) temporaryFor[finalName] = *temporaryName;
  return withFaults(finalName, durability, std::move(sink));
}

namespace {

// The pointers lead into `program` and `args`, which must outlive the result. The closing null is
// how execvp finds the end.
std::vector<char*> argvOf(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  return argv;
}

// Reads until every copy of the other end is closed, including copies inherited by processes that
// the child itself started.
std::string drain(int fd) {
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) {
      out.append(buf, static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // end, or EIO once a terminal's other side has closed
    }
  }
  return out;
}

// A signal can interrupt the wait, which is then repeated. A process killed by a signal gives -1,
// which no exit status (0 to 255) can equal.
int waitFor(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs in the forked child and never returns. It leaves by _exit, so the parent's exit handlers do
// not run and its buffered output is not written a second time. Status 126 means that the folder
// could not be entered, 127 that the program could not be started.
[[noreturn]] void execIn(const std::string& cwd, const std::string& program,
                         const std::vector<std::string>& args,
                         const std::vector<std::string>& env = {},
                         const std::function<void()>& inChild = {}, int input = -1) {
  if (chdir(cwd.c_str()) != 0) _exit(126);
  // putenv keeps the pointer itself and makes no copy; the strings belong to the caller's vector,
  // which lives until the exec.
  for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
  if (inChild) inChild();
  if (input < 0) input = open("/dev/null", O_RDONLY);
  if (input >= 0) dup2(input, 0);
  std::vector<char*> argv = argvOf(program, args);
  execvp(program.c_str(), argv.data());
  _exit(127);
}

}  // namespace

ProcessResult runProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& cwd, const std::vector<std::string>& env,
                         const std::function<void()>& inChild, const std::string* input) {
  int fds[2], in[2] = {-1, -1};
  if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
  if (input) {
    // Small enough for the pipe's buffer: written whole before the program starts.
    if (pipe(in) != 0 ||
        write(in[1], input->data(), input->size()) != static_cast<ssize_t>(input->size()))
      throw std::runtime_error("cannot prepare standard input");
    // Closed before the fork, so the child inherits no write end and its program sees the end of
    // input after these bytes.
    close(in[1]);
  }
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    close(fds[0]);
    close(fds[1]);
    execIn(cwd, program, args, env, inChild, in[0]);
  }
  if (in[0] >= 0) close(in[0]);
  // The parent's copy of the write end must go before drain, which would otherwise never see the
  // end of the output.
  close(fds[1]);
  ProcessResult result;
  result.out = drain(fds[0]);
  close(fds[0]);
  result.status = waitFor(pid);
  return result;
}

// Does not wait: the caller passes the id to waitForProcess, which also reaps the process.
// Standard error is still the parent's.
int startProcess(const std::string& program, const std::vector<std::string>& args,
                 const std::string& cwd) {
  pid_t pid = fork();
  if (pid == 0) {
    int devNull = open("/dev/null", O_WRONLY);
    if (devNull >= 0) dup2(devNull, 1);
    execIn(cwd, program, args);
  }
  if (pid < 0) throw std::runtime_error("fork failed");
  return pid;
}

int waitForProcess(int pid) { return waitFor(pid); }

ProcessResult runOnTerminal(const std::string& program, const std::vector<std::string>& args,
                            const std::string& cwd, const std::vector<std::string>& env) {
  int master = -1;
  struct termios raw;
  std::memset(&raw, 0, sizeof raw);
  // Raw mode turns off output processing, so a "\n" from the program arrives as it is and not as
  // "\r\n".
  cfmakeraw(&raw);
  pid_t pid = forkpty(&master, nullptr, &raw, nullptr);
  if (pid < 0) throw std::runtime_error("forkpty failed");
  // forkpty puts all three standard streams on the terminal, and execIn then moves input to
  // /dev/null. Standard error stays there, so `out` holds it too, unlike in runProcess.
  if (pid == 0) execIn(cwd, program, args, env);
  ProcessResult result;
  result.out = drain(master);
  close(master);
  result.status = waitFor(pid);
  return result;
}

namespace {
// A variable set to an empty string gives the fallback, as an unset one does.
std::string envOr(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value && *value ? value : fallback;
}
std::string binDir() { return envOr("KIT_BIN_DIR", KIT_DEFAULT_BIN_DIR); }
}  // namespace

bool kitToolsUnderWine() {
  const char* wine = std::getenv("KIT_WINE");
  return wine && *wine;
}

ProcessResult runKitTool(const std::string& tool, const std::vector<std::string>& args,
                         const std::string& cwd, const std::vector<std::string>& env,
                         const std::string* input) {
  if (!kitToolsUnderWine()) return runProcess(binDir() + "/" + tool, args, cwd, env, {}, input);
  // The script takes the tool as its first argument: "csvmask" with {"a.csv"} becomes {"csvmask",
  // "a.csv"}.
  std::vector<std::string> wineArgs = {tool};
  wineArgs.insert(wineArgs.end(), args.begin(), args.end());
  return runProcess(envOr("KIT_WINE", ""), wineArgs, cwd, env, {}, input);
}

ProcessResult runHelper(const std::string& helper, const std::vector<std::string>& args,
                        const std::string& cwd) {
  return runProcess(envOr("KIT_HELPER_DIR", KIT_DEFAULT_HELPER_DIR) + "/" + helper, args, cwd);
}

std::string kitToolPath(const std::string& tool) { return binDir() + "/" + tool; }

bool japaneseLocaleInstalled() {
  const char* old = std::setlocale(LC_ALL, nullptr);
  // Copied because the next setlocale call may overwrite the string that `old` points to.
  std::string saved = old ? old : "C";
  bool ok = std::setlocale(LC_ALL, "ja_JP.UTF-8") != nullptr;
  std::setlocale(LC_ALL, saved.c_str());
  return ok;
}

// For {2, 5} and more = 3, the separator goes only between 2 and 5, the suffix follows once after
// the 5, and the count 3 is formatted last. With more = 0 that last part is left out.
std::string linesPart(std::initializer_list<int64_t> lines, int64_t more) {
  std::string part;
  for (int64_t line : lines) {
    if (!part.empty()) part += msg::kLinesSeparator;
    part += std::to_string(line);
  }
  part += msg::kLinesSuffix;
  if (more > 0) part += formatMessage(msg::kMoreLines, {more});
  return part;
}

}  // namespace testing
}  // namespace kit

namespace kit {
namespace testing {

// The second argument is the name without its last four bytes, so the name is expected to end in
// an extension such as ".csv": "t_12.csv" gives "t_12".
std::string maskCompleted(const std::string& maskedCsv) {
  return msg::kCompleted +
         formatMessage(msg::kMaskedCsvIs, {maskedCsv, maskedCsv.substr(0, maskedCsv.size() - 4)});
}

std::string namingMaskedCsv(const std::string& said, const std::string& maskedCsv) {
  const std::string completed = msg::kCompleted;
  // Output shorter than the completion message compares as different and comes back unchanged.
  if (said.compare(0, completed.size(), completed) != 0) return said;
  return maskCompleted(maskedCsv) + said.substr(completed.size());
}

namespace {
// Uses the kit's own fingerprint function, so expected records follow any change to it, and a test
// that compares them checks the record's layout and inputs, not the function.
uint64_t fingerprintOf(const std::string& bytes) {
  return format::textFingerprint(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}
}  // namespace

std::string maskedCsvRecord(const std::string& maskedCsv, const std::string& bytes) {
  return maskedCsv + "\t" + format::hex16(fingerprintOf(bytes)) + "\r\n";
}

// Same first two fields as the shorter form, then the table's fingerprint and the base name: four
// fields split by tabs, ended by CR LF.
std::string maskedCsvRecord(const std::string& maskedCsv, const std::string& bytes,
                            const std::string& table, const std::string& base) {
  return maskedCsv + "\t" + format::hex16(fingerprintOf(bytes)) + "\t" +
         format::hex16(fingerprintOf(table)) + "\t" + base + "\r\n";
}

}  // namespace testing
}  // namespace kit
