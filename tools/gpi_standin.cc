// A stand-in for the outside tool that builds ".gpi" files, for tests, the benchmark and the
// example only: it is not the real tool and knows nothing of the real format. It builds a
// file of the shape that backfill relies on, from a masked CSV:
//
//   48-byte header: "STAND-IN GPI" padded with zero bytes, the 16-bit value 932 at offsets
//                   46 and 47 (backfill sets it to 65001);
//   category record: "E" "N" <length, 16-bit little-endian> <the ruler name's digits>
//   for every record: 0x01 0x02, a text record of its third masked field, 0x03,
//                     a text record of its fourth masked field, 0x04
//   trailer: 0xFF 0xFE
// None of the bytes around the text records is "E", so the only markers are the records'.
//
// Usage: gpi_standin MASKED_CSV OUTPUT_GPI
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: gpi_standin MASKED_CSV OUTPUT_GPI\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << "gpi_standin: cannot read " << argv[1] << "\n";
    return 1;
  }
  std::string csv((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

  std::string name = argv[1];
  name = name.substr(name.find_last_of("/\\") + 1);
  std::string digits = name.substr(0, name.rfind(".csv"));

  std::string gpi = "STAND-IN GPI";
  gpi.resize(46, '\0');
  gpi.push_back(static_cast<char>(932 & 0xFF));
  gpi.push_back(static_cast<char>(932 >> 8));
  putTextRecord(&gpi, digits);
  for (const auto& fields : splitRecords(csv)) {
    if (fields.size() != 4 || fields[2].size() > 0xFFFF || fields[3].size() > 0xFFFF) {
      std::cerr << "gpi_standin: a record without four fields of at most 65535 bytes\n";
      return 1;
    }
    gpi.append("\x01\x02");
    putTextRecord(&gpi, fields[2]);
    gpi.push_back('\x03');
    putTextRecord(&gpi, fields[3]);
    gpi.push_back('\x04');
  }
  gpi.append("\xFF\xFE");

  std::ofstream out(argv[2], std::ios::binary);
  out.write(gpi.data(), static_cast<std::streamsize>(gpi.size()));
  out.close();
  if (!out) {
    std::cerr << "gpi_standin: cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
