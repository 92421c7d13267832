// The plain driver that replays a fuzz target's corpus without the fuzzer: every file of the
// given folders (or the given files) is run once, in name order. An input that fails a check
// aborts; one that takes longer than the bound fails the run, so that a super-linear path found
// by fuzzing stays fixed.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  constexpr double kBoundSeconds = 10;  // far above any input's normal time, sanitizers included
  std::vector<fs::path> inputs;
  for (int i = 1; i < argc; ++i) {
    const fs::path path(argv[i]);
    if (fs::is_directory(path)) {
      for (const auto& entry : fs::directory_iterator(path))
        if (entry.is_regular_file()) inputs.push_back(entry.path());
    } else {
      inputs.push_back(path);
    }
  }
  std::sort(inputs.begin(), inputs.end());
  if (inputs.empty()) {
    std::fprintf(stderr, "no inputs\n");
    return 1;
  }
  int slow = 0;
  for (const fs::path& path : inputs) {
    std::ifstream file(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                     std::istreambuf_iterator<char>());
    const auto start = std::chrono::steady_clock::now();
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (seconds > kBoundSeconds) {
      std::fprintf(stderr, "%s took %.1f s\n", path.c_str(), seconds);
      ++slow;
    }
  }
  std::printf("%zu inputs replayed\n", inputs.size());
  return slow == 0 ? 0 : 1;
}
