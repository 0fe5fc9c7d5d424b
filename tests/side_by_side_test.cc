// Runs side by side, and files that others put in the way, against the built programs: a
// folder locked by another run, two runs started at once, a source table replaced during a
// run, links planted as the names a run creates (and swapped in a loop while it runs), and
// what a killed run left, which the next run sets right.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <thread>

#include "common/console.h"
#include "common/messages.h"
#include "tests/support/test_support.h"

namespace kit {
namespace {

using testing::readFile;
using testing::readFolder;
using testing::writeFile;
using Files = std::map<std::string, std::string>;

testing::ProcessResult run(const std::string& tool, const std::string& dir,
                           const std::string& base = "t") {
  return testing::runProcess(testing::kitToolPath(tool), {base}, dir, {}, [] { alarm(60); });
}

std::string bigTable(int records, const std::string& tag) {
  std::string t;
  for (int i = 0; i < records; ++i) {
    t += "k" + std::to_string(i) + ",v,\xE6\x9D\xB1\xE4\xBA\xAC " + tag + std::to_string(i) +
         ",\xE3\x81\xA1\xE3\x82\x88\xE3\x81\xA0\r\n";
  }
  return t;
}

// Compares two folders by name, then file by file, naming what differs (without printing the
// bytes of big files).
void expectSameFolder(const Files& got, const Files& want, const std::string& label) {
  std::string gotNames, wantNames;
  for (const auto& f : got) gotNames += f.first + " ";
  for (const auto& f : want) wantNames += f.first + " ";
  EXPECT_EQ(gotNames, wantNames) << label;
  for (const auto& [name, bytes] : want) {
    auto it = got.find(name);
    EXPECT_TRUE(it != got.end() && it->second == bytes) << label << ": " << name << " differs";
  }
}

// The inputs of csvmask and the outputs it gives, made once in a folder of their own.
struct Reference {
  Files inputs, outputs;  // outputs: the whole folder after the run
};
Reference maskedReference(const std::string& table, const std::string& category = "ABC") {
  testing::TempDir dir;
  Reference r;
  r.inputs = {{"t.csv", table}, {"t.tx1", category}};
  testing::writeFolder(dir.path(), r.inputs);
  EXPECT_EQ(run("csvmask", dir.path()).status, 0);
  r.outputs = readFolder(dir.path());
  return r;
}

// Holds an flock on a folder, as another run of the kit does (exclusive), or as another
// program may (shared).
class HeldFolder {
 public:
  explicit HeldFolder(const std::string& dir, int how = LOCK_EX)
      : fd_(open(dir.c_str(), O_RDONLY | O_DIRECTORY)) {
    EXPECT_EQ(flock(fd_, how | LOCK_NB), 0);
  }
  ~HeldFolder() { close(fd_); }

