/*
 * Builds number texts by checking for non-finite values first, since the rounding step accepts
 * only finite ones.
 */
#include "toolkit/numbers/notation.h"
#include "toolkit/numbers/rounded_digits.h"
#include <kalvent/toolkit/numbers.h>

namespace kalvent::toolkit {

std::string NumberText(float value) {
  if (const auto word = NonFiniteText(value)) return std::string(*word);
  return NumberNotation(RoundHalfUp(value), kFloatDigits, 'E');
}

std::string NumberText(double value) {
  if (const auto word = NonFiniteText(value)) return std::string(*word);
  return NumberNotation(RoundHalfUp(value), kDoubleDigits, 'D');
}

std::string ExpandExponent(float value) {
  // The comparison is the start index: 1 drops the blank of " NaN", 0 keeps "-Inf" whole.
  if (const auto word = NonFiniteText(value))
    return std::string(word->substr(word->front() == ' '));
  const RoundedDigits digits = RoundHalfUp(value);
  std::string text = NumberNotation(digits, kFloatDigits, 'E');
  if (text.find('E') != std::string::npos) {
    // Written out, a value below 1 gains a zero before its point.
    text = FixedNotation(digits);
    // Index 0 holds the sign or blank, so " .00000015" becomes " 0.00000015"; .5, never in
    // exponent form, stays ".5".
    if (text[1] == '.') text.insert(1, 1, '0');
  }
  if (text.front() == ' ') text.erase(0, 1);
  return text;
}

}  // namespace kalvent::toolkit
