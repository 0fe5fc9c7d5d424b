// csvmask BASE: masks the texts of BASE.csv for the outside tool and keeps them in the text
// tables BASE.tx2 and BASE.tx3.
#include "common/console.h"
#include "common/file_system.h"
#include "common/tool_frame.h"
#include "csvmask/masking_pipeline.h"

#ifdef _WIN32
// Wildcards in the argument are passed on as typed, never expanded against the folder.
int _dowildcard = 0;
#endif

int main(int argc, char** argv) {
  kit::setUpStandardOutput();
  kit::StdoutConsole console;
  kit::StartResult start = kit::startTool(console, "csvmask", kit::kMaskingSuffixes, argc, argv);
  if (!start.proceed) return start.exitStatus;
  kit::MaskingPipeline pipeline(kit::diskFileSystem(), console);
  return pipeline.run(kit::MaskingFiles::fromFileSet(start.files));
}