 private:
  int fd_;
};

// The lock is held by the test itself, so that no timing decides the outcome: a run finds the
// folder held whether it is held exclusively or shared, and touches nothing.
TEST(SideBySide, AFolderHeldByAnotherRunIsLeftAlone) {
  const Reference ref = maskedReference(bigTable(10, "a"));
  for (int how : {LOCK_EX, LOCK_SH}) {
    for (const char* tool : {"csvmask", "backfill"}) {
      const std::string label = std::string(tool) + (how == LOCK_SH ? ", shared" : "");
      testing::TempDir dir;
      testing::writeFolder(dir.path(), ref.outputs);
      writeFile(dir.file("t.gpi"), std::string(48, 'h'));
      writeFile(dir.file("t.cs1"), "stale");
      writeFile(dir.file(".csvmask-plan-AAAAAA"), "-\tt.tx2\n");  // not for this run
      const Files before = readFolder(dir.path());
      HeldFolder held(dir.path(), how);
      testing::ProcessResult r = run(tool, dir.path());
      EXPECT_EQ(r.status, testing::kFailedStatus) << label;
      EXPECT_EQ(r.out, msg::kFolderBusy) << label;
      EXPECT_EQ(readFolder(dir.path()), before) << label;
    }
  }
  // csvmask also holds the current folder, where the masked CSV goes.
  testing::TempDir dir;
  ASSERT_EQ(mkdir(dir.file("work").c_str(), 0755), 0);
  testing::writeFolder(dir.file("work"), ref.inputs);
  HeldFolder held(dir.path());
  testing::ProcessResult r = run("csvmask", dir.path(), "work/t");
  EXPECT_EQ(r.out, msg::kFolderBusy);
  EXPECT_EQ(readFolder(dir.file("work")), ref.inputs);
}

// A folder that the user may write to but not read (mode 0333) cannot be locked, nor what a
// killed run left there looked at: the run is refused, naming the folder, and writes nothing.
// Run as another user, since root reads every folder.
TEST(SideBySide, AFolderThatMayNotBeReadIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to run the tools as another user";
  const Reference ref = maskedReference(bigTable(10, "a"));
  for (const char* tool : {"csvmask", "backfill"}) {
    testing::TempDir dir;
    testing::writeFolder(dir.path(), ref.inputs);
    writeFile(dir.file("t.gpi"), std::string(48, 'h'));
    ASSERT_EQ(chown(dir.path().c_str(), 65534, 65534), 0);
    ASSERT_EQ(chmod(dir.path().c_str(), 0333), 0);
    testing::ProcessResult r =
        testing::runProcess(testing::kitToolPath(tool), {"t"}, dir.path(), {}, [] {
          alarm(60);
          if (setgid(65534) != 0 || setuid(65534) != 0) _exit(125);
        });
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    Files after = readFolder(dir.path());
    after.erase("t.gpi");
    EXPECT_EQ(r.status, testing::kFailedStatus) << tool;
    EXPECT_EQ(r.out, formatMessage(msg::kWriteFailed, {"."})) << tool;
    EXPECT_EQ(after, ref.inputs) << tool;
  }
}

// Two runs started at once: each completes or is refused at once, and what is left is whole.
// The source table replaced during the runs changes no run: each one's outputs are all made
// from the table it opened.
TEST(SideBySide, TwoRunsAtOnce) {
  const std::string table = bigTable(300000, "a"), replacement = bigTable(1000, "b");
  const Reference ref = maskedReference(table), refReplaced = maskedReference(replacement);
  for (int trial = 0; trial < 3; ++trial) {
    testing::TempDir dir;
    testing::writeFolder(dir.path(), ref.inputs);
    auto first = std::async(std::launch::async, [&] { return run("csvmask", dir.path()); });
    auto second = std::async(std::launch::async, [&] { return run("csvmask", dir.path()); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20 * trial));
    writeFile(dir.file("t.csv.new"), replacement);
    ASSERT_EQ(std::rename(dir.file("t.csv.new").c_str(), dir.file("t.csv").c_str()), 0);
    int completed = 0;
    for (auto* f : {&first, &second}) {
      testing::ProcessResult r = f->get();
      if (r.status == 0) {
        EXPECT_EQ(r.out, testing::maskCompleted("123.csv"));
        ++completed;
      } else {
        EXPECT_EQ(r.out, msg::kFolderBusy);
      }
    }
    EXPECT_GE(completed, 1);
    const Files after = readFolder(dir.path());
    const Files& want =
        after.at("t.tx2") == ref.outputs.at("t.tx2") ? ref.outputs : refReplaced.outputs;
    Files wantNow = want;
    wantNow["t.csv"] = replacement;
    expectSameFolder(after, wantNow, "trial " + std::to_string(trial));
  }

  // Two tables whose category names have one length: the first to complete takes the first
  // masked CSV name, a second the next.
  testing::TempDir dir;
  testing::writeFolder(dir.path(),
                       {{"t.csv", table}, {"t.tx1", "ABC"}, {"u.csv", table}, {"u.tx1", "XYZ"}});
  auto t = std::async(std::launch::async, [&] { return run("csvmask", dir.path(), "t"); });
  auto u = std::async(std::launch::async, [&] { return run("csvmask", dir.path(), "u"); });
  testing::ProcessResult rt = t.get(), ru = u.get();
  EXPECT_TRUE(rt.status == 0 || ru.status == 0);
  const std::string first = testing::maskCompleted("123.csv"),
                    second = testing::maskCompleted("234.csv");
  for (const testing::ProcessResult* r : {&rt, &ru})
    EXPECT_TRUE(r->out == first || r->out == second || r->out == msg::kFolderBusy) << r->out;
  EXPECT_TRUE(rt.out != ru.out);
  EXPECT_TRUE(readFile(dir.file("123.csv")) == ref.outputs.at("123.csv"));
}

TEST(SideBySide, BackfillTwiceAtOnce) {
  const Reference ref = maskedReference(bigTable(300000, "a"));
  testing::TempDir dir;
  testing::writeFolder(dir.path(), ref.outputs);
  ASSERT_EQ(testing::runHelper("gpi_standin", {"123.csv", "t.gpi"}, dir.path()).status, 0);
  const std::string gpi = readFile(dir.file("t.gpi"));
  auto first = std::async(std::launch::async, [&] { return run("backfill", dir.path()); });
  auto second = std::async(std::launch::async, [&] { return run("backfill", dir.path()); });
  testing::ProcessResult a = first.get(), b = second.get();
  EXPECT_TRUE(a.status == 0 || b.status == 0);
  const std::string summary = formatMessage(msg::kSummary, {300000});
  const std::string notInPlace =
      summary + formatMessage(msg::kResultNotInPlace, {"t.gpi_org", "t.gp_"});
  for (const testing::ProcessResult* r : {&a, &b}) {
    EXPECT_TRUE(r->out == summary || r->out == msg::kFolderBusy || r->out == notInPlace) << r->out;
  }
  EXPECT_TRUE(readFile(dir.file("t.gpi_org")) == gpi);
  EXPECT_EQ(readFile(dir.file("t.gpi")).size(), gpi.size());
}

// A link planted as a name that a run creates is removed, never followed: the file it leads
// to stays as it was, and the run goes on.
TEST(SideBySide, LinksPlantedAsCreatedNamesAreNeverFollowed) {
  const Reference ref = maskedReference(bigTable(10, "a"));
  for (const char* name : {"t.cs1", "t.tmp", "123.csv", "t.tx2", "t.tx3", "t.tx4", "t.gp_"}) {
    testing::TempDir outside, dir;
    writeFile(outside.file("target"), "not yours");
    testing::writeFolder(dir.path(), ref.inputs);
    ASSERT_EQ(symlink(outside.file("target").c_str(), dir.file(name).c_str()), 0);
    const std::string tool = std::string(name) == "t.gp_" ? "backfill" : "csvmask";
    if (tool == "backfill") {
      testing::writeFolder(dir.path(), ref.outputs);
      ASSERT_EQ(testing::runHelper("gpi_standin", {"123.csv", "t.gpi"}, dir.path()).status, 0);
    }
    testing::ProcessResult r = run(tool, dir.path());
    EXPECT_EQ(r.status, 0) << name;
    // A masked CSV's name that leads to a file with records is another table's: passed over.
    const bool passedOver = std::string(name) == "123.csv";
    EXPECT_EQ(r.out, tool == "csvmask"
                         ? testing::maskCompleted(passedOver ? "234.csv" : "123.csv")
                         : formatMessage(msg::kSummary, {10}))
        << name;
    EXPECT_EQ(readFile(outside.file("target")), "not yours") << name;
    struct stat st;
    EXPECT_TRUE(passedOver || lstat(dir.file(name).c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        << name;
  }
}

// Another process swaps a link to an input in and out of a name that a run creates, as fast
// as it can: no input and no earlier output ever changes.
TEST(SideBySide, LinksSwappedDuringRunsChangeNoInput) {
  const Reference ref = maskedReference(bigTable(20000, "a"));
  struct Case {
    const char* tool;
    const char* name;
    const char* input;
  } cases[] = {
      {"csvmask", "t.cs1", "t.csv"}, {"csvmask", "t.tmp", "t.csv"}, {"backfill", "t.gp_", "t.gpi"}};
  for (const Case& c : cases) {
    testing::TempDir dir;
    testing::writeFolder(dir.path(), ref.outputs);
    ASSERT_EQ(testing::runHelper("gpi_standin", {"123.csv", "t.gpi"}, dir.path()).status, 0);
    const Files before = readFolder(dir.path());
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
      const std::string link = dir.file(c.name), target = dir.file(c.input);
      for (int i = 0; i < 2000000 && !stop; ++i) {
        unlink(link.c_str());
        if (symlink(target.c_str(), link.c_str()) != 0) std::this_thread::yield();
      }
    });
    struct Join {
      std::atomic<bool>& stop;
      std::thread& thread;
      ~Join() {
        stop = true;
        thread.join();
      }
    } join{stop, swapper};
    const bool backfill = std::string(c.tool) == "backfill";
    for (int i = 0; i < 10; ++i) {
      run(c.tool, dir.path());
      // backfill's input stays whole as the ".gpi" file or as its backup.
      const std::string kept = backfill && testing::fileExists(dir.file("t.gpi_org"))
                                   ? dir.file("t.gpi_org")
                                   : dir.file(c.input);
      EXPECT_TRUE(testing::fileExists(kept) && readFile(kept) == before.at(c.input))
          << c.name << " run " << i;
      if (backfill) {  // back to the state before (t.gpi may be the swapped-in link)
        unlink(dir.file("t.gpi_org").c_str());
        unlink(dir.file("t.gpi").c_str());
        writeFile(dir.file("t.gpi"), before.at("t.gpi"));
      }
    }
    for (const char* kept : {"t.csv", "t.tx1", "t.tx2", "t.tx3", "123.csv"})
      EXPECT_TRUE(readFile(dir.file(kept)) == before.at(kept)) << c.name << ": " << kept;
  }
}

// What a run killed during the final renames leaves: new outputs under some names, earlier
// ones kept aside, the plan, temporaries. The next run of either tool in that folder puts the
// earlier outputs back under their names and removes the rest, before anything else.
TEST(SideBySide, TheNextRunSetsRightWhatAKilledRunLeft) {
  for (const char* tool : {"csvmask", "backfill"}) {
    testing::TempDir dir;
    testing::writeFolder(
        dir.path(), {{"t.tx2", "new digits"},                    // renamed already
                     {".csvmask-old-AbC123", "earlier digits"},  // kept aside
                     {"t.tx3", "new letters"},                   // no earlier one
                     {".csvmask-Xyz789", "new masked"},          // not renamed yet
                     {"123.csv", "earlier masked"},
                     {".csvmask-old-Q1w2E3", "earlier masked"},
                     {".csvmask-plan-Zz9Yy8",
                      ".csvmask-old-Q1w2E3\t123.csv\n.csvmask-old-AbC123\tt.tx2\n-\tt.tx3\n"}});
    testing::ProcessResult r = run(tool, dir.path(), "missing");
    EXPECT_EQ(r.status, testing::kFailedStatus) << tool;
    EXPECT_EQ(readFolder(dir.path()),
              (Files{{"t.tx2", "earlier digits"}, {"123.csv", "earlier masked"}}))
        << tool;
  }
}

}  // namespace
}  // namespace kit
