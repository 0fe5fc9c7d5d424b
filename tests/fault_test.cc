// Real faults against the built programs, run as processes: a full disk (a file-size limit, and
// a small tmpfs when the tests run as root), folders and links in place of outputs, inputs that
// are FIFOs or devices, and kills at many points of a run. After each, every file left behind
// is checked byte for byte.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <set>
#include <thread>

#include "common/console.h"
#include "common/messages.h"
#include "tests/support/test_support.h"

namespace kit {
namespace {

using testing::readFile;
using testing::writeFile;

// Everything in a folder, by name: a regular file's bytes, a link's target, or its kind.
using State = std::map<std::string, std::string>;
State folderState(const std::string& dir) {
  State state;
  DIR* d = opendir(dir.c_str());
  if (!d) throw std::runtime_error("cannot list " + dir);
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name, path = dir + "/" + name;
    if (name == "." || name == "..") continue;
    struct stat st;
    lstat(path.c_str(), &st);
    if (S_ISREG(st.st_mode)) {
      state[name] = "file " + readFile(path);
    } else if (S_ISLNK(st.st_mode)) {
      char target[4096];
      ssize_t n = readlink(path.c_str(), target, sizeof target);
      state[name] = "link " + std::string(target, n > 0 ? static_cast<size_t>(n) : 0);
    } else {
      state[name] = S_ISDIR(st.st_mode) ? "folder" : "special";
    }
  }
  closedir(d);
  return state;
}

const int kFailed = testing::kFailedStatus;

// The child is killed if it blocks: a hang becomes a failed test, not a stuck run.
void guardAgainstHangs() { alarm(60); }

testing::ProcessResult run(const std::string& tool, const std::string& dir,
                           const std::function<void()>& inChild = guardAgainstHangs) {
  return testing::runProcess(testing::kitToolPath(tool), {"t"}, dir, {}, inChild);
}

// A small table whose normalised copy is longer than the escaped copy (short fields get fill).
std::string smallTable() {
  std::string t;
  for (int i = 0; i < 2000; ++i) t += "k" + std::to_string(i) + ",v,\xE6\x9D\xB1,x\r\n";
  return t;
}

const std::string kCategory = "ABC";  // the masked CSV is 123.csv

std::string header() { return std::string(46, 'h') + "\x84\x03"; }
std::string textRecord(const std::string& text) {
  return "EN" + std::string(1, static_cast<char>(text.size() & 0xFF)) +
         std::string(1, static_cast<char>(text.size() >> 8)) + text;
}

// The inputs of both tools for the base name "t", and the outputs of an earlier csvmask run.
void prepare(const testing::TempDir& dir) {
  writeFile(dir.file("t.csv"), smallTable());
  writeFile(dir.file("t.tx1"), kCategory);
  writeFile(dir.file("t.tx2"), "earlier digits\r\n");
  writeFile(dir.file("t.tx3"), "earlier letters\r\n");
  writeFile(dir.file("123.csv"), "earlier masked\r\n");
  writeFile(dir.file("t.tx4"), testing::maskedCsvRecord("123.csv", "earlier masked\r\n"));
  std::string gpi = header() + textRecord("123");
  // The masked form of the digit table's line, "earlier digits".
  for (int i = 0; i < 3000; ++i) gpi += textRecord("000001rCdigits") + "|";
  writeFile(dir.file("t.gpi"), gpi);
}

TEST(Faults, AnOutputLinkedToAnInputIsRefused) {
  struct Case {
    std::string tool, output, input;
  } cases[] = {
      {"csvmask", "t.cs1", "t.csv"},      {"csvmask", "t.cs1", "t.tx1"},
      {"csvmask", "t.tmp", "t.csv"},      {"csvmask", "t.tmp", "t.tx1"},
      {"csvmask", "t.tx4", "t.csv"},      {"csvmask", "t.tx4", "t.tx1"},
      {"csvmask", "t.tx2", "t.csv"},      {"csvmask", "t.tx2", "t.tx1"},
      {"csvmask", "t.tx3", "t.csv"},      {"csvmask", "t.tx3", "t.tx1"},
      {"csvmask", "t.tmp", "t.cs1"},      {"csvmask", "t.tx3", "t.tx2"},  // two outputs
      {"backfill", "t.gp_", "t.gpi"},     {"backfill", "t.gp_", "t.tx1"},
      {"backfill", "t.gp_", "t.tx2"},     {"backfill", "t.gp_", "t.tx3"},
      {"backfill", "t.gp_", "t.gpi_org"},
  };
  for (const Case& c : cases) {
    for (bool symbolic : {true, false}) {
      testing::TempDir dir;
      prepare(dir);
      writeFile(dir.file("t.cs1"), "stale");
      writeFile(dir.file("t.gpi_org"), "the backup of an earlier run");
      unlink(dir.file(c.output).c_str());
      if (symbolic) {
        ASSERT_EQ(symlink(c.input.c_str(), dir.file(c.output).c_str()), 0);
      } else {
        ASSERT_EQ(link(dir.file(c.input).c_str(), dir.file(c.output).c_str()), 0);
      }
      const State before = folderState(dir.path());
      testing::ProcessResult r = run(c.tool, dir.path());
      std::string label = c.output + (symbolic ? " -> " : " = ") + c.input;
      EXPECT_EQ(r.status, kFailed) << label;
      EXPECT_EQ(r.out, formatMessage(msg::kOutputIsInput, {c.output, c.input})) << label;
      EXPECT_EQ(folderState(dir.path()), before) << label;
    }
  }
}

TEST(Faults, AFolderInPlaceOfAnOutput) {
  struct Case {
    std::string tool, output;
  } cases[] = {{"csvmask", "t.cs1"}, {"csvmask", "t.tmp"}, {"csvmask", "t.tx4"},
               {"csvmask", "t.tx2"}, {"csvmask", "t.tx3"}, {"backfill", "t.gp_"}};
  for (const Case& c : cases) {
    testing::TempDir dir;
    prepare(dir);
    unlink(dir.file(c.output).c_str());
    ASSERT_EQ(mkdir(dir.file(c.output).c_str(), 0755), 0);
    const State before = folderState(dir.path());
    testing::ProcessResult r = run(c.tool, dir.path());
    EXPECT_EQ(r.status, kFailed) << c.output;
    EXPECT_EQ(r.out, formatMessage(msg::kWriteFailed, {c.output})) << c.output;
    EXPECT_EQ(folderState(dir.path()), before) << c.output;
  }
}

// A FIFO would block the read for ever, /dev/zero would never end: both are reported like a
// missing file, at once.
TEST(Faults, AnInputThatIsAFifoOrADevice) {
  struct Case {
    std::string tool, input, out;
  } cases[] = {
      {"csvmask", "t.csv", formatMessage(msg::kFileMissing, {"t.csv"})},
      {"csvmask", "t.tx1", formatMessage(msg::kFileMissing, {"t.tx1"})},
      {"backfill", "t.gpi", formatMessage(msg::kFileMissing, {"t"})},
      {"backfill", "t.tx1", formatMessage(msg::kTextFileMissing, {"t.tx1"})},
      {"backfill", "t.tx2", formatMessage(msg::kTextFileMissing, {"t.tx2"})},
      {"backfill", "t.tx3", formatMessage(msg::kTextFileMissing, {"t.tx3"})},
  };
  for (const Case& c : cases) {
    for (bool fifo : {true, false}) {
      testing::TempDir dir;
      prepare(dir);
      unlink(dir.file(c.input).c_str());
      if (fifo) {
        ASSERT_EQ(mkfifo(dir.file(c.input).c_str(), 0644), 0);
      } else {
        ASSERT_EQ(symlink("/dev/zero", dir.file(c.input).c_str()), 0);
      }
      const State before = folderState(dir.path());
      testing::ProcessResult r = run(c.tool, dir.path());
      std::string label = c.input + (fifo ? " FIFO" : " /dev/zero");
      EXPECT_EQ(r.status, kFailed) << label;
      EXPECT_EQ(r.out, c.out) << label;
      EXPECT_EQ(folderState(dir.path()), before) << label;
    }
  }
}

// A child whose files may grow to `bytes` only. SIGXFSZ, which would kill the process at a
// bigger write, is left as it comes by default: the tools ignore it themselves, so that the
// write fails and the run says so.
std::function<void()> fileSizeLimit(rlim_t bytes) {
  return [bytes] {
    guardAgainstHangs();
    signal(SIGXFSZ, SIG_DFL);
    struct rlimit limit = {bytes, bytes};
    setrlimit(RLIMIT_FSIZE, &limit);
  };
}

// One run against the outputs of a run without faults: either it completed with the same
// outputs, or it failed naming a file and left the folder as it was (csvmask), or left the
// ".gpi" file and everything else as it was (backfill: its ".gp_" holds the bytes written
// before the failure).
void expectWholeOrAsItWas(const std::string& tool, const State& before, const State& complete,
                          const testing::ProcessResult& r, const State& after,
                          std::set<std::string>* named, const std::string& label) {
  if (r.status == 0) {
    EXPECT_EQ(after, complete) << label;
    return;
  }
  ASSERT_EQ(r.status, kFailed) << label;
  bool known = false;  // the message names one of the files that the tool writes
  for (const char* output : {"t.cs1", "t.tmp", "123.csv", "t.tx2", "t.tx3", "t.tx4", "t.gp_"}) {
    if (r.out == formatMessage(msg::kWriteFailed, {output})) {
      named->insert(output);
      known = true;
    }
  }
  EXPECT_TRUE(known) << label << ": " << r.out;
  State expected = before;
  if (tool == "backfill" && after.count("t.gp_")) {
    const std::string& partial = after.at("t.gp_");
    EXPECT_EQ(complete.at("t.gpi").compare(0, partial.size(), partial), 0) << label;
    expected["t.gp_"] = partial;
  }
  EXPECT_EQ(after, expected) << label << ": " << r.out;
}

// The state after a run without faults.
State completeState(const std::string& tool) {
  testing::TempDir dir;
  prepare(dir);
  EXPECT_EQ(run(tool, dir.path()).status, 0);
  return folderState(dir.path());
}

TEST(Faults, AFullDiskAsAFileSizeLimit) {
  struct Case {
    std::string tool;
    std::set<std::string> mustBeNamed;
  } cases[] = {{"csvmask", {"t.cs1", "t.tmp"}}, {"backfill", {"t.gp_"}}};
  for (const Case& c : cases) {
    const State complete = completeState(c.tool);
    std::set<std::string> named;
    for (rlim_t limit = 1; limit < 200000; limit = limit * 3 / 2 + 1) {
      testing::TempDir dir;
      prepare(dir);
      const State before = folderState(dir.path());
      testing::ProcessResult r = run(c.tool, dir.path(), fileSizeLimit(limit));
      expectWholeOrAsItWas(c.tool, before, complete, r, folderState(dir.path()), &named,
                           c.tool + " limit " + std::to_string(limit));
    }
    for (const std::string& name : c.mustBeNamed) EXPECT_EQ(named.count(name), 1u) << name;
  }
}

// A disk that fills up while the run writes: a tmpfs of a given size, as the current folder.
// Mounting needs root; elsewhere the test is skipped.
class SmallDisk {
 public:
  explicit SmallDisk(size_t bytes) {
    mounted_ = mount("tmpfs", dir_.path().c_str(), "tmpfs", 0,
                     ("size=" + std::to_string(bytes)).c_str()) == 0;
  }
  ~SmallDisk() {
    if (mounted_) umount(dir_.path().c_str());
  }
  bool mounted() const { return mounted_; }
  const std::string& path() const { return dir_.path(); }

