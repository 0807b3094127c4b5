// The main of a fuzz target in the ordinary build: runs the target once on every file in the
// folders named on the command line, so that the seeds are checked in every test run. A broken
// invariant aborts; the file being run is named first.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv) {
  std::size_t replayed = 0;
  for (int i = 1; i < argc; ++i) {
    std::error_code error;
    std::vector<std::filesystem::path> seeds;
    for (const auto& entry : std::filesystem::directory_iterator(argv[i], error)) {
      if (entry.is_regular_file()) {
        seeds.push_back(entry.path());
      }
    }
    if (error) {
      std::cerr << argv[i] << ": " << error.message() << "\n";
      return 1;
    }
    std::sort(seeds.begin(), seeds.end());
    for (const auto& seed : seeds) {
      std::ifstream in(seed, std::ios::binary);
      if (!in) {
        std::cerr << seed.string() << ": cannot open\n";
        return 1;
      }
      std::ostringstream content;
      content << in.rdbuf(); // an empty seed sets only content's failbit
      const std::string data = content.str();
      std::cerr << seed.string() << "\n";
      LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
      ++replayed;
    }
  }
  if (replayed == 0) {
    std::cerr << "no seeds to replay\n";
    return 1;
  }
  std::cout << replayed << " seeds replayed\n";
  return 0;
}
