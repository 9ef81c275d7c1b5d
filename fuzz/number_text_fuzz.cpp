// The number text of arbitrary singles and doubles against an exact model,
// read back through NumberFromText; and the reader over arbitrary text
// against strtod on the characters it takes.
#include <bit>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

#include "fuzz_bytes.h"
#include "number_text_model.h"
#include <kalvent/toolkit/numbers.h>

namespace {

using namespace kalvent;

// "d.ddd" and an exponent written out in plain digits, so that the reader,
// which knows no exponent, can take it.
std::string WithoutExponent(const std::string& text, char letter) {
  const std::size_t at = text.find(letter);
  if (at == std::string::npos) return text;
  const int power = std::atoi(text.c_str() + at + 1);
  std::string digits;
  int point = -1;  // digits before the point
  for (std::size_t i = 1; i < at; ++i) {
    if (text[i] == '.') {
      point = static_cast<int>(digits.size());
    } else {
      digits.push_back(text[i]);
    }
  }
  if (point < 0) point = static_cast<int>(digits.size());
  point += power;
  std::string plain(1, text[0] == '-' ? '-' : ' ');
  if (point <= 0) return plain + "." + std::string(-point, '0') + digits;
  if (point >= static_cast<int>(digits.size()))
    return plain + digits + std::string(point - digits.size(), '0');
  return plain + digits.substr(0, point) + "." + digits.substr(point);
}

template <typename Float>
void CheckNumberText(Float value, int significant, char letter) {
  if (!std::isfinite(value)) return;
  const std::string text = toolkit::NumberText(value);
  const testing::ModelText model = testing::ModelNumberText(value, significant, letter);
  if (text != model.text) {
    std::fprintf(stderr, "%.17g: '%s', model '%s'\n", double{value}, text.c_str(),
                 model.text.c_str());
    fuzzing::finding("the number text differs from the exact model");
  }
  const auto read = static_cast<Float>(toolkit::NumberFromText(WithoutExponent(text, letter)));
  if (toolkit::NumberText(read) != text) {
    std::fprintf(stderr, "'%s' reads back as '%s'\n", text.c_str(),
                 toolkit::NumberText(read).c_str());
    fuzzing::finding("the number text does not read back to itself");
  }
}

// What the reader takes: blanks dropped wherever they stand, then a sign,
// digits and one point; strtod rounds that to the nearest double.
// Nothing where long double cannot tell the text from that bound.
std::optional<double> ModelReading(const std::string& text) {
  std::string kept;
  for (const char c : text)
    if (c != ' ') kept.push_back(c);
  std::size_t end = 0;
  if (end < kept.size() && (kept[end] == '-' || kept[end] == '+')) ++end;
  bool point = false;
  bool digit = false;
  for (; end < kept.size(); ++end) {
    const char c = kept[end];
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (!digit) return 0;
  const std::string number = kept.substr(0, end);
  const double value = std::strtod(number.c_str(), nullptr);
  // Up to the number text of the largest double, which lies past it, the
  // reader gives the largest double instead of infinity.
  const long double wide = std::fabs(std::strtold(number.c_str(), nullptr));
  constexpr long double kLargestText = 1.797693134862316e308L;
  if (std::isinf(value) && wide == kLargestText) return std::nullopt;
  if (std::isinf(value) && wide < kLargestText)
    return std::copysign(std::numeric_limits<double>::max(), value);
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::setlocale(LC_NUMERIC, "C");
  if (size >= 4) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, data, 4);
    CheckNumberText(std::bit_cast<float>(bits), 7, 'E');
  }
  if (size >= 8) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, data, 8);
    CheckNumberText(std::bit_cast<double>(bits), 16, 'D');
  }
  // The same bytes as the text a field or a table holds.
  const std::string text(reinterpret_cast<const char*>(data), size);
  const double read = toolkit::NumberFromText(text);
  const double model = ModelReading(text).value_or(read);
  if (std::bit_cast<std::uint64_t>(read) != std::bit_cast<std::uint64_t>(model) &&
      !(read == 0 && model == 0)) {
    std::fprintf(stderr, "'%s' reads %.17g, model %.17g\n", text.c_str(), read, model);
    fuzzing::finding("the reader differs from strtod");
  }
  return 0;
}
