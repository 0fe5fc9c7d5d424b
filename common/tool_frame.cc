#include "common/tool_frame.h"

#include <cstdlib>
#include <new>
#include <vector>

#include "common/messages.h"

namespace kit {

namespace {
// Shown after the version in the banner line.
const char kBannerNotice[] = "- Japanese text kit for GPI files";

// Memory set aside at the start and given back when an allocation first fails, so that the
// exception that carries the failure, and the way out after it, can still be made: without
// it, memory that runs out at the very start leaves the runtime unable to throw at all.
void* reserve = nullptr;
constexpr size_t kReserveBytes = 64 * 1024;

void onOutOfMemory() {
  std::free(reserve);
  reserve = nullptr;
  throw std::bad_alloc();
}
}  // namespace

int runTool(const std::string& toolName, const std::string& mainSuffix, int argc, char** argv,
            const ToolDriver& driver) {
  prepareStandardOutput();
  prepareFileOperations();
  StdoutConsole console;
  reserve = std::malloc(kReserveBytes);
  if (!reserve) {
    console.writeFixed(msg::kOutOfMemory);
    return -1;
  }
  std::set_new_handler(onOutOfMemory);
  try {
    // The arguments as the platform holds them (UTF-8 on Windows), in argv's shape.
    std::vector<std::string> args = commandLineArguments(argc, argv);
    std::vector<char*> kitArgv = {argc > 0 ? argv[0] : nullptr};
    for (std::string& a : args) kitArgv.push_back(&a[0]);
    kitArgv.push_back(nullptr);
    StartResult start = startTool(console, toolName, static_cast<int>(kitArgv.size() - 1),
                                  kitArgv.data(), &diskFileSystem(), mainSuffix);
    if (!start.proceed) return start.exitStatus;
    return driver(diskFileSystem(), console, start.baseName);
  } catch (const std::bad_alloc&) {  // before the driver took over: nothing to undo
    console.writeFixed(msg::kOutOfMemory);
    return -1;
  }
}

std::string makeFileName(const std::string& baseName, const std::string& suffix) {
  return baseName + suffix;
}

namespace {

// The base name that a name typed with a file's suffix stands for (see startTool).
std::string withoutTypedSuffix(FileSystem& fs, const std::string& name,
                               const std::string& mainSuffix) {
  if (fs.kind(makeFileName(name, mainSuffix)) != FileKind::kMissing) return name;
  for (const char* suffix : {".csv", ".tx1", ".tx2", ".tx3", ".gpi"}) {
    const std::string s = suffix;
    if (!nameEndsWith(name, s)) continue;
    const std::string base = name.substr(0, name.size() - s.size());
    if (fs.kind(makeFileName(base, mainSuffix)) != FileKind::kMissing) return base;
  }
  return name;
}

}  // namespace

StartResult startTool(Console& console, const std::string& toolName, int argc, char** argv,
                      FileSystem* fs, const std::string& mainSuffix) {
  clearConsole();
  StartResult result;
  // A sole "--help" or "-h" asks what no argument asks; "./-h" and the like are base names.
  const bool help = argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h");
  if (argc < 2 || help) {
    console.write(toolName + " Ver" KIT_VERSION_TEXT " " + kBannerNotice + "\n");
    console.write(std::string(msg::kUsagePrefix) + toolName + msg::kUsageSuffix);
    result.exitStatus = 0;
    return result;
  }
  std::string baseName = argv[1];
  if (fs) baseName = withoutTypedSuffix(*fs, baseName, mainSuffix);
  // The longest name of a file set is backfill's backup, BASE.gpi_org: a base name that it
  // cannot take is refused by both tools, so that no ".gpi" file is built for nothing.
  if (baseNameLength(baseName) > kMaxBaseNameBytes ||
      lastPartLength(makeFileName(baseName, ".gpi_org")) > kMaxNameLength) {
    printMessage(console, msg::kBaseNameTooLong);
    result.exitStatus = -1;
    return result;
  }
  result.proceed = true;
  result.baseName = baseName;
  return result;
}

}  // namespace kit