 private:
  testing::TempDir dir_;
  bool mounted_ = false;
};

TEST(Faults, AFullDiskAtEachOutput) {
  {
    SmallDisk probe(1 << 20);
    if (!probe.mounted()) GTEST_SKIP() << "a tmpfs cannot be mounted here (not root)";
  }
  struct Case {
    std::string tool;
    std::set<std::string> mustBeNamed;
  } cases[] = {{"csvmask", {"t.cs1", "t.tmp", "123.csv", "t.tx2", "t.tx3"}},
               {"backfill", {"t.gp_"}}};
  testing::TempDir source;
  prepare(source);
  const State inputs = folderState(source.path());
  for (const Case& c : cases) {
    const State complete = completeState(c.tool);
    std::set<std::string> named;
    for (size_t size = 64 << 10; size < (1 << 20); size += 8 << 10) {
      SmallDisk disk(size);
      ASSERT_TRUE(disk.mounted());
      try {
        for (const auto& [name, content] : inputs)
          writeFile(disk.path() + "/" + name, content.substr(5));
      } catch (const std::exception&) {
      }
      if (folderState(disk.path()) != inputs) continue;  // the inputs alone fill this disk
      const State before = folderState(disk.path());
      testing::ProcessResult r = run(c.tool, disk.path());
      expectWholeOrAsItWas(c.tool, before, complete, r, folderState(disk.path()), &named,
                           c.tool + " disk " + std::to_string(size));
    }
    for (const std::string& name : c.mustBeNamed) EXPECT_EQ(named.count(name), 1u) << name;
  }
}

// A pass stops at the first failed write instead of reading on: a terabyte of (sparse) input
// and a disk that takes one megabyte end the run at once.
TEST(Faults, AFailedWriteStopsTheRun) {
  struct Case {
    std::string tool, input, output;
  } cases[] = {{"csvmask", "t.csv", "t.cs1"}, {"backfill", "t.gpi", "t.gp_"}};
  for (const Case& c : cases) {
    testing::TempDir dir;
    prepare(dir);
    ASSERT_EQ(truncate(dir.file(c.input).c_str(), off_t{1} << 40), 0);
    testing::ProcessResult r = run(c.tool, dir.path(), fileSizeLimit(1 << 20));
    EXPECT_EQ(r.status, kFailed) << c.tool;
    EXPECT_EQ(r.out, formatMessage(msg::kWriteFailed, {c.output})) << c.tool;
  }
}

// Kills at evenly spaced points of a run that takes `duration`, from its start to a little past
// its end, so that the last kills land in the final renames. Each kill is sent only to a run
// that is still going (checked just before); `check` gets the folder after each landed kill.
// Returns how many kills landed.
int killAtManyPoints(const std::string& tool, std::chrono::microseconds duration,
                     const std::function<void(const testing::TempDir&)>& setUp,
                     const std::function<void(const testing::TempDir&, int)>& check) {
  int landed = 0;
  const int kPoints = 16;
  for (int k = 0; k < kPoints; ++k) {
    testing::TempDir dir;
    setUp(dir);
    const auto delay = duration * k / (kPoints - 2);
    int pid = testing::startProcess(testing::kitToolPath(tool), {"t"}, dir.path());
    std::this_thread::sleep_for(delay);
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) != 0) continue;  // it had ended: no kill to land
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    if (!WIFSIGNALED(status)) continue;
    ++landed;
    check(dir, k);
  }
  return landed;
}

