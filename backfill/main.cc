// backfill BASE: copies BASE.gpi with the real texts put back from BASE.tx1, BASE.tx2 and
// BASE.tx3, keeps the original as BASE.gpi_org and puts the patched copy in its place.
#include "backfill/backfill_driver.h"
#include "common/console.h"
#include "common/file_system.h"
#include "common/tool_frame.h"

#ifdef _WIN32
// Wildcards in the argument are passed on as typed, never expanded against the folder.
int _dowildcard = 0;
#endif

int main(int argc, char** argv) {
  kit::setUpStandardOutput();
  kit::StdoutConsole console;
  kit::StartResult start = kit::startTool(console, "backfill", kit::kBackfillSuffixes, argc, argv);
  if (!start.proceed) return start.exitStatus;
  kit::BackfillDriver driver(kit::diskFileSystem(), console);
  return driver.run(kit::BackfillNames::fromFileSet(start.files));
}
