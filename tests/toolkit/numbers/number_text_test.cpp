#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "fatal_error_of.h"
#include "number_text_model.h"
#include <kalvent/toolkit/numbers.h>

namespace kalvent::toolkit {
namespace {

using platform::ErrorCode;
using testing::fatal_error_of;

template <typename Float>
struct Case {
  Float value;
  const char* text;
};

// Random bit patterns reach every exponent; short values (a whole number of
// 24 or 53 bits over a small power of two) have short expansions, so exact
// ties and carries come up often among them.
template <typename Float, typename Bits>
void ExpectTheModel(int significant, char letter) {
  std::mt19937_64 random(20240531);
  constexpr int kMantissaBits = std::numeric_limits<Float>::digits;
  int checked = 0;
  int ties = 0;
  const auto expect = [&](Float value) {
    const testing::ModelText model = testing::ModelNumberText(value, significant, letter);
    EXPECT_EQ(NumberText(value), model.text) << value;
    ++checked;
    ties += model.tie;
  };
  for (int i = 0; i < 100000; ++i) {
    const Float value = std::bit_cast<Float>(static_cast<Bits>(random()));
    if (std::isfinite(value)) expect(value);
  }
  for (int i = 0; i < 100000; ++i) {
    const auto whole = static_cast<Float>(random() >> (64 - kMantissaBits));
    const int power = static_cast<int>(random() % 25) - 12;
    expect(std::ldexp(whole, power) * (random() % 2 ? 1 : -1));
  }
  EXPECT_GT(checked, 190000);
  EXPECT_GT(ties, 100);  // the loop reached the exact ties
}

TEST(NumberText, AgreesWithTheExactExpansionRoundedByHand) {
  ExpectTheModel<float, std::uint32_t>(7, 'E');
  ExpectTheModel<double, std::uint64_t>(16, 'D');
}

TEST(NumberText, SinglesInFixedAndExponentNotation) {
  const Case<float> cases[] = {
      {0.5f, " .5"},
      {-2.25f, "-2.25"},
      {1000000.0f, " 1000000"},
      {10000000.0f, " 1E+07"},
      {12345678.0f, " 1.234568E+07"},
      {0.0000001f, " .0000001"},
      {0.00000015f, " 1.5E-07"},
      {0.01234567f, " 1.234567E-02"},
      {0.0f, " 0"},
      {5.0f, " 5"},
      {-12345678.0f, "-1.234568E+07"},
      {15000000000.0f, " 1.5E+10"},
      {0.000015f, " .000015"},
      {3.14159f, " 3.14159"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(NumberText(value), text) << value;
}

TEST(NumberText, CarriesRunLeftIntoANewPowerOfTen) {
  // The first three are floats just below a power of ten: seven nines, then 5 or more.
  const Case<float> cases[] = {
      {0.00999999977648258209228515625f, " .01"},  // from fixed to fixed
      {9.999999974752427078783512115478515625e-7f, " .000001"},
      {99999997952.0f, " 1E+11"},
      {9.9999999999999995f, " 10"},            // rounds to the float 10 itself
      {9.99999904632568359375f, " 9.999999"},  // 9.9999995 as a float: no carry
      {1.0000006f, " 1.000001"},  // 1.00000059604644775390625: a carry into the seventh digit
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(NumberText(value), text) << value;

  const Case<double> doubles[] = {
      {1e24, " 1D+24"},     // 999999999999999983222784
      {1e-7, " .0000001"},  // 9.99999999999999954748e-8
  };
  for (const auto& [value, text] : doubles) EXPECT_EQ(NumberText(value), text) << value;
}

TEST(NumberText, ExactTiesRoundUpWhereTheLibraryRoundsToEven) {
  // Exact expansions with one digit more than kept, that digit a 5 and the
  // kept digit before it even: printf keeps that digit, the number text does not.
  struct Tie {
    float value;
    const char* text;
    const char* to_even;  // printf("%.7g")
  };
  const Tie ties[] = {
      {1234566.5f, " 1234567", "1234566"},
      {12345645.0f, " 1.234565E+07", "1.234564e+07"},
      {123456.25f, " 123456.3", "123456.2"},
      {-1234566.5f, "-1234567", "-1234566"},
  };
  for (const auto& [value, text, to_even] : ties) {
    EXPECT_EQ(NumberText(value), text) << value;
    std::array<char, 32> printed{};
    std::snprintf(printed.data(), printed.size(), "%.7g", static_cast<double>(value));
    EXPECT_STREQ(printed.data(), to_even) << value;
  }
  EXPECT_EQ(NumberText(1234567890123456.5), " 1234567890123457");
  EXPECT_EQ(NumberText(-1234567890123456.5), "-1234567890123457");
  std::array<char, 32> printed{};
  std::snprintf(printed.data(), printed.size(), "%.16g", 1234567890123456.5);
  EXPECT_STREQ(printed.data(), "1234567890123456");
  EXPECT_EQ(NumberText(0.5f), " .5");  // a 5 with nothing dropped stays
}

// r / 2^j with r odd is r x 5^j / 10^j: when r x 5^j has one digit more than
// kept and ends in 5, the value is an exact tie. The ties and the values one
// step either side of them, at every power j that leaves room for such an r.
template <typename Float>
void ExpectTiesAndNeighbours(int significant, char letter) {
  constexpr std::uint64_t kMantissaEnd = std::uint64_t{1} << std::numeric_limits<Float>::digits;
  std::uint64_t kept_end = 1;
  for (int i = 0; i < significant; ++i) kept_end *= 10;
  std::mt19937_64 random(7);
  int ties = 0;
  for (int j = 0; j <= 25; ++j) {
    std::uint64_t five_to_j = 1;
    for (int i = 0; i < j; ++i) five_to_j *= 5;
    const std::uint64_t low = (kept_end + five_to_j - 1) / five_to_j;
    const std::uint64_t high = std::min((10 * kept_end + five_to_j - 1) / five_to_j, kMantissaEnd);
    for (int i = 0; low < high && i < 20; ++i) {
      std::uint64_t r = low + random() % (high - low);
      r = j == 0 ? r - r % 10 + 5 : r | 1;
      if (r < low || r >= high) continue;
      const Float tie = std::ldexp(static_cast<Float>(r), -j);
      ties += testing::ModelNumberText(tie, significant, letter).tie;
      for (const Float value :
           {tie, std::nextafter(tie, Float{0}), std::nextafter(tie, Float{1e30f}), -tie}) {
        EXPECT_EQ(NumberText(value), testing::ModelNumberText(value, significant, letter).text)
            << std::hexfloat << value;
      }
    }
  }
  EXPECT_GT(ties, 150);
}

TEST(NumberText, ExactTiesRoundUpAndTheirNeighboursFollowTheExactValue) {
  ExpectTiesAndNeighbours<float>(7, 'E');
  ExpectTiesAndNeighbours<double>(16, 'D');
}

TEST(NumberText, ValuesAHairFromTheHalfAtFarExponents) {
  // The three digits after the kept ones read "500"; digits further on, as
  // far as the exact value goes, decide.
  const Case<double> doubles[] = {
      {0x1.db0160f2c4b79p-1018, " 6.605762912926963D-307"},  // ...62500045
      {0x1.226e09e1240fep-797, " 1.361114697129885D-240"},   // ...54996
      {0x1.19480cdb33168p+897, " 1.160933200952769D+270"},   // ...94996
      {0x1.34a586117de3p+679, " 3.02404712962287D+204"},     // ...704997
      {0x0.eb07ef61ac9edp-1022, " 2.042817679993921D-308"},  // subnormal, ...205003
      {0x0.191a6ac9d7ce9p-1022, " 2.181892820338685D-309"},  // subnormal, ...854997
      {0x1.2a70314cfe55p+1023, " 1.047852338448803D+308"},   // ...034995
  };
  for (const auto& [value, text] : doubles) EXPECT_EQ(NumberText(value), text) << value;
  const Case<float> floats[] = {
      {0x1.a49b38p+127f, " 2.795409E+38"},  // 2.7954085002...
      {0x1.36863cp-104f, " 5.980481E-32"},  // 5.9804814995...
      {0x1.3e7c4ep+117f, " 2.067089E+35"},  // 2.0670894995...
      {0x1.c79bf4p-114f, " 8.569057E-35"},  // 8.5690565000...
  };
  for (const auto& [value, text] : floats) EXPECT_EQ(NumberText(value), text) << value;
}

TEST(NumberText, ZeroAndTheLimitsOfSingles) {
  using Limits = std::numeric_limits<float>;
  const Case<float> cases[] = {
      {-0.0f, " 0"},  // negative zero is not negative
      {Limits::max(), " 3.402823E+38"},
      {-Limits::max(), "-3.402823E+38"},
      {Limits::min(), " 1.175494E-38"},
      {std::nextafter(Limits::min(), 0.0f), " 1.175494E-38"},  // largest subnormal
      {Limits::denorm_min(), " 1.401298E-45"},
      {-Limits::denorm_min(), "-1.401298E-45"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(NumberText(value), text) << value;
}

TEST(NumberText, DoublesWithSixteenDigitsAndThreeDigitExponents) {
  using Limits = std::numeric_limits<double>;
  const Case<double> cases[] = {
      {0.5, " .5"},
      {-0.0, " 0"},
      {0.1, " .1"},
      {1.0 / 3, " .3333333333333333"},
      {2.0 / 3, " .6666666666666666"},             // the 17th digit, 2, is dropped
      {1.2345678901234567, " 1.234567890123457"},  // 17 digits in, 16 out
      {9007199254740992.0, " 9007199254740992"},   // 2^53, 16 digits
      {123456789012345678.0, " 1.234567890123457D+17"},
      {1e16, " 1D+16"},
      {1e15, " 1000000000000000"},
      {1.5e-17, " 1.5D-17"},
      {1e-300, " 1D-300"},
      {1e100, " 1D+100"},
      {-2.5e-99, "-2.5D-99"},
      {Limits::max(), " 1.797693134862316D+308"},
      {Limits::min(), " 2.225073858507201D-308"},
      {Limits::denorm_min(), " 4.940656458412465D-324"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(NumberText(value), text) << value;
}

TEST(NumberText, ValuesThatAreNoNumberGiveTheirWord) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  EXPECT_EQ(NumberText(kInf), " Inf");
  EXPECT_EQ(NumberText(-kInf), "-Inf");
  EXPECT_EQ(NumberText(std::nanf("")), " NaN");
  EXPECT_EQ(NumberText(-std::numeric_limits<double>::infinity()), "-Inf");
  EXPECT_EQ(NumberText(-std::nan("")), " NaN");
  EXPECT_EQ(ExpandExponent(kInf), "Inf");
  EXPECT_EQ(ExpandExponent(-kInf), "-Inf");
  EXPECT_EQ(FormatFixed(kInf, 6, 2), "   Inf");
  EXPECT_EQ(FormatFixedDouble(-std::numeric_limits<double>::infinity(), 6, 2), "  -Inf");
  EXPECT_EQ(FormatDecimals(std::nan(""), 2), " NaN");
  EXPECT_EQ(BinaryDigits(std::nanf("")), "00000000");
  EXPECT_EQ(BinaryDigits(-kInf), "00000000");
}

TEST(ExpandExponent, WritesTheNumberTextWithoutExponent) {
  const Case<float> cases[] = {
      {0.00000015f, "0.00000015"},
      {0.01234567f, "0.01234567"},
      {12345678.0f, "12345680"},
      {10000000000.0f, "10000000000"},
      {-0.000000025f, "-0.000000025"},
      {0.5f, ".5"},
      {-0.5f, "-.5"},
      {0.000015f, ".000015"},
      {5.0f, "5"},
      {1234.5f, "1234.5"},
      {0.0f, "0"},
      {15000000000.0f, "15000000000"},
      {-12345678.0f, "-12345680"},
      {10000000.0f, "10000000"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(ExpandExponent(value), text) << value;
  EXPECT_EQ(ExpandExponent(std::numeric_limits<float>::denorm_min()),
            "0." + std::string(44, '0') + "1401298");
}

struct FixedCase {
  double value;
  float width;
  float decimals;
  const char* text;
};

TEST(FormatFixed, RightAlignsTheCutDecimals) {
  const FixedCase cases[] = {
      {3.14159, 8, 2, "    3.14"},
      {-2.567, 7, 2, "  -2.56"},  // cut, not rounded
      {12, 6, 2, " 12.00"},
      {0.5, 5, 2, "  .50"},
      {123456, 6, 2, "456.00"},  // the high digits are lost
      {12, 5, 0, "  12."},
      {-0.0, 4, 1, " 0.0"},
      // Widths and decimals round halves to even: 4.5 is 4, 1.5 is 2.
      {1.25, 4.5, 1.5, "1.25"},
      {1.25, 3, -0.4, " 1."},
      // A width below the decimals only after the subtraction is rounded: 2 - 3 counts as 0.
      {1, 2.4f, 2.6f, "00"},
  };
  for (const auto& [value, width, decimals, text] : cases) {
    EXPECT_EQ(FormatFixed(static_cast<float>(value), width, decimals), text)
        << value << " " << width << " " << decimals;
    EXPECT_EQ(FormatFixedDouble(value, width, decimals), text)
        << value << " " << width << " " << decimals;
  }
}

TEST(FormatFixed, TheDoubleTwinStartsFromSixteenDigits) {
  EXPECT_EQ(FormatFixedDouble(1.0 / 3, 20, 16), "   .3333333333333333");
  EXPECT_EQ(FormatFixed(1.0f / 3, 20, 16), "   .3333333000000000");
  EXPECT_EQ(FormatFixedDouble(-1234567.891, 12, 3), "-1234567.891");
}

TEST(FormatFixed, ExponentValuesAreWrittenOutInFixedNotation) {
  EXPECT_EQ(FormatFixed(0.00000015f, 12, 8), "   .00000015");
  EXPECT_EQ(FormatFixed(0.00000015f, 6, 4), " .0000");
  EXPECT_EQ(FormatFixed(10000000000.0f, 16, 2), "  10000000000.00");
  EXPECT_EQ(FormatFixed(-12345678.0f, 12, 1), " -12345680.0");
  EXPECT_EQ(FormatFixedDouble(1e20, 25, 2), " 100000000000000000000.00");
  EXPECT_EQ(FormatFixedDouble(-1.5e-17, 22, 18), "  -.000000000000000015");
}

TEST(FormatDecimals, WritesTheDecimalsWithAZeroBeforeThePoint) {
  const FixedCase table[] = {
      {2.5, 0, 3, " 2.500"},
      {7, 0, 2, " 7.00"},
      {0.25, 0, 1, " 0.2"},
      {-0.25, 0, 1, "-0.2"},
      {-12.345, 0, 1, "-12.3"},
      {0.5, 0, 0, " 0."},
      {1.0 / 3, 0, 20, " 0.33333333333333330000"},
      // Exponent values, written out first.
      {1.5e-17, 0, 18, " 0.000000000000000015"},
      {1.5e-17, 0, 3, " 0.000"},
      {1e20, 0, 1, " 100000000000000000000.0"},
      {-2.5e-30, 0, 31, "-0.0000000000000000000000000000025"},
  };
  for (const auto& [value, unused, decimals, text] : table) {
    EXPECT_EQ(FormatDecimals(value, decimals), text) << value << " " << decimals;
  }
}

TEST(NumberFormats, CallerErrorsEndTheProgram) {
  const std::function<void()> calls[] = {
      [] { FormatFixed(1, 5, -1); },
      [] { FormatFixedDouble(1, 5, -0.6f); },  // rounds to -1
      [] { FormatFixed(1, 2, 3); },
      [] { FormatFixedDouble(1, 2.4f, 3.1f); },
      [] { FormatDecimals(1, -1); },
      // Sizes no string of the old system could hold, and no size at all.
      [] { FormatFixed(1.5f, std::numeric_limits<float>::infinity(), 2); },
      [] { FormatFixed(1.5f, 1e9f, 2); },
      [] { FormatFixedDouble(1.5, 32768, 2); },
      [] { FormatFixed(1.5f, std::nanf(""), 2); },
      [] { FormatFixed(1.5f, 8, std::nanf("")); },
      [] { FormatDecimals(1.5, 40000); },
      [] { FormatDecimals(1.5, std::nanf("")); },
  };
  for (const auto& call : calls) {
    EXPECT_EQ(fatal_error_of(call).code(), ErrorCode::kIllegalFunctionCall);
  }
  EXPECT_STREQ(platform::FatalError(ErrorCode::kIllegalFunctionCall, "").what(),
               "Illegal function call");
  // The edges themselves are sizes.
  EXPECT_EQ(FormatFixed(1.5f, 32767, 2).size(), 32767u);
  EXPECT_EQ(FormatFixed(1.5f, -0.4f, 0), "");
}

TEST(BinaryDigits, ShowsTheLowEightBitsOfTheWholeNumber) {
  const Case<float> cases[] = {
      {5, "00000101"},
      {255, "11111111"},
      {256, "00000000"},
      {2.5f, "00000010"},  // 2.5 rounds to 2
      {3.5f, "00000100"},
      {-1, "11111111"},
      {-2.5f, "11111110"},
      {-256, "00000000"},
      {0, "00000000"},
      {2147483904.0f, "00000000"},  // past 32 bits: its own low bits, not a clamped value's
      {-2147483648.0f, "00000000"},
      {1e30f, "00000000"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(BinaryDigits(value), text) << value;
}

TEST(NumberFromText, SkipsBlanksAndStopsWhereTheNumberEnds) {
  const Case<double> cases[] = {
      {0, ""},
      {0, "   "},
      {0, "abc"},
      {0, "-"},
      {0, "."},
      {0, "+-5"},
      {0, "x12"},
      {5, "+5"},
      {-12.5, " - 1 2.5x"},
      {1.2, "1.2.3"},
      {42, "  42  "},
      {12, "1 2"},
      {0.5, "0.50"},
      {0.5, ".5"},
      {5, "5."},
      {-0.25, "-.25"},
      {1, "1E+10"},  // no exponents
      {1, "1,5"},
      {1000000, "1000000"},
      {0.1, "0.1"},  // the nearest double, not a sum of tenths
      {123456789012345678.0, "123456789012345678"},
      {0.3, "00000.3000000000000000000000000000000000000001"},
  };
  for (const auto& [value, text] : cases) {
    EXPECT_EQ(NumberFromText(text), value) << text;
  }
  EXPECT_EQ(NumberFromText("1" + std::string(400, '0')), std::numeric_limits<double>::infinity());
  EXPECT_EQ(NumberFromText("-1" + std::string(400, '0')), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(NumberFromText("." + std::string(400, '0') + "1"), 0);
}

// The number text of the largest double rounds its 16th digit up, past the
// largest double; found by the number text fuzzer.
TEST(NumberFromText, ReadsTheNumberTextOfTheLargestDoubleBack) {
  constexpr double kLargest = std::numeric_limits<double>::max();
  // 309 whole digits.
  const std::string written = "1797693134862316" + std::string(293, '0');
  const std::pair<std::string, double> cases[] = {
      {written, kLargest},
      {"-" + written, -kLargest},
      {written + ".000", kLargest},
      {"00" + written, kLargest},
      {"1797693134862315" + std::string(293, '9'), kLargest},
      {"1797693134862316" + std::string(292, '0') + "1", std::numeric_limits<double>::infinity()},
      {written + ".5", std::numeric_limits<double>::infinity()},
      {"1797693134862317" + std::string(293, '0'), std::numeric_limits<double>::infinity()},
  };
  for (const auto& [text, value] : cases) {
    EXPECT_EQ(NumberFromText(text), value) << text.substr(0, 20);
  }
}

}  // namespace
}  // namespace kalvent::toolkit
