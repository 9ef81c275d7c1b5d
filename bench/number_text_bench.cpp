// The number text of 10,000,000 random floats and doubles, and of as many
// exact ties, against std::to_chars at the same precision, in one run.
// Goal: within 1.5 times to_chars's time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include <kalvent/toolkit/numbers.h>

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

// Exact ties at kKept digits: r / 2^j with r odd is r x 5^j / 10^j, so when
// r x 5^j has kKept + 1 digits and ends in 5 (r a multiple of 5 when j is 0),
// the value lies exactly halfway between two kKept-digit results. j runs over
// every power that leaves room for such an r below 2^24 or 2^53.
template <typename Float, int kKept>
const std::vector<Float>& TieValues() {
  static const std::vector<Float> values = [] {
    constexpr std::uint64_t kMantissaEnd = std::uint64_t{1} << std::numeric_limits<Float>::digits;
    std::uint64_t kept_end = 1;  // 10^kKept
    for (int i = 0; i < kKept; ++i) kept_end *= 10;
    std::mt19937_64 random(9);
    std::vector<Float> result;
    result.reserve(kValues);
    while (result.size() < kValues) {
      const int j = static_cast<int>(random() % 26);
      std::uint64_t five_to_j = 1;
      for (int i = 0; i < j; ++i) five_to_j *= 5;
      const std::uint64_t low = (kept_end + five_to_j - 1) / five_to_j;
      const std::uint64_t high =
          std::min((10 * kept_end + five_to_j - 1) / five_to_j, kMantissaEnd);
      if (low >= high) continue;
      std::uint64_t r = low + random() % (high - low);
      r = j == 0 ? r - r % 10 + 5 : r | 1;
      if (r < low || r >= high) continue;
      const Float value = std::ldexp(static_cast<Float>(r), -j);
      result.push_back(random() % 2 ? value : -value);
    }
    return result;
  }();
  return values;
}

template <typename Float, const std::vector<Float>& (*kValuesOf)()>
void NumberTextOf(benchmark::State& state) {
  const auto& values = kValuesOf();
  for (auto _ : state) {
    for (const Float value : values) benchmark::DoNotOptimize(kalvent::toolkit::NumberText(value));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * values.size()));
}

template <typename Float, int kPrecision, const std::vector<Float>& (*kValuesOf)()>
void ToCharsOf(benchmark::State& state) {
  const auto& values = kValuesOf();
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

constexpr auto kRandomFloats = RandomValues<float, std::uint32_t>;
constexpr auto kRandomDoubles = RandomValues<double, std::uint64_t>;
constexpr auto kFloatTies = TieValues<float, 7>;
constexpr auto kDoubleTies = TieValues<double, 16>;

BENCHMARK(NumberTextOf<float, kRandomFloats>)
    ->Name("NumberText/float")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(ToCharsOf<float, 7, kRandomFloats>)
    ->Name("to_chars/float/7")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(NumberTextOf<double, kRandomDoubles>)
    ->Name("NumberText/double")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(ToCharsOf<double, 16, kRandomDoubles>)
    ->Name("to_chars/double/16")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(NumberTextOf<float, kFloatTies>)
    ->Name("NumberText/float/ties")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(ToCharsOf<float, 7, kFloatTies>)
    ->Name("to_chars/float/7/ties")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(NumberTextOf<double, kDoubleTies>)
    ->Name("NumberText/double/ties")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(ToCharsOf<double, 16, kDoubleTies>)
    ->Name("to_chars/double/16/ties")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
