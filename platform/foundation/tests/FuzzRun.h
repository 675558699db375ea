#pragma once

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string_view>
#include <vector>

namespace platform::testing {

// How long a seeded mutation loop runs and where its sequence starts. Every loop of the suite
// reads the same two variables: KIVO_FUZZ_ITERATIONS for the number of rounds (the loop's own
// count when unset or not a positive number) and KIVO_FUZZ_SEED for another sequence (the
// loop's own seed when unset). A failure names the seed, so a run can be repeated.
struct FuzzRun {
  std::uint64_t iterations;
  std::uint64_t seed;

  static FuzzRun fromEnvironment(std::uint64_t defaultIterations, std::uint64_t defaultSeed) {
    return {number("KIVO_FUZZ_ITERATIONS", 1).value_or(defaultIterations),
            number("KIVO_FUZZ_SEED", 0).value_or(defaultSeed)};
  }

 private:
  struct Read {
    bool found = false;
    std::uint64_t value = 0;
    std::uint64_t value_or(std::uint64_t fallback) const { return found ? value : fallback; }
  };
  static Read number(const char* name, std::uint64_t least) {
    const char* text = std::getenv(name);
    if (text == nullptr) return {};
    std::string_view digits(text);
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size() || value < least) return {};
    return {true, value};
  }
};

// One round's input for a binary reader: an entry of the corpus, then cut short, one to four of
// its bits flipped, or its tail replaced by the tail of another entry. No entry may be empty.
inline std::vector<std::uint8_t> mutatedInput(const std::vector<std::vector<std::uint8_t>>& corpus,
                                              std::mt19937_64& random) {
  std::vector<std::uint8_t> input = corpus[random() % corpus.size()];
  switch (random() % 3) {
    case 0: input.resize(random() % (input.size() + 1)); break;
    case 1:
      for (int flips = 1 + random() % 4; flips > 0; --flips) input[random() % input.size()] ^= 1u << (random() % 8);
      break;
    default: {
      const std::vector<std::uint8_t>& other = corpus[random() % corpus.size()];
      std::size_t cut = random() % (input.size() + 1);
      std::size_t from = random() % (other.size() + 1);
      input.resize(cut);
      input.insert(input.end(), other.begin() + static_cast<std::ptrdiff_t>(from), other.end());
    }
  }
  return input;
}

}  // namespace platform::testing
