// The console on POSIX systems: a terminal is cleared with its own escape sequence. A terminal
// whose locale's character set is UTF-8 is given the messages' text in UTF-8, and each name as
// its own bytes; a file, a pipe or any other terminal gets the code page 932 bytes.
#include <langinfo.h>
#include <unistd.h>

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "common/console.h"
#include "common/shift_jis.h"

namespace kit {

namespace {

// Set once at the start: standard output is a terminal in a UTF-8 locale.
bool utf8Terminal = false;

// A name stands between these bytes, which no message holds, in what is written to a UTF-8
// terminal, so that its bytes are kept from the conversion.
constexpr char kNameStart = '\x01', kNameEnd = '\x03';

// Appends code page 932 text in UTF-8; as it stands when it does not decode.
void appendUtf8(std::string* out, const std::string& bytes, size_t from, size_t n) {
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data()) + from;
  if (!shiftJisToUtf8(p, n, out)) out->append(bytes, from, n);
}

// The message for a UTF-8 terminal: its text in UTF-8, its names as they are.
std::string forTerminal(const std::string& bytes) {
  std::string out;
  for (size_t i = 0; i < bytes.size();) {
    const size_t start = bytes.find(kNameStart, i);
    const size_t end = start == std::string::npos ? start : bytes.find(kNameEnd, start);
    if (end == std::string::npos) {
      appendUtf8(&out, bytes, i, bytes.size() - i);
      break;
    }
    appendUtf8(&out, bytes, i, start - i);
    out.append(bytes, start + 1, end - start - 1);
    i = end + 1;
  }
  return out;
}

}  // namespace

void prepareStandardOutput() {
  if (!isatty(STDOUT_FILENO)) return;
  // The character set of the user's locale, learned without keeping the locale: the kit's own
  // byte handling does not depend on it.
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  const std::string was = current ? current : "C";
  if (std::setlocale(LC_CTYPE, "")) {
    const char* codeset = nl_langinfo(CODESET);
    utf8Terminal =
        codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
  }
  std::setlocale(LC_CTYPE, was.c_str());
}

std::vector<std::string> commandLineArguments(int argc, char** argv) {
  // Leaves out the program's name: argc 3 gives argv[1] and argv[2], and argc 0 an empty range,
  // not a backward one.
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
}

std::string nameForConsole(const std::string& name) {
  if (!utf8Terminal) return name;
  std::string clean = name;
  for (char& c : clean) {
    if (c == kNameStart || c == kNameEnd) c = '?';
  }
  return kNameStart + clean + kNameEnd;
}

void StdoutConsole::write(const std::string& bytes) {
  const std::string out = utf8Terminal ? forTerminal(bytes) : bytes;
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
}

void StdoutConsole::writeFixed(const char* text) {
  // Without allocating: the text in UTF-8 through a buffer of the stack, when it fits.
  uint8_t utf8[512];
  const size_t n = utf8Terminal ? shiftJisToUtf8(reinterpret_cast<const uint8_t*>(text),
                                                 std::strlen(text), utf8, sizeof utf8)
                                : SIZE_MAX;
  if (n != SIZE_MAX) {
    std::fwrite(utf8, 1, n, stdout);
  } else {
    std::fputs(text, stdout);
  }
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
