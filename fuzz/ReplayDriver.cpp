// Stands in for libFuzzer where the compiler has none: every file of the
// corpus folders given on the command line is fed to the target, then a fixed,
// seeded series of mutations of them (bit flips, cut, repeated and spliced
// bytes, interesting numbers), so a run is repeatable and finds the same fault
// again.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

using Bytes = std::vector<std::uint8_t>;

void Run(const Bytes& input) {
  // A copy of exactly the input's size, so reads past the end are caught.
  std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[input.size() ? input.size() : 1]);
  std::copy(input.begin(), input.end(), exact.get());
  LLVMFuzzerTestOneInput(exact.get(), input.size());
}

Bytes Mutate(Bytes b, const std::vector<Bytes>& corpus, std::mt19937& random) {
  static const char* const Tokens[] = {
      "0",    "-1",   "1e308", "1E-400", "nan",  "(",    ")",
      "||",   "+",    "k",     "\r\n",   "\x1a", "\xff", "9999999999999999999999",
      "RIFF", "data", "fmt "};
  const int steps = 1 + static_cast<int>(random() % 4);
  for (int s = 0; s < steps; ++s) {
    const std::size_t at = b.empty() ? 0 : random() % (b.size() + 1);
    switch (random() % 6) {
      case 0:
        if (!b.empty()) b[at % b.size()] ^= static_cast<std::uint8_t>(1u << (random() % 8));
        break;
      case 1:
        if (!b.empty()) b.erase(b.begin() + static_cast<long>(at % b.size()));
        break;
      case 2:
        b.resize(at);
        break;
      case 3: {
        const std::string t = Tokens[random() % std::size(Tokens)];
        b.insert(b.begin() + static_cast<long>(at), t.begin(), t.end());
        break;
      }
      case 4:
        if (!b.empty())
          b.insert(b.begin() + static_cast<long>(at), b.begin(),
                   b.begin() + static_cast<long>(at % b.size() + 1));
        break;
      default: {
        const Bytes& other = corpus[random() % corpus.size()];
        if (!other.empty()) {
          const std::size_t from = random() % other.size();
          b.insert(b.begin() + static_cast<long>(at), other.begin() + static_cast<long>(from),
                   other.end());
        }
        break;
      }
    }
    if (b.size() > 1 << 20) b.resize(1 << 20);
  }
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<Bytes> corpus{Bytes{}};
  for (int i = 1; i < argc; ++i) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(argv[i], ec)) {
      if (!entry.is_regular_file()) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      corpus.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
  }
  for (const Bytes& input : corpus) Run(input);

  const char* env = std::getenv("BRINDAVEL_FUZZ_RUNS");
  const long runs = env ? std::atol(env) : 20000;
  std::mt19937 random(12345);
  for (long r = 0; r < runs; ++r) {
    Run(Mutate(corpus[random() % corpus.size()], corpus, random));
  }
  std::printf("%zu corpus inputs and %ld mutations ran clean\n", corpus.size(), runs);
  return 0;
}
