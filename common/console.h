// Console output of both tools: fixed Shift-JIS messages with their arguments. To a file or a
// pipe they go as bytes, with no conversion and no line-end translation; a Windows console
// is given the same text in UTF-16, whatever its code page, with each name as Windows holds
// it.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace kit {

// One argument of a message: a byte string for "%s", or a number for "%d".
class MessageArg {
 public:
  MessageArg(const std::string& text) : text_(&text) {}  // NOLINT: implicit by design
  MessageArg(const char* text) : literal_(text) {}       // NOLINT
  MessageArg(long long number) : number_(number) {}      // NOLINT
  MessageArg(long number) : number_(number) {}           // NOLINT
  MessageArg(int number) : number_(number) {}            // NOLINT
  // A part of a message's own text, in Shift-JIS already: written as it is, never as a name.
  static MessageArg messageText(const std::string& shiftJis) {
    MessageArg arg(shiftJis);
    arg.isName_ = false;
    return arg;
  }

  // Appends a string (a name, as nameForConsole shows it; message text as it is), or a number
  // in signed decimal.
  void appendTo(std::string* out) const;

 private:
  bool isName_ = true;
  const std::string* text_ = nullptr;
  const char* literal_ = nullptr;
  long long number_ = 0;
};

// Replaces each "%s" and "%d" of the format, in order, with the next argument: the bytes of
// a string unchanged, a number as a signed decimal with no leading zeros or blanks. Any
// other byte, "%" followed by anything else included, is copied as it stands.
std::string formatMessage(const char* format, std::initializer_list<MessageArg> args);

// Where a tool's lines go: standard output in the programs, a string in tests.
class Console {
 public:
  virtual ~Console() = default;
  virtual void write(const std::string& bytes) = 0;
  // Writes a fixed text; the standard output's console does so without allocating, for
  // when memory has run out.
  virtual void writeFixed(const char* text) { write(text); }
};

// Lines kept to be written later at once: a run formats what it will say before its outputs
// take their names, so that saying it afterwards needs no memory.
class HeldLines : public Console {
 public:
  void write(const std::string& bytes) override { text += bytes; }
  std::string text;
};

// Standard output (the platform's file: posix/console_posix.cc, windows/console_windows.cc).
class StdoutConsole : public Console {
 public:
  void write(const std::string& bytes) override;
  void writeFixed(const char* text) override;
};

// The console of the platform, implemented in posix/console_posix.cc and
// windows/console_windows.cc.
//
// Sets standard output up for raw bytes (binary mode on Windows: no CR before LF).
void prepareStandardOutput();
// The command line's arguments after the program's name, as the kit names files: the bytes of
// argv on POSIX; on Windows the arguments as Windows holds them (UTF-16, split by the C
// runtime's rules, "*" and "?" as typed), in UTF-8.
std::vector<std::string> commandLineArguments(int argc, char** argv);
// A file name as a message holds it: on POSIX its bytes. On Windows the name in code page 932,
// "?" for what that cannot hold (never a look-alike of another character), between marks
// (bytes 01 to 03, which no name or message holds) that also carry the name as Windows holds
// it: StdoutConsole shows a console that name, and writes a file or a pipe the code page 932
// bytes alone.
std::string nameForConsole(const std::string& name);
// The length of a base name as the limit of 256 counts it: its bytes on POSIX; on Windows its
// bytes in code page 932, a character that it cannot hold counting 2 for each UTF-16 unit.
size_t baseNameLength(const std::string& name);
// Clears the console when standard output is a terminal (a console on Windows); when it is
// redirected, nothing is written, so captured output holds only the tool's lines. The
// outcome is ignored.
void clearConsole();

// Formats one message and writes it. A message that cannot be written is ignored.
void printMessage(Console& console, const char* format,
                  std::initializer_list<MessageArg> args = {});

}  // namespace kit