// The shortest wall time of three runs of `tool` in a folder that `setUp` prepares; each must
// complete. The shortest, so that the kills timed from it land inside runs on a busy machine.
std::chrono::microseconds timedRun(const std::string& tool,
                                   const std::function<void(const testing::TempDir&)>& setUp) {
  std::chrono::microseconds shortest = std::chrono::hours(1);
  for (int i = 0; i < 3; ++i) {
    testing::TempDir dir;
    setUp(dir);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(run(tool, dir.path()).status, 0);
    shortest = std::min(shortest, std::chrono::duration_cast<std::chrono::microseconds>(
                                      std::chrono::steady_clock::now() - start));
  }
  return shortest;
}

// A big source table, killed at many points: each output is afterwards the earlier run's or
// the complete new one, never a part; the next run of either tool puts the folder right (all
// earlier outputs, or all new ones, and nothing else), and the run after that completes.
TEST(Faults, CsvmaskKilledAtManyPoints) {
  std::string table;
  for (int i = 0; i < 150000; ++i) {
    table += "k" + std::to_string(i) + ",v,\xE6\x9D\xB1\xE4\xBA\xAC\xE9\x83\xBD " +
             std::to_string(i) + ",\xE3\x81\xA1\xE3\x82\x88\xE3\x81\xA0\r\n";
  }
  auto setUp = [&](const testing::TempDir& dir) {
    writeFile(dir.file("t.csv"), table);
    writeFile(dir.file("t.tx1"), kCategory);
    writeFile(dir.file("123.csv"), "earlier masked\r\n");
    writeFile(dir.file("t.tx2"), "earlier digits\r\n");
    writeFile(dir.file("t.tx3"), "earlier letters\r\n");
    writeFile(dir.file("t.tx4"), testing::maskedCsvRecord("123.csv", "earlier masked\r\n"));
  };
  testing::TempDir clean;
  setUp(clean);
  const State before = folderState(clean.path());
  testing::ProcessResult unkilled = run("csvmask", clean.path());
  ASSERT_EQ(unkilled.status, 0);
  ASSERT_EQ(unkilled.out, testing::maskCompleted("123.csv"));
  const State complete = folderState(clean.path());
  ASSERT_NE(complete.at("t.tx2"), before.at("t.tx2"));

  int landed = killAtManyPoints(
      "csvmask", timedRun("csvmask", setUp), setUp, [&](const testing::TempDir& dir, int k) {
        const State after = folderState(dir.path());
        for (const char* output : {"123.csv", "t.tx2", "t.tx3", "t.tx4"}) {
          EXPECT_TRUE(after.count(output) && (after.at(output) == before.at(output) ||
                                              after.at(output) == complete.at(output)))
              << output << " after kill " << k;
        }
        for (const auto& [name, content] : after) {
          bool expected = complete.count(name) || name == "t.cs1" || name == "t.tmp" ||
                          name.rfind(".csvmask-", 0) == 0;
          EXPECT_TRUE(expected) << name << " after kill " << k;
        }
        // backfill on another base name in the folder only sets right what was left.
        testing::runProcess(testing::kitToolPath("backfill"), {"other"}, dir.path());
        State setRight = folderState(dir.path());
        setRight.erase("t.cs1");
        setRight.erase("t.tmp");
        EXPECT_TRUE(setRight == before || setRight == complete) << "after kill " << k;
        EXPECT_EQ(run("csvmask", dir.path()).status, 0) << "after kill " << k;
        EXPECT_TRUE(folderState(dir.path()) == complete) << "after kill " << k;
      });
  EXPECT_GE(landed, 4);
}

