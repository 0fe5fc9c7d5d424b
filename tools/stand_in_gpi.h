// The stand-in for the outside tool that builds ".gpi" files, for tests, the fuzz targets, the
// benchmark and the example only: it is not the real tool and knows nothing of the real
// format. It builds a file of the shape that backfill relies on, from a masked CSV:
//
//   48-byte header: "STAND-IN GPI" padded with zero bytes, the 16-bit value 932 at offsets
//                   46 and 47 (backfill sets it to 65001);
//   category record: "E" "N" <length, 16-bit little-endian> <the ruler name's digits>
//   for every record: 0x01 0x02, a text record of its third masked field, 0x03,
//                     a text record of its fourth masked field, 0x04
//   trailer: 0xFF 0xFE
// None of the bytes around the text records is "E", so the only markers are the records'.
#pragma once

#include <string>
#include <vector>

namespace kit {
namespace standin {

// The order of the records in the file, as outside tools that sort their points may write
// them: as in the masked CSV, reversed, shuffled, grouped (runs of 50 to 130 records from
// anywhere in the table, each run ascending, as a builder that groups its points by area
// writes them), or
// from both ends in turn (first, last, second, last but one, ...). Every order but the first
// is the same every time.
enum class Order { kAsWritten, kReversed, kShuffled, kGrouped, kAlternating };

// The ".gpi" file for a masked CSV whose ruler name has these digits. False when a record
// has not four fields or a field is longer than 65535 bytes.
bool buildGpi(const std::string& maskedCsv, const std::string& rulerDigits, std::string* gpi,
              Order order = Order::kAsWritten);

// The texts of such a file (after backfill too): the category record's, then the third and
// fourth field's text of each record. False when the file is not of that shape.
bool readTexts(const std::string& gpi, std::string* category,
               std::vector<std::pair<std::string, std::string>>* records);

}  // namespace standin
}  // namespace kit
