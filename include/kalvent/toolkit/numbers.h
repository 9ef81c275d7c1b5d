// Number text: numbers written as the old system wrote them, in fixed or
// exponent notation, to a width, in binary; and numbers read from text.
#pragma once

#include <string>
#include <string_view>

#include <kalvent/platform/api.h>

namespace kalvent::toolkit {

// Numbers as text: the number text that fields show and tables store, the
// routines that give it a fixed shape, and the one reader of numbers in text.

// The number text: "-" or a blank, then the value's exact binary expansion
// rounded to 7 (float) or 16 (double) significant digits, a dropped part
// starting with 5 or more rounding up. Fixed notation while the last digit's
// power of ten e and the digit count n keep |e| <= M and e + n <= M ('.5',
// ' 1000000'), otherwise exponent notation with "E" (float) or "D" (double)
// and at least two exponent digits (' 1.5E-07', ' 1D-300'). Negative zero is
// not negative: ' 0'. Values that are no number give ' NaN', ' Inf', '-Inf'.
KALVENT_API std::string NumberText(float value);
KALVENT_API std::string NumberText(double value);

// The number text without its leading blank and without exponent notation:
// ' 1.5E-07' gives '0.00000015', ' 1E+10' gives '10000000000'.
KALVENT_API std::string ExpandExponent(float value);

// Exactly width characters: the number text cut (not rounded) to decimals
// digits after the point, right-aligned; high digits that do not fit are lost.
// A value in exponent notation is first written out in fixed notation.
// Widths and decimals round halves to even, width less decimals after the
// subtraction; a width or decimals outside 0 to 32767 or NaN, or a width below
// the decimals, end the program with "Illegal function call". Infinities and
// NaN values show as their word.
KALVENT_API std::string FormatFixed(float value, float width, float decimals);
KALVENT_API std::string FormatFixedDouble(double value, float width, float decimals);

// The number text with exactly decimals digits after the point (cut, padded
// with zeros), a "0" before the point of a value below 1, no fixed width.
// Exponent values are written out as for FormatFixed; decimals outside 0 to
// 32767 or NaN end the program with "Illegal function call".
KALVENT_API std::string FormatDecimals(double value, float decimals);

// Bits 7 down to 0 of the value taken as a whole number (halves to even),
// negative values in two's complement; NaN and infinities give '00000000'.
KALVENT_API std::string BinaryDigits(float value);

// Reads a number from text as the old system did: blanks skipped wherever they
// stand, an optional sign and digits, the first "." starts the fraction,
// reading stops at the first character that cannot continue the number; no
// number reads as 0.
KALVENT_API double NumberFromText(std::string_view text);

}  // namespace kalvent::toolkit
