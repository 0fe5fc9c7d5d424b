// The masked CSV's name and its record, which csvmask writes and backfill reads.
//
// Ruler digits: the digits of "1234567890" repeated, from the `rotation`-th on (0: "123...",
// 9: "012..."), as many as the category name has bytes; the masked CSV is named by them and
// ".csv", and they are the category that the outside tool must be given.
//
// The masked CSV record (BASE.tx4): one line, the masked CSV's name, a tab, the 16 lowercase
// hex digits of the fingerprint of the masked CSV's bytes (common/kit_format.h), a tab, the
// same of the source table's bytes as stored, a tab, the last part of the base name (without
// its folder; UTF-8 on Windows), CR LF. A record of the first two fields alone was made before
// the table was named in it. It is input from disk like any other: it says what it says only
// when it is of this form.
#pragma once

#include <cstdint>
#include <string>

#include "common/file_system.h"

namespace kit {

std::string rulerDigits(int64_t length, int rotation = 0);

// The masked CSV record's line for the masked CSV `name` of fingerprint `hash`, masked from
// the source table of fingerprint `tableHash` by the base name whose last part is `base`.
std::string maskedCsvRecordLine(const std::string& name, uint64_t hash, uint64_t tableHash,
                                const std::string& base);

// What a masked CSV record holds.
struct MaskedCsvRecord {
  std::string name;       // the masked CSV's name
  std::string hash;       // 16 lowercase hex digits
  std::string tableHash;  // the same of the source table; "" in a record of two fields
  std::string base;       // the base name's last part; "" in a record of two fields
};

// Reads the record `recordName`; false when it is not a regular file, cannot be read whole or
// holds no line of the form above.
bool readMaskedCsvRecord(FileSystem& fs, const std::string& recordName, MaskedCsvRecord* record);

// The 16 lowercase hex digits of the fingerprint of the bytes of the regular file `name`;
// false when it is no regular file or cannot be read whole.
bool fileFingerprint(FileSystem& fs, const std::string& name, std::string* hex);

// The ruler digits of a record's masked CSV name ("123456" of "123456.csv"); "" when the
// name is not ruler digits and ".csv".
std::string rulerDigitsOf(const MaskedCsvRecord& record);

}  // namespace kit
