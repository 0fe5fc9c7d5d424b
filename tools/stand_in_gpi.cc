/*
 * Turns masked CSV text into a GPI-shaped byte string and reads the texts back out. buildGpi
 * splits the CSV into records, rearranges them in memory, then appends the third and fourth fields
 * of each as length-prefixed text records. readTexts walks the same layout with one position that
 * readText moves on, so a change to the layout has to be made on both sides.
 */
#include "tools/stand_in_gpi.h"

#include <algorithm>
#include <random>

namespace kit {
namespace standin {

namespace {

// The length goes low byte first: 300 bytes of text give 0x2C 0x01. Two bytes hold at most 65535.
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
      // The LF after a CR finds one empty field and adds nothing, as does a blank line, while a
      // lone comma makes two empty fields and counts as a record.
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
  // Without the casts a byte from 0x80 up would be negative where char is signed and spoil the
  // length.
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
  if (order == Order::kGrouped) {
    // Each run: 50 to 130 records drawn from anywhere, in ascending order, so that nearly
    // every step goes up and jumps.
    std::mt19937 random(42);
    // In this block "order" is a list of record indexes, hiding the parameter of that name.
    std::vector<size_t> order(records.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), random);
    for (size_t i = 0; i < order.size();) {
      const size_t n = std::min<size_t>(50 + random() % 81, order.size() - i);
      std::sort(order.begin() + static_cast<long>(i), order.begin() + static_cast<long>(i + n));
      i += n;
    }
    std::vector<std::vector<std::string>> grouped;
    for (size_t i : order) grouped.push_back(std::move(records[i]));
    records.swap(grouped);
  }
  if (order == Order::kAlternating) {
    std::vector<std::vector<std::string>> turns;
    // Five records come out as 0, 4, 1, 3, 2; the second test keeps the middle one from being
    // taken twice.
    for (size_t a = 0, b = records.size(); a < b;) {
      turns.push_back(records[a++]);
      if (a < b) turns.push_back(records[--b]);
    }
    records.swap(turns);
  }
  for (const auto& fields : records) {
    // On false, gpi keeps what was appended so far.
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
    // The increment steps over the byte between the two texts, whatever its value, so it must stay
    // between the two reads.
    if (!readText(gpi, &pos, &third) || ++pos > gpi.size() || !readText(gpi, &pos, &fourth))
      return false;
    ++pos;
    records->emplace_back(third, fourth);
  }
  return true;
}

}  // namespace standin
}  // namespace kit
