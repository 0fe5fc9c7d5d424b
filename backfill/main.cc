// backfill BASE: copies BASE.gpi with the real texts put back from BASE.tx1, BASE.tx2 and
// BASE.tx3, keeps the original as BASE.gpi_org and puts the patched copy in its place.
#include "backfill/backfill_driver.h"
#include "common/tool_frame.h"

int main(int argc, char** argv) {
  return kit::runTool("backfill", ".gpi", argc, argv,
                      [](kit::FileSystem& fs, kit::Console& console, const std::string& baseName) {
                        return kit::runBackfill(fs, console,
                                                kit::BackfillFiles::forBaseName(baseName));
                      });
}
