// Builds a stand-in ".gpi" file from a masked CSV (see tools/stand_in_gpi.h), for tests, the
// benchmark and the example only.
//
// Usage: gpi_standin MASKED_CSV OUTPUT_GPI [--reversed | --shuffled | --grouped | --alternating]
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "tools/stand_in_gpi.h"

// Ends with 2 for a wrong command line and 1 when a file cannot be read or written or buildGpi
// refuses a record.
int main(int argc, char** argv) {
  kit::standin::Order order = kit::standin::Order::kAsWritten;
  const std::string option = argc == 4 ? argv[3] : "";
  if (option == "--reversed") order = kit::standin::Order::kReversed;
  if (option == "--shuffled") order = kit::standin::Order::kShuffled;
  if (option == "--grouped") order = kit::standin::Order::kGrouped;
  if (option == "--alternating") order = kit::standin::Order::kAlternating;
  // An unknown fourth argument leaves the order at kAsWritten, and that is how it is told from a
  // valid option.
  if (argc < 3 || argc > 4 || (argc == 4 && order == kit::standin::Order::kAsWritten)) {
    std::cerr << "usage: gpi_standin MASKED_CSV OUTPUT_GPI [--reversed | --shuffled | --grouped "
                 "| --alternating]\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << "gpi_standin: cannot read " << argv[1] << "\n";
    return 1;
  }
  std::string csv((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string name = argv[1];
  // Without a separator find_last_of gives npos, and npos + 1 wraps to 0, so the whole name is
  // kept; "out/123.csv" becomes "123.csv", and the digits passed on are "123".
  name = name.substr(name.find_last_of("/\\") + 1);
  std::string gpi;
  if (!kit::standin::buildGpi(csv, name.substr(0, name.rfind(".csv")), &gpi, order)) {
    std::cerr << "gpi_standin: a record without four fields of at most 65535 bytes\n";
    return 1;
  }
  std::ofstream out(argv[2], std::ios::binary);
  out.write(gpi.data(), static_cast<std::streamsize>(gpi.size()));
  // Closing flushes the buffer, so the test below also sees a write that fails only then.
  out.close();
  if (!out) {
    std::cerr << "gpi_standin: cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
