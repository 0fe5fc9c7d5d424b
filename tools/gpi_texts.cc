// Prints the texts of a ".gpi" file made by gpi_standin (and patched by backfill), one a
// line, for tests and the example: first the category record, then each record's two texts
// separated by " | ". A line feed inside a text is shown as "\n".
//
// Usage: gpi_texts GPI_FILE
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

namespace {

// Reads the text record at `pos`; false when none stands there.
bool readText(const std::string& gpi, size_t* pos, std::string* text) {
  if (*pos + 4 > gpi.size() || gpi.compare(*pos, 2, "EN") != 0) return false;
  size_t length =
      static_cast<unsigned char>(gpi[*pos + 2]) | static_cast<unsigned char>(gpi[*pos + 3]) << 8;
  if (*pos + 4 + length > gpi.size()) return false;
  text->clear();
  for (char c : gpi.substr(*pos + 4, length)) {
    if (c == '\n') {
      text->append("\\n");
    } else {
      text->push_back(c);
    }
  }
  *pos += 4 + length;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: gpi_texts GPI_FILE\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::string gpi((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t pos = 48;
  std::string category, third, fourth;
  if (!in.good() && !in.eof()) return 1;
  if (!readText(gpi, &pos, &category)) {
    std::cerr << "gpi_texts: no category record\n";
    return 1;
  }
  std::cout << category << "\n";
  while (pos + 2 <= gpi.size() && gpi.compare(pos, 2, "\x01\x02") == 0) {
    pos += 2;
    if (!readText(gpi, &pos, &third) || ++pos > gpi.size() || !readText(gpi, &pos, &fourth)) {
      std::cerr << "gpi_texts: a broken record\n";
      return 1;
    }
    ++pos;
    std::cout << third << " | " << fourth << "\n";
  }
  return 0;
}
