// Plans that the kit did not write, found where a run starts: another user's, a link, a cut
// one, one that names something other than an output. Nothing they name is touched, inside
// the folder or outside it, and the run goes on as it would without them; a plan that the kit
// wrote (this version's, or the earlier one's without a checksum) is carried out. The same
// cases run against the Windows programs under wine.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "common/messages.h"
#include "common/output_commit.h"
#include "tests/support/test_support.h"

namespace kit {
namespace {

using Files = std::map<std::string, std::string>;
using testing::readFolder;
using testing::writeFile;
using testing::writeFolder;

const char kPlan[] = ".csvmask-plan-AAAAAA";

struct Case {
  const char* name;
  // Plants the plan in `work`; `outside` is a folder beside it.
  std::function<void(const std::string& work, const std::string& outside)> plant;
  std::vector<std::string> gone;  // what goes from `work` (the plan, leftovers, outputs)
  Files changed;                  // what has other bytes afterwards
  bool nativeOnly = false;        // a case that wine cannot show (a link on the host)
};

TEST(PlantedPlans, OnlyTheKitsOwnPlansAreCarriedOut) {
  auto plan = [](const std::string& bytes) {
    return [bytes](const std::string& work, const std::string&) {
      writeFile(work + "/" + kPlan, bytes);
    };
  };
  const std::string checked = commit::planBytes("-\tt.tx2\n");
  // The stray kept copy: a leftover that the sweep removes unless a plan left in place names
  // it, or a plan could not be read.
  const std::string stray = ".csvmask-old-Q1w2E3";
  const Files putBack = {{"t.tx2", "earlier digits"}};
  Case cases[] = {
      {"an absolute path",
       [](const std::string& work, const std::string& outside) {
         writeFile(work + "/" + kPlan, "-\t" + outside + "/precious.txt\n");
       },
       {stray}, {}},
      {"a path up and out", plan("-\t../outside/precious.txt\n"), {stray}, {}},
      {"a path with a separator", plan("-\tsub/t.tx2\n"), {stray}, {}},
      {"a path with a backslash", plan("-\t..\\outside\\precious.txt\n"), {stray}, {}},
      {"a kept copy of the planter's over a file outside",
       [](const std::string& work, const std::string& outside) {
         writeFile(work + "/.csvmask-old-AAAAAA", "the planter's");
         writeFile(work + "/" + kPlan, ".csvmask-old-AAAAAA\t" + outside + "/precious.txt\n");
       },
       {stray}, {}},
      {"a name of another kind", plan("-\tprecious.txt\n"), {stray}, {}},
      {"a kept copy of another pattern", plan("evil\tt.tx2\n"), {stray}, {}},
      {"a bad checksum", plan("-\tt.tx2\n0123456789abcdef\n"), {kPlan, stray}, {}},
      {"a cut plan", plan("-\tt.tx2"), {kPlan, stray}, {}},
      {"a link as the plan",
       [checked](const std::string& work, const std::string& outside) {
         writeFile(outside + "/plan.txt", checked);
         ASSERT_EQ(symlink("../outside/plan.txt", (work + "/" + kPlan).c_str()), 0);
       },
       {}, {}, true},
      {"a hard-linked plan",
       [checked](const std::string& work, const std::string& outside) {
         writeFile(outside + "/plan.txt", checked);
         ASSERT_EQ(link((outside + "/plan.txt").c_str(), (work + "/" + kPlan).c_str()), 0);
       },
       {}, {}},
      {"a \"-\" line on an output with a second name",
       [checked](const std::string& work, const std::string& outside) {
         ASSERT_EQ(unlink((outside + "/precious.txt").c_str()), 0);
         ASSERT_EQ(link((work + "/t.tx2").c_str(), (outside + "/precious.txt").c_str()), 0);
         writeFile(work + "/" + kPlan, checked);
       },
       {kPlan, stray}, {}},
      {"the earlier version's plan", plan(stray + "\tt.tx2\n-\tt.tx3\n"),
       {kPlan, stray, "t.tx3"}, putBack},
      {"this version's plan", plan(commit::planBytes(stray + "\tt.tx2\n-\tt.tx3\n")),
       {kPlan, stray, "t.tx3"}, putBack},
  };
  for (const Case& c : cases) {
    if (c.nativeOnly && testing::kitToolsUnderWine()) continue;
    for (const char* tool : {"csvmask", "backfill"}) {
      testing::TempDir root;
      const std::string work = root.file("work"), outside = root.file("outside");
      ASSERT_EQ(mkdir(work.c_str(), 0755), 0);
      ASSERT_EQ(mkdir(outside.c_str(), 0755), 0);
      writeFolder(work, {{"precious.txt", "precious inside"},
                         {"t.tx2", "new digits"},
                         {"t.tx3", "new letters"},
                         {".csvmask-old-Q1w2E3", "earlier digits"}});
      writeFile(outside + "/precious.txt", "precious outside");
      c.plant(work, outside);
      const Files outsideBefore = readFolder(outside);
      Files expected = readFolder(work);
      for (const std::string& name : c.gone) expected.erase(name);
      for (const auto& [name, bytes] : c.changed) expected[name] = bytes;
      testing::ProcessResult r = testing::runKitTool(tool, {"missing"}, work);
      const std::string label = std::string(c.name) + ", " + tool;
      EXPECT_EQ(r.status, testing::kFailedStatus) << label;
      EXPECT_EQ(r.out, formatMessage(msg::kFileMissing,
                                     {std::string(tool) == "csvmask" ? "missing.csv" : "missing"}))
          << label;
      EXPECT_EQ(readFolder(work), expected) << label;
      EXPECT_EQ(readFolder(outside), outsideBefore) << label;
      struct stat st;
      const bool planGoes = std::find(c.gone.begin(), c.gone.end(), kPlan) != c.gone.end();
      EXPECT_EQ(lstat((work + "/" + kPlan).c_str(), &st) != 0, planGoes) << label;
    }
  }
}

// A plan of another user is left, and so is every kept copy it names (root only: the test
// gives the plan to another owner).
TEST(PlantedPlans, AnotherUsersPlanIsLeft) {
  if (geteuid() != 0 || testing::kitToolsUnderWine())
    GTEST_SKIP() << "needs root to give a file another owner; Windows checks no owner";
  testing::TempDir dir;
  const Files before = {{"t.tx2", "new digits"},
                        {".csvmask-old-Q1w2E3", "earlier digits"},
                        {kPlan, commit::planBytes(".csvmask-old-Q1w2E3\tt.tx2\n")}};
  writeFolder(dir.path(), before);
  ASSERT_EQ(chown(dir.file(kPlan).c_str(), 65534, 65534), 0);
  testing::ProcessResult r = testing::runKitTool("backfill", {"missing"}, dir.path());
  EXPECT_EQ(r.status, testing::kFailedStatus);
  EXPECT_EQ(r.out, formatMessage(msg::kFileMissing, {"missing"}));
  EXPECT_EQ(readFolder(dir.path()), before);
}

}  // namespace
}  // namespace kit
