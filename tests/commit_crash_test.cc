// The commit of both tools crashed at every step, deterministically: each run is stopped at
// its N-th file operation for every N (every later operation fails and changes nothing), and
// three kinds of image are taken there: everything the run did (a kill), everything not yet
// synced dropped, and the unsynced steps of each folder kept in part (a power cut). The next
// run then sets right what was left, and the outputs must be all the earlier ones or all the
// new ones, byte for byte, with nothing of the kit's left over. Faults in the undo and the
// commit, and the order of the console's lines among the file operations, are here too.
#include <gtest/gtest.h>

#include <algorithm>

#include "backfill/backfill_driver.h"
#include "common/messages.h"
#include "common/output_commit.h"
#include "csvmask/masking_pipeline.h"
#include "tests/support/memory_doubles.h"
#include "tests/support/test_support.h"

namespace kit {
namespace {

using Files = std::map<std::string, std::string>;
using testing::MemoryFileSystem;
using testing::StringConsole;

const Files kTable = {
    {"t.csv",
     "k1,v,\xE6\x9D\xB1\xE4\xBA\xAC x,\xE3\x81\xA1\xE3\x82\x88\r\nk2,v,abcdefgh,ijklmn\r\n"},
    {"t.tx1", "ABC"}};

// The files of `all` whose names are in `names`.
Files only(const Files& all, const std::vector<std::string>& names) {
  Files some;
  for (const std::string& name : names) {
    auto it = all.find(name);
    if (it != all.end()) some.insert(*it);
  }
  return some;
}

bool isKitLeftover(const std::string& name) {
  const size_t slash = name.rfind('/');
  return name.compare(slash == std::string::npos ? 0 : slash + 1, 9, ".csvmask-") == 0;
}

int mask(MemoryFileSystem& fs, const std::string& base, std::string* out = nullptr) {
  StringConsole console;
  const int status = runMaskingPipeline(fs, console, MaskingFiles::forBaseName(base));
  if (out) *out = console.text;
  return status;
}

struct Scenario {
  const char* name;
  std::string base;  // the base name: "t", or one with a folder
  Files earlier;     // earlier outputs
};

// The outputs of csvmask, for a base name in the current folder or in d/.
std::vector<std::vector<std::string>> outputFolders(const std::string& base) {
  const std::string folder = base.substr(0, base.size() - 1);
  return {{"123.csv"}, {folder + "t.tx2", folder + "t.tx3", folder + "t.tx4"}};
}

// What must hold after a crash and the next run: in each folder, the outputs are all earlier
// or all new (a base name in another folder is committed there a moment after the current
// folder, so there the two folders may differ), and nothing of the kit's is left.
void expectWhole(const Files& after, const Files& before, const Files& complete, const Scenario& s,
                 const std::string& label) {
  std::vector<std::vector<std::string>> folders = outputFolders(s.base);
  if (s.base == "t") folders = {{"123.csv", "t.tx2", "t.tx3", "t.tx4"}};
  for (const std::vector<std::string>& names : folders) {
    const Files got = only(after, names);
    EXPECT_TRUE(got == only(before, names) || got == only(complete, names))
        << label << ": " << names[0] << (got == only(before, names) ? "" : " is a mix");
  }
  for (const auto& [name, bytes] : after) {
    EXPECT_FALSE(isKitLeftover(name)) << label << ": " << name << " left";
    EXPECT_TRUE(before.count(name) || complete.count(name) ||
                name.find(".cs1") != std::string::npos || name.find(".tmp") != std::string::npos)
        << label << ": " << name;
  }
}

// Runs csvmask stopped at every step and each of its images through the next run, which sets
// right what was left. Gives the number of steps a whole run takes.
long long crashAtEveryStep(const Scenario& s) {
  Files before = s.earlier;
  for (const auto& [name, bytes] : kTable) before[(s.base == "t" ? "" : "d/") + name] = bytes;
  MemoryFileSystem whole;
  whole.files = before;
  EXPECT_EQ(mask(whole, s.base), 0);
  const Files complete = whole.files;
  for (long long n = 1; n <= whole.steps; ++n) {
    MemoryFileSystem fs;
    fs.files = before;
    fs.settle();
    fs.crashAtStep = n;
    mask(fs, s.base);
    std::vector<Files> images = fs.powerCutImages();
    images.insert(images.begin(), fs.files);  // the kill
    for (size_t i = 0; i < images.size(); ++i) {
      MemoryFileSystem next;
      next.files = images[i];
      // Any run in the folders sets them right: here one whose table is missing.
      mask(next, s.base == "t" ? "missing" : "d/missing");
      const std::string label = std::string(s.name) + ", crash at step " + std::to_string(n) +
                                (i == 0 ? ", kill" : ", power cut image " + std::to_string(i));
      expectWhole(next.files, before, complete, s, label);
      if (::testing::Test::HasFailure()) return whole.steps;
    }
  }
  return whole.steps;
}

// An earlier run's outputs, its masked CSV record naming its masked CSV.
const Files kEarlier = {{"123.csv", "earlier masked"},
                        {"t.tx2", "earlier digits"},
                        {"t.tx3", "earlier letters"},
                        {"t.tx4", testing::maskedCsvRecord("123.csv", "earlier masked")}};

TEST(CommitCrash, CsvmaskOverEarlierOutputs) {
  EXPECT_GT(crashAtEveryStep({"over earlier outputs", "t", kEarlier}), 20);
}

TEST(CommitCrash, CsvmaskFirstRun) { crashAtEveryStep({"a first run", "t", {}}); }

TEST(CommitCrash, CsvmaskOverSomeEarlierOutputs) {
  crashAtEveryStep({"over one earlier output", "t", {{"t.tx2", "earlier digits"}}});
}

TEST(CommitCrash, CsvmaskWithTheTablesInAnotherFolder) {
  crashAtEveryStep({"tables in d/",
                    "d/t",
                    {{"123.csv", "earlier masked"},
                     {"d/t.tx2", "earlier digits"},
                     {"d/t.tx3", "earlier letters"},
                     {"d/t.tx4", testing::maskedCsvRecord("123.csv", "earlier masked")}}});
}

// backfill's renames: the GPI input's bytes are always under its name or, with the result
// under ".gpi" or ".gp_", under the backup's.
TEST(CommitCrash, Backfill) {
  const std::string header = std::string(46, 'h') + "\x84\x03";
  auto record = [](const std::string& text) {
    return "EN" + std::string(1, static_cast<char>(text.size())) + std::string(1, '\0') + text;
  };
  const std::string gpi = header + record("123") + record("000001ab");
  const Files before = {{"t.gpi", gpi}, {"t.tx1", "ABC"}, {"t.tx2", "xxxxxxab\r\n"}, {"t.tx3", ""}};
  MemoryFileSystem whole;
  whole.files = before;
  StringConsole console;
  ASSERT_EQ(runBackfill(whole, console, BackfillFiles::forBaseName("t")), 0);
  const std::string patched = whole.files.at("t.gpi");
  ASSERT_NE(patched, gpi);
  for (long long n = 1; n <= whole.steps; ++n) {
    MemoryFileSystem fs;
    fs.files = before;
    fs.settle();
    fs.crashAtStep = n;
    runBackfill(fs, console, BackfillFiles::forBaseName("t"));
    std::vector<Files> images = fs.powerCutImages();
    images.insert(images.begin(), fs.files);
    for (size_t i = 0; i < images.size(); ++i) {
      const Files& after = images[i];
      auto has = [&](const char* name, const std::string& bytes) {
        return after.count(name) && after.at(name) == bytes;
      };
      const bool untouched = has("t.gpi", gpi) && !after.count("t.gpi_org");
      const bool backedUp =
          has("t.gpi_org", gpi) && (has("t.gpi", patched) || has("t.gp_", patched));
      EXPECT_TRUE(untouched || backedUp) << "crash at step " << n << ", image " << i;
    }
  }
}

// A second loop's back-fill, whose input supersedes the earlier backup, crashed at every step:
// after the next run in the folder, either everything is as before (the result may be left
// under ".gp_") or the new state stands (the result under ".gpi", this run's input as the
// backup, the earlier backup gone), and nothing of the kit's is left. (A crash while the
// result is written leaves what was written of it, as every back-fill does.)
TEST(CommitCrash, BackfillOverAnEarlierBackup) {
  const std::string header = std::string(46, 'h') + "\x84\x03";
  auto record = [](const std::string& text) {
    return "EN" + std::string(1, static_cast<char>(text.size())) + std::string(1, '\0') + text;
  };
  const std::string earlier = header + record("123") + record("000001ab");
  const std::string gpi = earlier + "|";
  const Files before = {{"t.gpi", gpi},
                        {"t.gpi_org", earlier},
                        {"t.tx1", "ABC"},
                        {"t.tx2", "xxxxxxab\r\n"},
                        {"t.tx3", ""}};
  MemoryFileSystem whole;
  whole.files = before;
  StringConsole said;
  ASSERT_EQ(runBackfill(whole, said, BackfillFiles::forBaseName("t")), 0);
  ASSERT_EQ(said.text, formatMessage(msg::kSummary, {1}) + formatMessage(msg::kWarning, {1, 1, 0}) +
                           formatMessage(msg::kBackupReplaced, {"t.gpi_org"}));
  const std::string patched = whole.files.at("t.gpi");
  const Files complete = whole.files;
  ASSERT_EQ(complete.at("t.gpi_org"), gpi);
  for (long long n = 1; n <= whole.steps; ++n) {
    MemoryFileSystem fs;
    fs.files = before;
    fs.settle();
    fs.crashAtStep = n;
    StringConsole console;
    runBackfill(fs, console, BackfillFiles::forBaseName("t"));
    std::vector<Files> images = fs.powerCutImages();
    images.insert(images.begin(), fs.files);
    for (size_t i = 0; i < images.size(); ++i) {
      MemoryFileSystem next;
      next.files = images[i];
      StringConsole ignored;
      runBackfill(next, ignored, BackfillFiles::forBaseName("missing"));
      Files after = next.files;
      const std::string label =
          "crash at step " + std::to_string(n) + ", image " + std::to_string(i);
      for (const auto& [name, bytes] : after)
        EXPECT_FALSE(isKitLeftover(name)) << label << ": " << name;
      if (after.count("t.gp_")) {  // the result, or what was written of it before the crash
        EXPECT_EQ(patched.compare(0, after.at("t.gp_").size(), after.at("t.gp_")), 0) << label;
        after.erase("t.gp_");
      }
      EXPECT_TRUE(after == before || after == complete) << label;
    }
  }
}

// The undo and the commit failing: every step from some point on, the removal of the plan
// (the commit), the sync before it. The run fails naming an output, and after the next run
// (with the fault gone) the outputs are all earlier or all new, with nothing left over.
TEST(CommitCrash, FaultsInTheUndoAndTheCommit) {
  for (const Files& earlier : {kEarlier, Files{}}) {
    Files before = earlier;
    before.insert(kTable.begin(), kTable.end());
    MemoryFileSystem whole;
    whole.files = before;
    std::vector<std::string> events;
    whole.events = &events;
    ASSERT_EQ(mask(whole, "t"), 0);
    const Files complete = whole.files;
    // The steps of the commit: from the plan's creation on.
    long long planStep = 0;
    for (size_t i = 0; i < events.size() && !planStep; ++i) {
      if (events[i].rfind("create .csvmask-plan-", 0) == 0)
        planStep = static_cast<long long>(i) + 1;
    }
    ASSERT_GT(planStep, 0);
    auto expectSetRight = [&](MemoryFileSystem& fs, const std::string& label) {
      MemoryFileSystem next;
      next.files = fs.files;
      mask(next, "missing");
      Scenario s{"", "t", earlier};
      expectWhole(next.files, before, complete, s, label);
    };
    // Every step failing from step n on: the undo cannot do anything either.
    for (long long n = planStep; n <= whole.steps; ++n) {
      MemoryFileSystem fs;
      fs.files = before;
      fs.crashAtStep = n;
      std::string out;
      const int status = mask(fs, "t", &out);
      const std::string label = "every step failing from " + std::to_string(n) + ", " +
                                std::to_string(earlier.size()) + " earlier";
      if (status == 0) {
        EXPECT_EQ(out.substr(0, std::string(msg::kCompleted).size()), msg::kCompleted) << label;
      } else {
        EXPECT_EQ(out.find(msg::kCompleted), std::string::npos) << label;
      }
      expectSetRight(fs, label);
    }
    // One step failing, each in turn: the removal of the plan, a sync, anything.
    for (long long n = planStep; n <= whole.steps; ++n) {
      MemoryFileSystem fs;
      fs.files = before;
      std::vector<std::string> seen;
      fs.events = &seen;
      fs.failAtStep = n;
      std::string out;
      const int status = mask(fs, "t", &out);
      const std::string label = "step " + std::to_string(n) + " (" + events[n - 1] + ") failing, " +
                                std::to_string(earlier.size()) + " earlier";
      const bool commitStep = events[n - 1].rfind("remove .csvmask-plan-", 0) == 0;
      const bool barrier = events[n - 1].rfind("sync", 0) == 0 && n >= 2 &&
                           events[n - 2].rfind("rename .csvmask-", 0) == 0;
      if (commitStep || barrier) {
        // Before the commit: undone, and the run says so.
        EXPECT_EQ(status, -1) << label;
        EXPECT_EQ(fs.files, before) << label;
      }
      if (status == -1) {
        EXPECT_EQ(out.find(msg::kCompleted), std::string::npos) << label;
      }
      expectSetRight(fs, label);
    }
  }
}

// Every rename from the second on failing, as on a disk that went bad: the undo cannot put the
// earlier outputs back either, so the plan and the kept copies stay, and the next run (the
// disk mended) finishes the undo: all the earlier outputs are back. While the fault lasts,
// each run stops before it opens an input.
TEST(CommitCrash, AnUndoThatFailsIsFinishedByTheNextRun) {
  Files before = kEarlier;
  before.insert(kTable.begin(), kTable.end());
  MemoryFileSystem fs;
  fs.files = before;
  int renames = 0;
  fs.failWhen = [&](const std::string& event) {
    return event.rfind("rename", 0) == 0 && ++renames >= 2;
  };
  std::string out;
  EXPECT_EQ(mask(fs, "t", &out), -1);
  EXPECT_EQ(out, formatMessage(msg::kWriteFailed, {"t.tx2"}));
  // The mix stands, with its plan, until the undo is finished.
  EXPECT_NE(fs.files.at("123.csv"), "earlier masked");
  bool planLeft = false;
  for (const auto& [name, bytes] : fs.files) planLeft = planLeft || isKitLeftover(name);
  EXPECT_TRUE(planLeft);
  // The fault lasts: the next run tries the undo once and stops, naming the output.
  EXPECT_EQ(mask(fs, "t", &out), -1);
  EXPECT_EQ(out, formatMessage(msg::kWriteFailed, {"123.csv"}));
  // Mended: the next run puts everything back, and a run after it completes.
  fs.failWhen = nullptr;
  EXPECT_EQ(mask(fs, "missing"), -1);
  EXPECT_EQ(fs.files, before);
  EXPECT_EQ(mask(fs, "t"), 0);
}

// backfill's syncs failing: before the renames nothing moves and the run says so; after them
// the result stands, and the summary is followed by the write-failure message, exit -1.
TEST(CommitCrash, BackfillSyncFaults) {
  const std::string gpi =
      std::string(46, 'h') + "\x84\x03" + "EN\x03" + std::string(1, '\0') + "123";
  const Files inputs = {{"t.gpi", gpi}, {"t.tx1", "ABC"}, {"t.tx2", ""}, {"t.tx3", ""}};
  struct Case {
    int failingSync;  // the n-th sync of the run fails (the first is the recovery's)
    int status;
    bool placed;
  } cases[] = {{2, -1, false}, {3, -1, true}, {4, -1, true}};
  for (const Case& c : cases) {
    MemoryFileSystem fs;
    fs.files = inputs;
    int syncs = 0;
    fs.failWhen = [&](const std::string& event) {
      return event.rfind("sync", 0) == 0 && ++syncs == c.failingSync;
    };
    StringConsole console;
    const std::string label = "sync " + std::to_string(c.failingSync);
    EXPECT_EQ(runBackfill(fs, console, BackfillFiles::forBaseName("t")), c.status) << label;
    EXPECT_EQ(fs.files.count("t.gpi_org"), c.placed ? 1u : 0u) << label;
    EXPECT_EQ(fs.files.at(c.placed ? "t.gpi_org" : "t.gpi"), gpi) << label;
    const std::string summary =
        formatMessage(msg::kSummary, {0}) + formatMessage(msg::kNoCode, {"t.gpi"});
    EXPECT_EQ(console.text, c.placed ? summary + formatMessage(msg::kWriteFailed, {"t.gpi"})
                                     : formatMessage(msg::kWriteFailed, {"t.gp_"}))
        << label;
  }
}

// Where the file system has no lock, nothing is set right: a plan found there stops the run
// before it opens an input, naming the plan, and touches nothing; without a plan the run goes on.
TEST(CommitCrash, WithoutALockAPlanStopsTheRun) {
  Files before = kEarlier;
  before.insert(kTable.begin(), kTable.end());
  before[".csvmask-plan-AAAAAA"] = commit::planBytes("-\tt.tx2\n");
  MemoryFileSystem fs;
  fs.files = before;
  fs.noLocks = true;
  std::string out;
  EXPECT_EQ(mask(fs, "t", &out), -1);
  EXPECT_EQ(out, formatMessage(msg::kWriteFailed, {".csvmask-plan-AAAAAA"}));
  EXPECT_EQ(fs.files, before);
  StringConsole console;
  EXPECT_EQ(runBackfill(fs, console, BackfillFiles::forBaseName("t")), -1);
  EXPECT_EQ(console.text, formatMessage(msg::kWriteFailed, {".csvmask-plan-AAAAAA"}));
  EXPECT_EQ(fs.files, before);
  fs.files.erase(".csvmask-plan-AAAAAA");
  EXPECT_EQ(mask(fs, "t", &out), 0);
}

// The console's lines among the file operations: csvmask says why it failed, then undoes;
// backfill closes its files, then says why.
TEST(CommitCrash, TheConsoleAmongTheSteps) {
  struct EventConsole : Console {
    std::vector<std::string>* events;
    void write(const std::string& bytes) override {
      events->push_back(bytes == msg::kCompleted ? "print completed" : "print");
    }
  };
  {
    Files before = kEarlier;
    before.insert(kTable.begin(), kTable.end());
    std::vector<std::string> events;
    MemoryFileSystem probe;
    probe.files = before;
    probe.events = &events;
    ASSERT_EQ(mask(probe, "t"), 0);
    // The first rename of a new output onto its name fails.
    long long renameStep = 0;
    for (size_t i = 0; i < events.size() && !renameStep; ++i) {
      if (events[i].rfind("rename .csvmask-", 0) == 0 &&
          events[i].find("over") != std::string::npos)
        renameStep = static_cast<long long>(i) + 1;
    }
    ASSERT_GT(renameStep, 0);
    MemoryFileSystem fs;
    fs.files = before;
    std::vector<std::string> seen;
    fs.events = &seen;
    fs.failAtStep = renameStep;
    EventConsole console;
    console.events = &seen;
    EXPECT_EQ(runMaskingPipeline(fs, console, MaskingFiles::forBaseName("t")), -1);
    auto print = std::find(seen.begin(), seen.end(), "print");
    ASSERT_NE(print, seen.end());
    // Right after the failed rename, before any step of the undo.
    EXPECT_EQ(print - seen.begin(), renameStep);
    EXPECT_NE(std::find(print, seen.end(), "remove t.cs1"), seen.end());
    EXPECT_EQ(fs.files, before);
  }
  {
    const std::string gpi =
        std::string(46, 'h') + "\x84\x03" + "EN\x03" + std::string(1, '\0') + "123";
    MemoryFileSystem fs;
    fs.files = {{"t.gpi", gpi}, {"t.tx1", "A"}, {"t.tx2", ""}, {"t.tx3", ""}};  // name too short
    std::vector<std::string> seen;
    fs.events = &seen;
    EventConsole console;
    console.events = &seen;
    EXPECT_EQ(runBackfill(fs, console, BackfillFiles::forBaseName("t")), -1);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), "print");
    EXPECT_EQ(seen[seen.size() - 2], "close t.gp_");
  }
}

