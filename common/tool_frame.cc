#include "common/tool_frame.h"

#include "common/messages.h"

namespace kit {

namespace {
// Shown after the version in the banner line.
const char kBannerNotice[] = "- Japanese text kit for GPI files";
}  // namespace

int runTool(const std::string& toolName, int argc, char** argv, const ToolDriver& driver) {
  prepareStandardOutput();
  StdoutConsole console;
  StartResult start = startTool(console, toolName, argc, argv);
  if (!start.proceed) return start.exitStatus;
  return driver(diskFileSystem(), console, start.baseName);
}

std::string makeFileName(const std::string& baseName, const std::string& suffix) {
  return baseName + suffix;
}

StartResult startTool(Console& console, const std::string& toolName, int argc, char** argv) {
  clearConsole();
  StartResult result;
  if (argc < 2) {
    console.write(toolName + " Ver" KIT_VERSION_TEXT " " + kBannerNotice + "\n");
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
