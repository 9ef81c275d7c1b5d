#include "toolkit/numbers/halfway.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace kalvent::toolkit {

namespace {

// m x 2^e >= (2 kept + 1) x 10^power / 2 in whole numbers:
//   m x 5^-power x 2^(e - power + 1) >= 2 kept + 1          (power < 0)
//   m x 2^(e - power + 1) >= (2 kept + 1) x 5^power          (power >= 0)
// with the power of two moved to the right when it is negative.

constexpr int kNarrowFives = 27;  // 5^27 is the largest power of five below 2^63

constexpr auto kFives = [] {
  std::array<std::uint64_t, kNarrowFives + 1> fives{};
  fives[0] = 1;
  for (std::size_t i = 1; i < fives.size(); ++i) fives[i] = fives[i - 1] * 5;
  return fives;
}();

std::uint64_t FiveTo(int power) { return kFives[static_cast<std::size_t>(power)]; }

__extension__ typedef unsigned __int128 Narrow;

// Each side is below 2^61 x 2^63, so one that a shift would take to 2^127 is
// the larger.
bool NarrowAtOrPast(Narrow left, Narrow right, int shift) {
  if (shift >= 0) {
    if (shift >= 128 || (left >> (127 - shift)) != 0) return true;
    return (left << shift) >= right;
  }
  if (-shift >= 128 || (right >> (127 + shift)) != 0) return false;
  return left >= (right << -shift);
}

// Unsigned whole numbers up to 1536 bits, enough for either side of any
// double: the subnormals need about 800.
class Wide {
 public:
  explicit Wide(std::uint64_t value)
      : words_{static_cast<std::uint32_t>(value), static_cast<std::uint32_t>(value >> 32)},
        size_(2) {
    Trim();
  }

  void MultiplyBy(std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (int i = 0; i < size_; ++i) {
      const std::uint64_t product = std::uint64_t{words_[At(i)]} * factor + carry;
      words_[At(i)] = static_cast<std::uint32_t>(product);
      carry = product >> 32;
    }
    if (carry != 0) words_[At(size_++)] = static_cast<std::uint32_t>(carry);
  }

  void MultiplyByFiveTo(int power) {
    constexpr int kStep = 13;  // 5^13 is the largest power of five below 2^32
    for (; power >= kStep; power -= kStep) MultiplyBy(static_cast<std::uint32_t>(FiveTo(kStep)));
    if (power > 0) MultiplyBy(static_cast<std::uint32_t>(FiveTo(power)));
  }

  void ShiftLeft(int bits) {
    const int words = bits / 32;
    const int rest = bits % 32;
    words_[At(size_)] = 0;
    for (int i = size_; i >= 0; --i) {
      const std::uint32_t high = words_[At(i)] << rest;
      const std::uint32_t low = rest != 0 && i > 0 ? words_[At(i - 1)] >> (32 - rest) : 0;
      words_[At(i + words)] = high | low;
    }
    std::fill_n(words_.begin(), words, 0);
    size_ += words + 1;
    Trim();
  }

  friend bool operator>=(const Wide& left, const Wide& right) {
    if (left.size_ != right.size_) return left.size_ > right.size_;
    for (int i = left.size_ - 1; i >= 0; --i) {
      if (left.words_[At(i)] != right.words_[At(i)])
        return left.words_[At(i)] > right.words_[At(i)];
    }
    return true;
  }

 private:
  static std::size_t At(int i) { return static_cast<std::size_t>(i); }
  void Trim() {
    while (size_ > 0 && words_[At(size_ - 1)] == 0) --size_;
  }

  std::array<std::uint32_t, 48> words_{};
  int size_ = 0;
};

}  // namespace

bool AtOrPastHalf(BinaryValue value, std::uint64_t kept, int power) {
  const std::uint64_t odd_half = 2 * kept + 1;  // the halfway point in halves of 10^power
  const int shift = value.exponent - power + 1;
  const int left_fives = std::max(-power, 0);
  const int right_fives = std::max(power, 0);
  if (std::abs(power) <= kNarrowFives) {
    return NarrowAtOrPast(Narrow{value.mantissa} * FiveTo(left_fives),
                          Narrow{odd_half} * FiveTo(right_fives), shift);
  }
  Wide left(value.mantissa);
  Wide right(odd_half);
  left.MultiplyByFiveTo(left_fives);
  right.MultiplyByFiveTo(right_fives);
  if (shift >= 0) {
    left.ShiftLeft(shift);
  } else {
    right.ShiftLeft(-shift);
  }
  return left >= right;
}

}  // namespace kalvent::toolkit
