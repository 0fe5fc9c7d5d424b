// Which name the masked CSV takes. Tables whose category names have the same byte length
// would share one ruler name, so there are ten: the rotations of "1234567890" cut to the
// category name's length ("123456.csv", "234567.csv", ... "012345.csv" for six bytes).
//
// The masked CSV record (BASE.tx4, common/masked_csv_record.h), which csvmask writes with its
// other outputs, says which of them is this table's: a masked CSV is this table's only when the
// record names it and its digits are those of its bytes as they are now.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/file_system.h"
#include "common/masked_csv_record.h"

namespace kit {

constexpr int kMaskedCsvNames = 10;

// The masked CSV's name for a category name of `categoryLength` bytes: the digits of
// "1234567890" repeated, from the `rotation`-th on (0: "123...", 9: "012..."), then ".csv".
std::string makeRulerName(int64_t categoryLength, int rotation = 0);

// The masked CSV's name for this run, or "" when every name is another table's. In the order
// of the rotations: the name that the record `recordName` says is this table's, when its
// bytes still match and the record is of this table, `base` (the last part of the base name;
// a record of two fields counts as this table's); else the first that does not exist or holds no record (only line ends,
// or nothing). A name is passed over when it leads to `sourceTable`, when a category file
// stands beside it ("234567.tx1": it is some table's own name), or when it cannot be read.
std::string chooseMaskedCsv(FileSystem& fs, const std::string& sourceTable,
                            const std::string& recordName, const std::string& base,
                            int64_t categoryLength);

}  // namespace kit
