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

// The marks around a name in a message: the name as Windows holds it (UTF-8), then its code
// page 932 form.
constexpr char kNameStart = '\x01', kNameMiddle = '\x02', kNameEnd = '\x03';

// Whether standard output is a console (not a file or a pipe).
bool toConsole(HANDLE out) {
  DWORD mode;
  return out != INVALID_HANDLE_VALUE && GetConsoleMode(out, &mode) != 0;
}

// Appends text in code page 932 as UTF-16.
void appendCodePage(std::wstring* out, const char* p, size_t n) {
  if (n == 0) return;
  const int units = MultiByteToWideChar(kConsoleCodePage, 0, p, static_cast<int>(n), nullptr, 0);
  if (units <= 0) return;
  const size_t at = out->size();
  out->resize(at + static_cast<size_t>(units));
  MultiByteToWideChar(kConsoleCodePage, 0, p, static_cast<int>(n), &(*out)[at], units);
}

// The message for a console: its text from code page 932, its names as Windows holds them.
std::wstring forConsole(const std::string& bytes) {
  std::wstring out;
  for (size_t i = 0; i < bytes.size();) {
    const size_t start = bytes.find(kNameStart, i);
    if (start == std::string::npos) {
      appendCodePage(&out, bytes.data() + i, bytes.size() - i);
      break;
    }
    appendCodePage(&out, bytes.data() + i, start - i);
    const size_t middle = bytes.find(kNameMiddle, start);
    const size_t end = bytes.find(kNameEnd, start);
    if (middle == std::string::npos || end == std::string::npos || end < middle) break;
    out += windows::toWide(bytes.substr(start + 1, middle - start - 1));
    i = end + 1;
  }
  return out;
}

// The message for a file or a pipe: the code page 932 bytes, each name in its code page 932
// form.
std::string forFile(const std::string& bytes) {
  std::string out;
  for (size_t i = 0; i < bytes.size();) {
    const size_t start = bytes.find(kNameStart, i);
    if (start == std::string::npos) {
      out.append(bytes, i, std::string::npos);
      break;
    }
    out.append(bytes, i, start - i);
    const size_t middle = bytes.find(kNameMiddle, start);
    const size_t end = bytes.find(kNameEnd, start);
    if (middle == std::string::npos || end == std::string::npos || end < middle) break;
    out.append(bytes, middle + 1, end - middle - 1);
    i = end + 1;
  }
  return out;
}

// A name without the bytes that the marks use (no name that Windows holds has them).
std::string unmarked(const std::string& name) {
  std::string out = name;
  for (char& c : out) {
    if (c == kNameStart || c == kNameMiddle || c == kNameEnd) c = '?';
  }
  return out;
}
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
  const std::string clean = unmarked(name);
  const std::wstring wide = windows::toWide(clean);
  BOOL usedDefault = FALSE;
  int n = wide.empty()
              ? 0
              : WideCharToMultiByte(kConsoleCodePage, WC_NO_BEST_FIT_CHARS, wide.data(),
                                    static_cast<int>(wide.size()), nullptr, 0, "?", &usedDefault);
  std::string inCodePage(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  if (n > 0) {
    WideCharToMultiByte(kConsoleCodePage, WC_NO_BEST_FIT_CHARS, wide.data(),
                        static_cast<int>(wide.size()), &inCodePage[0], n, "?", &usedDefault);
  }
  return kNameStart + clean + kNameMiddle + inCodePage + kNameEnd;
}

void StdoutConsole::write(const std::string& bytes) {
  std::fflush(stdout);
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (toConsole(out)) {
    const std::wstring text = forConsole(bytes);
    DWORD written = 0;
    WriteConsoleW(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    return;
  }
  const std::string plain = forFile(bytes);
  std::fwrite(plain.data(), 1, plain.size(), stdout);
  std::fflush(stdout);
}

void StdoutConsole::writeFixed(const char* text) {
  // Without allocating: a fixed text holds no name.
  std::fflush(stdout);
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (toConsole(out)) {
    wchar_t wide[1024];
    const int units = MultiByteToWideChar(kConsoleCodePage, 0, text, -1, wide, 1024);
    DWORD written = 0;
    if (units > 1) WriteConsoleW(out, wide, static_cast<DWORD>(units - 1), &written, nullptr);
    return;
  }
  std::fputs(text, stdout);
  std::fflush(stdout);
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
