// The console on Windows: binary standard output, arguments as typed, "cls" to clear.
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>

#include "common/console.h"

// The C runtime passes "*" and "?" in arguments on as typed, never expanded against the
// folder. The runtime's start-up code reads this flag.
int _dowildcard = 0;

namespace kit {

void prepareStandardOutput() {
  _setmode(_fileno(stdout), _O_BINARY);  // messages are bytes: no CR before LF
}

void clearConsole() {
  if (_isatty(_fileno(stdout))) {
    std::fflush(stdout);
    int ignored = std::system("cls");
    (void)ignored;
  }
}

}  // namespace kit
