// The number text of 10,000,000 random floats and doubles against std::to_chars
// at the same precision, in one run. Goal: within 1.5 times to_chars's time.
#include <benchmark/benchmark.h>

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "toolkit/number_text.h"

namespace {

constexpr std::size_t kValues = 10'000'000;

// Random bit patterns: every exponent, every digit, no NaN or infinity.
template <typename Float, typename Bits>
const std::vector<Float>& RandomValues() {
  static const std::vector<Float> values = [] {
    std::mt19937_64 random(8);
    std::vector<Float> result;
    result.reserve(kValues);
    while (result.size() < kValues) {
      const Float value = std::bit_cast<Float>(static_cast<Bits>(random()));
      if (std::isfinite(value)) result.push_back(value);
    }
    return result;
  }();
  return values;
}

template <typename Float, typename Bits>
void NumberTextOf(benchmark::State& state) {
  const auto& values = RandomValues<Float, Bits>();
  for (auto _ : state) {
    for (const Float value : values) benchmark::DoNotOptimize(kalvent::toolkit::NumberText(value));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * values.size()));
}

template <typename Float, typename Bits, int kPrecision>
void ToCharsOf(benchmark::State& state) {
  const auto& values = RandomValues<Float, Bits>();
  std::array<char, 64> buffer{};
  for (auto _ : state) {
    for (const Float value : values) {
      const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                        std::chars_format::general, kPrecision);
      benchmark::DoNotOptimize(result.ptr);
      benchmark::ClobberMemory();
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * values.size()));
}

BENCHMARK(NumberTextOf<float, std::uint32_t>)
    ->Name("NumberText/float")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(ToCharsOf<float, std::uint32_t, 7>)
    ->Name("to_chars/float/7")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(NumberTextOf<double, std::uint64_t>)
    ->Name("NumberText/double")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(ToCharsOf<double, std::uint64_t, 16>)
    ->Name("to_chars/double/16")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
