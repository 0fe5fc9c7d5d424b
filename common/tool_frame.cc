#include "common/tool_frame.h"

#include <cstdio>
#include <cstdlib>

#include "common/messages.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

#ifdef _WIN32
// The C runtime passes "*" and "?" in arguments on as typed, never expanded against the
// folder. The runtime's start-up code reads this flag.
int _dowildcard = 0;
#endif

namespace kit {

namespace {
// Shown after the version in the banner line.
const char kBannerNotice[] = "- Japanese text kit for GPI files";
}  // namespace

int runTool(const std::string& toolName, int argc, char** argv, const ToolDriver& driver) {
#ifdef _WIN32
  _setmode(_fileno(stdout), _O_BINARY);  // messages are bytes: no CR before LF
#endif
  StdoutConsole console;
  StartResult start = startTool(console, toolName, argc, argv);
  if (!start.proceed) return start.exitStatus;
  return driver(diskFileSystem(), console, start.baseName);
}

void clearConsole() {
#ifdef _WIN32
  if (_isatty(_fileno(stdout))) {
    std::fflush(stdout);
    int ignored = std::system("cls");
    (void)ignored;
  }
#else
  if (isatty(STDOUT_FILENO)) {
    static const char kClear[] = "\x1b[H\x1b[2J";
    std::fwrite(kClear, 1, sizeof kClear - 1, stdout);
    std::fflush(stdout);
  }
#endif
}

std::string makeFileName(const std::string& baseName, const std::string& suffix) {
  return baseName + suffix;
}

StartResult startTool(Console& console, const std::string& toolName, int argc, char** argv) {
  clearConsole();
  StartResult result;
  if (argc < 2) {
    console.write(toolName + " Ver2.00 " + kBannerNotice + "\n");
    console.write(std::string(msg::kUsagePrefix) + toolName + msg::kUsageSuffix);
    result.exitStatus = 0;
    return result;
  }
  std::string baseName = argv[1];
  if (baseName.size() > kMaxBaseNameBytes) {
    printMessage(console, msg::kBaseNameTooLong);
    result.exitStatus = -1;
    return result;
  }
  result.proceed = true;
  result.baseName = baseName;
  return result;
}

}  // namespace kit
