// The console on Windows: binary standard output, the arguments as Windows holds them, names
// shown in code page 932, "cls" to clear.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "common/console.h"
#include "common/windows/unicode_windows.h"

// The C runtime passes "*" and "?" in arguments on as typed, never expanded against the
// folder. The runtime's start-up code reads this flag.
int _dowildcard = 0;

// The C runtime's own splitting of the wide command line (msvcrt.dll), as the start-up code of
// a wide program calls it.
struct KitStartupInfo {
  int newMode;
};
extern "C" int __wgetmainargs(int* argc, wchar_t*** argv, wchar_t*** env, int doWildCard,
                              KitStartupInfo* startInfo);

namespace kit {

namespace {
constexpr UINT kConsoleCodePage = 932;
}  // namespace

void prepareStandardOutput() {
  _setmode(_fileno(stdout), _O_BINARY);  // messages are bytes: no CR before LF
}

std::vector<std::string> commandLineArguments(int, char**) {
  int argc = 0;
  wchar_t** argv = nullptr;
  wchar_t** env = nullptr;
  KitStartupInfo startInfo = {0};
  std::vector<std::string> args;
  if (__wgetmainargs(&argc, &argv, &env, 0, &startInfo) != 0 || !argv) return args;
  for (int i = 1; i < argc; ++i) args.push_back(windows::toUtf8(argv[i]));
  return args;
}

std::string nameForConsole(const std::string& name) {
  const std::wstring wide = windows::toWide(name);
  if (wide.empty()) return std::string();
  BOOL usedDefault = FALSE;
  int n = WideCharToMultiByte(kConsoleCodePage, WC_NO_BEST_FIT_CHARS, wide.data(),
                              static_cast<int>(wide.size()), nullptr, 0, "?", &usedDefault);
  std::string out(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  if (n > 0) {
    WideCharToMultiByte(kConsoleCodePage, WC_NO_BEST_FIT_CHARS, wide.data(),
                        static_cast<int>(wide.size()), &out[0], n, "?", &usedDefault);
  }
  return out;
}

size_t baseNameLength(const std::string& name) {
  const std::wstring wide = windows::toWide(name);
  size_t length = 0;
  for (size_t i = 0; i < wide.size();) {
    // One character: a surrogate pair or one unit.
    const size_t units = wide[i] >= 0xD800 && wide[i] <= 0xDBFF && i + 1 < wide.size() ? 2 : 1;
    char bytes[8];
    BOOL usedDefault = FALSE;
    int n = WideCharToMultiByte(kConsoleCodePage, WC_NO_BEST_FIT_CHARS, wide.data() + i,
                                static_cast<int>(units), bytes, sizeof bytes, "?", &usedDefault);
    length += n <= 0 || usedDefault ? 2 * units : static_cast<size_t>(n);
    i += units;
  }
  return length;
}

void clearConsole() {
  if (_isatty(_fileno(stdout))) {
    std::fflush(stdout);
    int ignored = std::system("cls");
    (void)ignored;
  }
}

}  // namespace kit
