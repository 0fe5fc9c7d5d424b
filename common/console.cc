/*
 * Builds a message in one pass over its format, letting each argument append its own text, and
 * hands the whole to the console in a single write.
 */
#include "common/console.h"

namespace kit {

void MessageArg::appendTo(std::string* out) const {
  if (text_) {
    out->append(isName_ ? nameForConsole(*text_) : *text_);
  } else if (literal_) {
    out->append(nameForConsole(literal_));
  } else {
    out->append(std::to_string(number_));
  }
}

std::string formatMessage(const char* format, std::initializer_list<MessageArg> args) {
  std::string out;
  auto next = args.begin();
  for (const char* p = format; *p; ++p) {
    // Once the arguments run out, a leftover "%s" is copied as it stands.
    if (p[0] == '%' && (p[1] == 's' || p[1] == 'd') && next != args.end()) {
      next->appendTo(&out);
      ++next;
      ++p;
    } else {
      out.push_back(*p);
    }
  }
  return out;
}

void printMessage(Console& console, const char* format, std::initializer_list<MessageArg> args) {
  console.write(formatMessage(format, args));
}

}  // namespace kit
