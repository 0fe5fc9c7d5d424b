// The console on POSIX systems: a terminal is cleared with its own escape sequence.
#include <unistd.h>

#include <cstdio>

#include "common/console.h"

namespace kit {

void prepareStandardOutput() {}

std::vector<std::string> commandLineArguments(int argc, char** argv) {
  // Leaves out the program's name: argc 3 gives argv[1] and argv[2], and argc 0 an empty range,
  // not a backward one.
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
}

std::string nameForConsole(const std::string& name) { return name; }

void StdoutConsole::write(const std::string& bytes) {
  // Goes by the length, so a zero byte does not end the output.
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  std::fflush(stdout);
}

void StdoutConsole::writeFixed(const char* text) {
  std::fputs(text, stdout);
  std::fflush(stdout);
}

size_t baseNameLength(const std::string& name) { return name.size(); }

void clearConsole() {
  // A file or pipe gets no escape bytes.
  if (isatty(STDOUT_FILENO)) {
    static const char kClear[] = "\x1b[H\x1b[2J";
    // Sends 7 of the array's 8 bytes, without the closing zero.
    std::fwrite(kClear, 1, sizeof kClear - 1, stdout);
    std::fflush(stdout);
  }
}

}  // namespace kit