// Another file swapped in for a name that a run is about to rename: the run notices that the
// name no longer leads to the file it wrote, undoes, and says so.
TEST(CommitCrash, ANameSwappedBeforeTheRenameIsRefused) {
  Files before = kEarlier;
  before.insert(kTable.begin(), kTable.end());
  for (const char* output : {"123.csv", "t.tx4", "t.tx2", "t.tx3"}) {
    MemoryFileSystem fs;
    fs.files = before;
    fs.beforeStep = [&](const std::string& event) {
      const std::string tail = std::string(" over ") + output;
      if (event.rfind("rename .csvmask-", 0) == 0 && event.find("old-") == std::string::npos &&
          event.size() > tail.size() &&
          event.compare(event.size() - tail.size(), tail.size(), tail) == 0) {
        fs.plant(event.substr(7, event.size() - 7 - tail.size()), "another program's");
      }
    };
    std::string out;
    EXPECT_EQ(mask(fs, "t", &out), -1) << output;
    EXPECT_EQ(out, formatMessage(msg::kReplacedDuringRun, {output})) << output;
    EXPECT_EQ(fs.files, before) << output;
  }
  // backfill: the result swapped before it takes the ".gpi" name, or the input before it takes
  // the backup's. Both go back to where they were, neither replacing a file.
  const std::string gpi =
      std::string(46, 'h') + "\x84\x03" + "EN\x03" + std::string(1, '\0') + "123";
  const Files inputs = {{"t.gpi", gpi}, {"t.tx1", "ABC"}, {"t.tx2", ""}, {"t.tx3", ""}};
  struct Case {
    const char* before;  // the rename before which the swap happens
    const char* swapped;
    const char* named;  // the name the message gives
  } cases[] = {{"rename t.gp_ to t.gpi", "t.gp_", "t.gpi"},
               {"rename t.gpi to t.gpi_org", "t.gpi", "t.gpi_org"}};
  for (const Case& c : cases) {
    MemoryFileSystem fs;
    fs.files = inputs;
    fs.beforeStep = [&](const std::string& event) {
      if (event == c.before) fs.plant(c.swapped, "another program's");
    };
    StringConsole console;
    EXPECT_EQ(runBackfill(fs, console, BackfillFiles::forBaseName("t")), -1) << c.swapped;
    EXPECT_EQ(console.text, formatMessage(msg::kReplacedDuringRun, {c.named})) << c.swapped;
    EXPECT_EQ(fs.files.count("t.gpi_org"), 0u) << c.swapped;
    EXPECT_EQ(fs.files.at("t.gpi"), std::string(c.swapped) == "t.gpi" ? "another program's" : gpi)
        << c.swapped;
    EXPECT_EQ(fs.files.count("t.gp_"), 1u) << c.swapped;
  }
}

}  // namespace
}  // namespace kit
