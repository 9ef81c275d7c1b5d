// The number formatting routines over arbitrary values, widths and decimal
// counts, against the routines' rules applied to the exact model of the
// number text (tests/number_text_model.h): digits past the decimals cut,
// exponent values written out in fixed notation first, and a width or a
// decimal count outside 0 to 32767, or NaN, "Illegal function call".
#include <bit>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "fuzz_bytes.h"
#include "halves_to_even.h"
#include "number_text_model.h"
#include <kalvent/platform/fatal_error.h>
#include <kalvent/toolkit/numbers.h>

namespace {

using namespace kalvent;
using fuzzing::finding;
using fuzzing::FuzzBytes;

// What a call gives: its text, or the fatal error it ends with.
struct Outcome {
  std::optional<std::string> text;
  std::optional<platform::ErrorCode> error;
};

template <typename Call>
Outcome OutcomeOf(Call&& call) {
  try {
    return {call(), std::nullopt};
  } catch (const platform::FatalError& error) {
    return {std::nullopt, error.code()};
  }
}

constexpr std::size_t kMostSize = 32767;

using fuzzing::HalvesToEven;

// A width or a decimal count as a count; nothing when it must be refused.
std::optional<std::size_t> ModelSize(float size) {
  if (std::isnan(size)) return std::nullopt;
  const double whole = HalvesToEven(size);
  if (whole < 0 || whole > static_cast<double>(kMostSize)) return std::nullopt;
  return static_cast<std::size_t>(whole);
}

std::optional<std::string_view> WordOf(double value) {
  if (std::isnan(value)) return " NaN";
  if (std::isinf(value)) return value < 0 ? "-Inf" : " Inf";
  return std::nullopt;
}

template <typename Float>
std::string ModelNumberText(Float value) {
  constexpr bool kSingle = sizeof(Float) == sizeof(float);
  return testing::ModelNumberText(value, kSingle ? 7 : 16, kSingle ? 'E' : 'D').text;
}

// The number text written out in fixed notation, as the number text writes
// its fixed values: ' .00000015', ' 10000000000'.
std::string WrittenOut(const std::string& text) {
  const std::size_t letter = text.find_first_of("ED");
  if (letter == std::string::npos) return text;
  std::string digits;
  for (std::size_t i = 1; i < letter; ++i)
    if (text[i] != '.') digits.push_back(text[i]);
  const int power = std::atoi(text.c_str() + letter + 1);  // of the first digit
  const int whole_digits = power + 1;
  const int n = static_cast<int>(digits.size());
  std::string result(1, text[0]);
  if (whole_digits <= 0) return result + "." + std::string(-whole_digits, '0') + digits;
  if (whole_digits >= n) return result + digits + std::string(whole_digits - n, '0');
  return result + digits.substr(0, whole_digits) + "." + digits.substr(whole_digits);
}

// The first `count` characters after the point, followed by zeros.
std::string CutDecimals(const std::string& after_point, std::size_t count) {
  std::string result = (after_point + std::string(count, '0')).substr(0, count);
  return result;
}

// FormatFixed's steps on the written-out number text.
template <typename Float>
std::optional<std::string> ModelFormatFixed(Float value, float width, float decimals) {
  const auto w = ModelSize(width);
  const auto d = ModelSize(decimals);
  if (!w || !d) return std::nullopt;
  const double blanks = HalvesToEven(width - decimals);  // a single's difference, then rounded
  if (blanks < 0) return std::nullopt;
  if (const auto word = WordOf(value)) {
    const std::string padded = std::string(*w, ' ') + std::string(*word);
    return padded.substr(padded.size() - *w);
  }
  const std::string t = WrittenOut(ModelNumberText(value));
  const std::size_t p = t.find('.');
  std::string whole, fraction;
  if (p != std::string::npos) {
    whole = t.substr(0, p);
    fraction = CutDecimals(t.substr(p + 1), *d);
  } else {
    whole = t;
    fraction = std::string(*d, '0');
  }
  const std::string all =
      std::string(static_cast<std::size_t>(blanks), ' ') + whole + "." + fraction;
  return all.size() > *w ? all.substr(all.size() - *w) : all;
}

std::optional<std::string> ModelFormatDecimals(double value, float decimals) {
  const auto d = ModelSize(decimals);
  if (!d) return std::nullopt;
  if (const auto word = WordOf(value)) return std::string(*word);
  const std::string t = WrittenOut(ModelNumberText(value));
  const std::size_t p = t.find('.');
  if (p == std::string::npos) return t + "." + std::string(*d, '0');
  const std::string digits = CutDecimals(t.substr(p + 1), *d);
  if (p == 1) return t.substr(0, 1) + "0." + digits;  // nothing but the sign before the point
  return t.substr(0, p) + "." + digits;
}

// ExpandExponent's steps on the number text.
std::string ModelExpandExponent(float value) {
  std::string t;
  if (const auto word = WordOf(value)) {
    t = std::string(*word);
  } else {
    t = ModelNumberText(value);
  }
  t.erase(0, t.find_first_not_of(' '));
  const std::size_t length = t.size();
  if (length < 4 || t[length - 4] != 'E') return t;
  const bool negative_exponent = t[length - 3] == '-';
  const int exponent = std::atoi(t.c_str() + length - 2);
  const std::string mantissa = t.substr(0, length - 4);
  const std::string sign = mantissa[0] == '-' ? "-" : "";
  const std::string digits = mantissa.substr(sign.size());
  const std::string first = digits.substr(0, 1);
  const std::string fraction = digits.size() > 2 ? digits.substr(2) : "";
  if (negative_exponent) return sign + "0." + std::string(exponent - 1, '0') + first + fraction;
  return sign + first + fraction +
         std::string(static_cast<std::size_t>(exponent) - fraction.size(), '0');
}

// Bits 7 down to 0 of the whole number, two's complement when negative.
std::string ModelBinaryDigits(float value) {
  if (!std::isfinite(value)) return "00000000";
  const double whole = HalvesToEven(value);
  // A float this large is a multiple of 256.
  const std::uint64_t bits =
      std::fabs(whole) < 0x1p62 ? static_cast<std::uint64_t>(static_cast<std::int64_t>(whole)) : 0;
  std::string result;
  for (int i = 7; i >= 0; --i) result.push_back((bits >> i & 1) != 0 ? '1' : '0');
  return result;
}

template <typename Float>
Float ValueFrom(FuzzBytes& bytes) {
  using Bits = std::conditional_t<sizeof(Float) == 4, std::uint32_t, std::uint64_t>;
  if (bytes.byte() % 3 == 0) {
    Bits bits = 0;
    for (std::size_t i = 0; i < sizeof(Bits); ++i) bits = bits << 8 | bytes.byte();
    return std::bit_cast<Float>(bits);
  }
  // A whole number over a power of ten, as numbers in fields are.
  const std::int64_t whole =
      std::int64_t{bytes.in_range(-32768, 32767)} * (bytes.byte() % 2 == 0 ? 1 : 65537);
  return static_cast<Float>(static_cast<double>(whole) / std::pow(10.0, bytes.in_range(-12, 20)));
}

// Mostly small sizes, with halves; sometimes the edges, and any float.
float SizeFrom(FuzzBytes& bytes) {
  switch (bytes.byte() % 8) {
    case 0: {
      std::uint32_t bits = 0;
      for (int i = 0; i < 4; ++i) bits = bits << 8 | bytes.byte();
      return std::bit_cast<float>(bits);
    }
    case 1:
      return static_cast<float>(bytes.in_range(32760, 32775)) - 0.5f * (bytes.byte() % 2);
    case 2:
      return static_cast<float>(bytes.in_range(-3, 40)) + 0.5f;
    default:
      return static_cast<float>(bytes.in_range(-2, 40));
  }
}

void Compare(const char* routine, const Outcome& outcome, const std::optional<std::string>& model,
             const std::string& arguments) {
  if (!model) {
    if (outcome.error != platform::ErrorCode::kIllegalFunctionCall) {
      std::fprintf(stderr, "%s(%s) gave %zu characters\n", routine, arguments.c_str(),
                   outcome.text ? outcome.text->size() : 0);
      finding("a size that must be refused was taken");
    }
    return;
  }
  if (outcome.error) {
    std::fprintf(stderr, "%s(%s) failed\n", routine, arguments.c_str());
    finding("a call with sizes it must take failed");
  }
  if (*outcome.text != *model) {
    std::fprintf(stderr, "%s(%s): '%s', model '%s'\n", routine, arguments.c_str(),
                 outcome.text->c_str(), model->c_str());
    finding("the text differs from the routine's rules on the number text");
  }
}

std::string Arguments(double value, double width, double decimals) {
  char text[128];
  std::snprintf(text, sizeof text, "%.17g, %.9g, %.9g", value, width, decimals);
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::setlocale(LC_NUMERIC, "C");
  FuzzBytes bytes(data, size);
  switch (bytes.byte() % 5) {
    case 0: {
      const auto value = ValueFrom<float>(bytes);
      const float width = SizeFrom(bytes);
      const float decimals = SizeFrom(bytes);
      Compare("FormatFixed",
              OutcomeOf([&] { return toolkit::FormatFixed(value, width, decimals); }),
              ModelFormatFixed(value, width, decimals), Arguments(value, width, decimals));
      break;
    }
    case 1: {
      const auto value = ValueFrom<double>(bytes);
      const float width = SizeFrom(bytes);
      const float decimals = SizeFrom(bytes);
      Compare("FormatFixedDouble",
              OutcomeOf([&] { return toolkit::FormatFixedDouble(value, width, decimals); }),
              ModelFormatFixed(value, width, decimals), Arguments(value, width, decimals));
      break;
    }
    case 2: {
      const auto value = ValueFrom<double>(bytes);
      const float decimals = SizeFrom(bytes);
      Compare("FormatDecimals", OutcomeOf([&] { return toolkit::FormatDecimals(value, decimals); }),
              ModelFormatDecimals(value, decimals), Arguments(value, 0, decimals));
      break;
    }
    case 3: {
      const auto value = ValueFrom<float>(bytes);
      Compare("ExpandExponent", OutcomeOf([&] { return toolkit::ExpandExponent(value); }),
              ModelExpandExponent(value), Arguments(value, 0, 0));
      break;
    }
    default: {
      // Halves and values near the powers of two as well as any float.
      float value = ValueFrom<float>(bytes);
      if (bytes.byte() % 2 == 0) value = std::nearbyint(value * 2) / 2 + 0.5f;
      Compare("BinaryDigits", OutcomeOf([&] { return toolkit::BinaryDigits(value); }),
              ModelBinaryDigits(value), Arguments(value, 0, 0));
      break;
    }
  }
  return 0;
}
