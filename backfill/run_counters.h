// The counters of one backfill run that its summary and warning report.
#pragma once

#include <cstdint>

namespace kit {

struct RunCounters {
  bool categoryReplaced = false;   // the category record has been replaced
  int32_t digitReplacements = 0;   // texts replaced from the digit table
  int32_t letterReplacements = 0;  // texts replaced from the letter table
  bool sizeMismatch = false;       // the patched GPI and the GPI input differ in length
};

}  // namespace kit
