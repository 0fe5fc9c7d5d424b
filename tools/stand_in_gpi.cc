#include "tools/stand_in_gpi.h"

#include <algorithm>
#include <random>

namespace kit {
namespace standin {

namespace {

void putTextRecord(std::string* out, const std::string& text) {
  out->append("EN");
  out->push_back(static_cast<char>(text.size() & 0xFF));
  out->push_back(static_cast<char>(text.size() >> 8));
  out->append(text);
}

// The fields of each record of the masked CSV: records end at a run of CR and LF bytes.
std::vector<std::vector<std::string>> splitRecords(const std::string& csv) {
  std::vector<std::vector<std::string>> records;
  std::vector<std::string> fields{""};
  for (char c : csv) {
    if (c == '\r' || c == '\n') {
      if (fields.size() > 1 || !fields[0].empty()) records.push_back(fields);
      fields.assign(1, "");
    } else if (c == ',') {
      fields.emplace_back();
    } else {
      fields.back().push_back(c);
    }
  }
  if (fields.size() > 1 || !fields[0].empty()) records.push_back(fields);
  return records;
}

// Reads the text record at `pos`; false when none stands there.
bool readText(const std::string& gpi, size_t* pos, std::string* text) {
  if (*pos + 4 > gpi.size() || gpi.compare(*pos, 2, "EN") != 0) return false;
  size_t length =
      static_cast<unsigned char>(gpi[*pos + 2]) | static_cast<unsigned char>(gpi[*pos + 3]) << 8;
  if (*pos + 4 + length > gpi.size()) return false;
  *text = gpi.substr(*pos + 4, length);
  *pos += 4 + length;
  return true;
}

}  // namespace

bool buildGpi(const std::string& maskedCsv, const std::string& rulerDigits, std::string* gpi,
              Order order) {
  *gpi = "STAND-IN GPI";
  gpi->resize(46, '\0');
  gpi->push_back(static_cast<char>(932 & 0xFF));
  gpi->push_back(static_cast<char>(932 >> 8));
  putTextRecord(gpi, rulerDigits);
  std::vector<std::vector<std::string>> records = splitRecords(maskedCsv);
  if (order == Order::kReversed) std::reverse(records.begin(), records.end());
  if (order == Order::kShuffled) std::shuffle(records.begin(), records.end(), std::mt19937(42));
  for (const auto& fields : records) {
    if (fields.size() != 4 || fields[2].size() > 0xFFFF || fields[3].size() > 0xFFFF) return false;
    gpi->append("\x01\x02");
    putTextRecord(gpi, fields[2]);
    gpi->push_back('\x03');
    putTextRecord(gpi, fields[3]);
    gpi->push_back('\x04');
  }
  gpi->append("\xFF\xFE");
  return true;
}

bool readTexts(const std::string& gpi, std::string* category,
               std::vector<std::pair<std::string, std::string>>* records) {
  size_t pos = 48;
  if (!readText(gpi, &pos, category)) return false;
  records->clear();
  while (pos + 2 <= gpi.size() && gpi.compare(pos, 2, "\x01\x02") == 0) {
    pos += 2;
    std::string third, fourth;
    if (!readText(gpi, &pos, &third) || ++pos > gpi.size() || !readText(gpi, &pos, &fourth))
      return false;
    ++pos;
    records->emplace_back(third, fourth);
  }
  return true;
}

}  // namespace standin
}  // namespace kit
