// Memory that runs out at every point of a run: every allocation from the N-th on fails, for
// every N, with the real file system in a folder of its own. Each run either completes as a run
// without the fault does, or says "メモリが足りません。" and leaves the folder as it was: no
// intermediate, no temporary, no plan (backfill's ".gp_" excepted, which it keeps on every
// failure). This binary replaces operator new, so it holds these tests alone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "backfill/backfill_driver.h"
#include "common/messages.h"
#include "csvmask/masking_pipeline.h"
#include "tests/support/test_support.h"

namespace {
long long allocations = 0;
long long failFrom = 0;  // 0: none fails
}  // namespace

void* operator new(size_t n) {
  if (failFrom > 0 && ++allocations >= failFrom) throw std::bad_alloc();
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace kit {
namespace {

using Files = std::map<std::string, std::string>;

// A console whose fixed lines, as the tools' own console's, need no allocation.
struct Console : testing::StringConsole {
  Console() { text.reserve(4096); }
  void writeFixed(const char* line) override { text.append(line); }
};

// Runs `tool` in `dir` with every allocation from the n-th on failing; gives the exit status.
template <typename Run>
int withAllocationsFailingFrom(long long n, std::string* out, Run run) {
  Console console;
  allocations = 0;
  failFrom = n;
  const int status = run(console);
  failFrom = 0;
  *out = console.text;
  return status;
}

void expectEveryPoint(const Files& before, const std::function<int(Console&)>& tool,
                      const std::set<std::string>& keptOnFailure) {
  Files complete;
  {
    testing::TempDir dir;
    testing::ScopedCwd cwd(dir.path());
    testing::writeFolder(dir.path(), before);
    Console console;
    ASSERT_EQ(tool(console), 0);
    complete = testing::readFolder(dir.path());
  }
  for (long long n = 1;; ++n) {
    testing::TempDir dir;
    testing::ScopedCwd cwd(dir.path());
    testing::writeFolder(dir.path(), before);
    std::string out;
    const int status = withAllocationsFailingFrom(n, &out, tool);
    const bool reached = allocations >= n;
    Files after = testing::readFolder(dir.path());
    const std::string label = "allocations failing from " + std::to_string(n);
    if (status == 0) {
      EXPECT_EQ(after, complete) << label;
      if (!reached) break;  // the run needed fewer allocations: every point was tried
      continue;
    }
    EXPECT_EQ(out, msg::kOutOfMemory) << label;
    for (const std::string& name : keptOnFailure) after.erase(name);
    EXPECT_EQ(after, before) << label;
    if (::testing::Test::HasFailure()) return;
    ASSERT_LT(n, 100000) << "the run never ends without the fault";
  }
}

TEST(AllocationFaults, CsvmaskAtEveryAllocation) {
  // In UTF-8, and saved as Shift-JIS with its category name (東京, 地名): the table is then
  // read twice, the second time converted.
  for (const auto& [table, category] :
       {std::pair<std::string, std::string>{
            "k1,v,\xE6\x9D\xB1\xE4\xBA\xAC x,y\r\nk2,v,abcdefgh,ijklmn\r\n", "ABC"},
        {"k1,v,\x93\x8C\x8B\x9E x,y\r\nk2,v,abcdefgh,ijklmn\r\n", "\x92\x6E\x96\xBC"}}) {
    const Files before = {{"t.csv", table},
                          {"t.tx1", category},
                          {"t.tx2", "earlier digits"},
                          {"123.csv", "earlier masked"}};
    expectEveryPoint(before,
                     [](Console& console) {
                       return runMaskingPipeline(diskFileSystem(), console,
                                                 MaskingFiles::forBaseName("t"));
                     },
                     {});
  }
}

TEST(AllocationFaults, BackfillAtEveryAllocation) {
  const std::string gpi = std::string(46, 'h') + "\x84\x03" + "EN\x03" + std::string(1, '\0') +
                          "123" + "EN\x08" + std::string(1, '\0') + "000001ab";
  const Files before = {{"t.gpi", gpi}, {"t.tx1", "ABC"}, {"t.tx2", "xxxxxxab\r\n"}, {"t.tx3", ""}};
  expectEveryPoint(before,
                   [](Console& console) {
                     return runBackfill(diskFileSystem(), console, BackfillFiles::forBaseName("t"));
                   },
                   {"t.gp_"});
}

}  // namespace
}  // namespace kit
