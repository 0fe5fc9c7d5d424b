// The counters of one backfill run that its summary and warning report.
#pragma once

#include <cstdint>

#include "common/kit_format.h"

namespace kit {

struct RunCounters {
  bool categoryReplaced = false;   // the category record has been replaced
  int32_t digitReplacements = 0;   // texts replaced from the digit table
  int32_t letterReplacements = 0;  // texts replaced from the letter table
  bool sizeMismatch = false;       // the patched GPI and the GPI input differ in length
  bool categoryCut = false;        // the category name was longer than the category record
  bool earlierVersion = false;     // a text was made from an earlier version's masked CSV
  int32_t firstCutNumber = 0;      // the record number of the first text cut short, or 0
  format::CodeKind firstCutTable = format::CodeKind::kNone;  // and its table
};

}  // namespace kit
