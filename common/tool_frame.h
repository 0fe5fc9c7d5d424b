// The start-up that both tools share: clear the console, answer a call without an argument
// with the banner and usage lines, and refuse a base name over 256 bytes, or one whose last
// part with ".gpi_org" would be longer than a file system takes (255 bytes on POSIX, 255
// UTF-16 units on Windows). Every name of a
// tool's file set is the base name's bytes followed by a fixed suffix (makeFileName).
#pragma once

#include <functional>
#include <string>

#include "common/console.h"
#include "common/file_system.h"

namespace kit {

constexpr size_t kMaxBaseNameBytes = 256;

// The outcome of the start-up: either go on with `baseName`, or end at once with
// `exitStatus` (the lines for that end have been printed).
struct StartResult {
  bool proceed = false;
  int exitStatus = 0;
  std::string baseName;
};

// argv[0] is the program's name; argv[1], when present, is the base name; further
// arguments are ignored. A sole argument "--help" or "-h" is answered as no argument is. Clears the
// console first. Each tool's driver then forms the names of its file set from the base name, before
// it opens any file.
//
// With `fs`: a name typed as a file manager shows it, with one of the suffixes ".csv", ".tx1",
// ".tx2", ".tx3" or ".gpi" (in any case on Windows), is taken without it when the tool's main
// input (the base name and `mainSuffix`) is not there for the name as typed but is without the
// suffix; a name whose main input is there is taken as it stands. This comes before the
// length limit.
StartResult startTool(Console& console, const std::string& toolName, int argc, char** argv,
                      FileSystem* fs = nullptr, const std::string& mainSuffix = "");

// The base name followed by the suffix, whole: nothing is cut, stripped or added.
std::string makeFileName(const std::string& baseName, const std::string& suffix);

// A tool's driver: given the base name, does the tool's work and returns the exit status.
using ToolDriver = std::function<int(FileSystem&, Console&, const std::string& baseName)>;

// The whole of a tool's entry point: standard output set up for raw bytes (binary mode on
// Windows), the start-up, then the driver on the disk's file system.
// `mainSuffix` names the tool's main input (".csv" for csvmask, ".gpi" for backfill).
int runTool(const std::string& toolName, const std::string& mainSuffix, int argc, char** argv,
            const ToolDriver& driver);

}  // namespace kit