// A big ".gpi" file, killed at many points: afterwards its bytes are whole under BASE.gpi, or
// under BASE.gpi_org with the whole result as BASE.gp_ or BASE.gpi, as the README says.
TEST(Faults, BackfillKilledAtManyPoints) {
  std::string gpi = header() + textRecord("123");
  std::string digits;
  for (int i = 1; i <= 200000; ++i) {
    char code[8];
    std::snprintf(code, sizeof code, "%06d", i);
    // The text as csvmask masks its line: the code, then the rest of the line (plain ASCII
    // without blanks, so without fingerprint letters).
    const std::string line = "realtext" + std::to_string(i % 10) + "abcde";  // 14 bytes
    gpi += textRecord(std::string(code) + line.substr(6)) + "|";
    digits += line + "\r\n";
  }
  auto setUp = [&](const testing::TempDir& dir) {
    writeFile(dir.file("t.gpi"), gpi);
    writeFile(dir.file("t.tx1"), kCategory);
    writeFile(dir.file("t.tx2"), digits);
    writeFile(dir.file("t.tx3"), "");
  };
  testing::TempDir clean;
  setUp(clean);
  testing::ProcessResult unkilled = run("backfill", clean.path());
  ASSERT_EQ(unkilled.status, 0);
  ASSERT_EQ(unkilled.out.substr(0, 6), "200000");
  const std::string patched = readFile(clean.file("t.gpi"));

  int landed = killAtManyPoints(
      "backfill", timedRun("backfill", setUp), setUp, [&](const testing::TempDir& dir, int k) {
        State after = folderState(dir.path());
        const bool untouched =
            after.count("t.gpi") && after.at("t.gpi") == "file " + gpi && !after.count("t.gpi_org");
        const bool betweenRenames = !after.count("t.gpi") && after.count("t.gpi_org") &&
                                    after.at("t.gpi_org") == "file " + gpi &&
                                    after.count("t.gp_") && after.at("t.gp_") == "file " + patched;
        const bool finished = after.count("t.gpi") && after.at("t.gpi") == "file " + patched &&
                              after.count("t.gpi_org") && after.at("t.gpi_org") == "file " + gpi;
        EXPECT_TRUE(untouched || betweenRenames || finished) << "after kill " << k;
        if (untouched) {  // the next run completes
          EXPECT_EQ(run("backfill", dir.path()).status, 0) << "after kill " << k;
          EXPECT_TRUE(readFile(dir.file("t.gpi")) == patched) << "after kill " << k;
        }
      });
  EXPECT_GE(landed, 4);
}

}  // namespace
}  // namespace kit
