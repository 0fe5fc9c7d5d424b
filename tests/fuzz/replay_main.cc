// Runs a fuzz target over every file of the folders named on the command line, once each: the
// committed seeds as a regular test of every build, sanitizers or not. An invariant that fails
// aborts, as under the fuzzer.
#include <dirent.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
  int inputs = 0;
  for (int a = 1; a < argc; ++a) {
    DIR* d = opendir(argv[a]);
    if (!d) {
      std::fprintf(stderr, "cannot read %s\n", argv[a]);
      return 1;
    }
    std::vector<std::string> names;
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] != '.') names.push_back(std::string(argv[a]) + "/" + e->d_name);
    }
    closedir(d);
    for (const std::string& name : names) {
      std::ifstream in(name, std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      std::fprintf(stderr, "%s\n", name.c_str());
      LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
      ++inputs;
    }
  }
  std::printf("%d inputs replayed\n", inputs);
  return inputs > 0 ? 0 : 1;
}
