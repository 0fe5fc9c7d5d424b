// csvmask BASE: masks the texts of BASE.csv for the outside tool and keeps them in the text
// tables BASE.tx2 and BASE.tx3.
#include "common/tool_frame.h"
#include "csvmask/masking_pipeline.h"

int main(int argc, char** argv) {
  return kit::runTool("csvmask", ".csv", argc, argv,
                      [](kit::FileSystem& fs, kit::Console& console, const std::string& baseName) {
                        return kit::runMaskingPipeline(fs, console,
                                                       kit::MaskingFiles::forBaseName(baseName));
                      });
}
