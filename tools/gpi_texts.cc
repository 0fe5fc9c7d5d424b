// Prints the texts of a stand-in ".gpi" file (see tools/stand_in_gpi.h), after backfill too,
// one a line, for tests and the example: first the category record, then each record's two
// texts separated by " | ". A line feed inside a text is shown as "\n".
//
// Usage: gpi_texts GPI_FILE
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "tools/stand_in_gpi.h"

namespace {
std::string shown(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '\n' ? std::string("\\n") : std::string(1, c);
  return out;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: gpi_texts GPI_FILE\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) return 1;
  std::string gpi((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string category;
  std::vector<std::pair<std::string, std::string>> records;
  if (!kit::standin::readTexts(gpi, &category, &records)) {
    std::cerr << "gpi_texts: not a stand-in file\n";
    return 1;
  }
  std::cout << shown(category) << "\n";
  for (const auto& [third, fourth] : records)
    std::cout << shown(third) << " | " << shown(fourth) << "\n";
  return 0;
}
