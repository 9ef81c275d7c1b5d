/*
 * Checks ForceExtension, SplitWords, TrimBlanks and TextBeforeNul, mostly with tables of short
 * cases. SplitWords gets the most care: it fills the caller's array from index 1, grows it when
 * needed, and returns a 16-bit count. The tests therefore look at the entries it must leave alone
 * as well as at the words, and at what is stored when the count overflows.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "fatal_error_of.h"
#include <kalvent/platform/fatal_error.h>
#include <kalvent/toolkit/text.h>

namespace kalvent::toolkit {
namespace {

using namespace std::string_literals;
using testing::fatal_error_of;

TEST(ForceExtension, AddsOrReplacesUnlessTheNameEndsInIt) {
  struct Case {
    std::string name, extension, expected;
  };
  // Two questions decide the result: does the name have a point, and does it end in the extension?
  // "X.YHTM" has both and stays, "XHTM" lacks the point and gets ".HTM" added, and "A.B.TXT" is
  // cut back to "A" first. An empty name or an empty extension changes nothing.
  const std::vector<Case> cases = {
      {"REPORT", "HTM", "REPORT.HTM"},
      {"report.htm", "HTM", "report.htm"},  // letters taken alike
      {"REPORT.TXT", "HTM", "REPORT.HTM"},
      {"A.B.TXT", "HTM", "A.HTM"},   // from the first point on
      {"XHTM", "HTM", "XHTM.HTM"},   // no point: always added
      {"X.YHTM", "HTM", "X.YHTM"},   // the end counts, not what follows the point
      {"", "HTM", ""},               //
      {"A.", "HTM", "A.HTM"},        //
      {".HT", "HTM", ".HTM"},        // shorter than the extension
      {"N.\x84", "\x8E", "N.\x8E"},  // only a-z change case
      {"NAME.TXT", "", "NAME.TXT"},  //
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("'" + c.name + "' with '" + c.extension + "'");
    // ForceExtension changes its argument in place, so it works on a copy of the constant case.
    std::string name = c.name;
    ForceExtension(name, c.extension);
    EXPECT_EQ(name, c.expected);
  }
}

TEST(SplitWords, BlankRunsSeparateWordsOnce) {
  struct Case {
    std::string text;
    std::vector<std::string> words;
  };
  const std::vector<Case> cases = {
      {"  alpha   beta gamma ", {"alpha", "beta", "gamma"}},
      {"one", {"one"}},
      {"a\tb  c", {"a\tb", "c"}},  // a tab is text
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("'" + c.text + "'");
    // Six entries are more than any case fills, so the leftovers can be checked: three words must
    // give "old", the words, then "old" twice.
    std::vector<std::string> words(6, "old");
    EXPECT_EQ(SplitWords(c.text, words), static_cast<std::int16_t>(c.words.size()));
    std::vector<std::string> expected = c.words;
    expected.insert(expected.begin(), "old");
    expected.resize(6, "old");
    EXPECT_EQ(words, expected);
  }
}

TEST(SplitWords, NoWordsChangeNothingAndAShortArrayGrows) {
  for (const char* text : {"", "    "}) {
    std::vector<std::string> words = {"x", "y"};
    EXPECT_EQ(SplitWords(text, words), 0);
    EXPECT_EQ(words, (std::vector<std::string>{"x", "y"}));
  }
  // From an empty array the result has one entry more than there are words, with index 0 left
  // empty.
  std::vector<std::string> words;
  EXPECT_EQ(SplitWords("a b c", words), 3);
  EXPECT_EQ(words, (std::vector<std::string>{"", "a", "b", "c"}));
}

// Words "1" to "n", each separator between two of them.
std::string numbered_words(int n, const std::string& separator) {
  std::string text;
  for (int i = 1; i <= n; ++i) {
    if (i > 1) text += separator;
    text += std::to_string(i);
  }
  return text;
}

TEST(SplitWords, ThirtyTwoThousandSevenHundredSixtySevenWordsFitOneMoreIsAnOverflow) {
  struct Case {
    int words;
    std::string separator;
    std::size_t array_size;  // entries the caller's array has
    bool overflow;
  };
  const Case cases[] = {
      {32766, " ", 0, false},      //
      {32767, " ", 0, false},      // the most a 16-bit count holds
      {32767, "   ", 0, false},    // a run of blanks still counts once
      {32768, " ", 0, true},       //
      {40000, " ", 0, true},       // wrapped to -25536 before
      {40000, "  ", 40002, true},  // entries past 32767 stay as they were
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.words) + " words, array of " + std::to_string(c.array_size));
    // The blanks around the text must not count as words, or 32767 words would already overflow.
    const std::string text = "  " + numbered_words(c.words, c.separator) + " ";
    std::vector<std::string> words(c.array_size, "old");
    if (c.overflow) {
      // The array is declared outside the lambda, so what was stored before the error can still be
      // examined below.
      const platform::FatalError error = fatal_error_of([&] { SplitWords(text, words); });
      EXPECT_EQ(error.code(), platform::ErrorCode::kOverflow);
      EXPECT_STREQ(error.what(), "Overflow");
    } else {
      EXPECT_EQ(SplitWords(text, words), static_cast<std::int16_t>(c.words));
    }
    // An overflow does not undo the work: the first 32767 words stay in the array.
    const int stored = c.overflow ? 32767 : c.words;
    // The array grows to the last stored index plus one but never shrinks. With 40000 words an
    // empty array ends at 32768 entries, while one of 40002 keeps its size.
    const std::size_t size = std::max<std::size_t>(c.array_size, stored + 1);
    EXPECT_EQ(words.size(), size);
    // EXPECT_EQ does not stop the test, and the loops below would read past the end of an array
    // that is too short.
    if (words.size() < size) continue;
    // Mismatches are summed into one number, since a check for each entry could print thousands of
    // failures.
    int wrong = 0;
    // Word i is the number i itself, so a lost or shifted word shows at its index.
    for (int i = 1; i <= stored; ++i) wrong += words[i] != std::to_string(i);
    for (std::size_t i = stored + 1; i < words.size(); ++i) wrong += words[i] != "old";
    EXPECT_EQ(wrong, 0);
  }
}

TEST(TrimBlanksAndTextBeforeNul, Cases) {
  EXPECT_EQ(TrimBlanks("  a b  "), "a b");
  EXPECT_EQ(TrimBlanks("    "), "");
  // Only blanks are trimmed; tabs at the ends stay.
  EXPECT_EQ(TrimBlanks("\ta\t"), "\ta\t");
  EXPECT_EQ(TrimBlanks("x"), "x");

  // The first NUL ends the text whatever follows it, and a text without one comes back whole.
  EXPECT_EQ(TextBeforeNul("NAME" + std::string(7, '\0')), "NAME");
  EXPECT_EQ(TextBeforeNul("\0ABC"s), "");
  EXPECT_EQ(TextBeforeNul("ABC"), "ABC");
  EXPECT_EQ(TextBeforeNul("A\0B\0"s), "A");
}

}  // namespace
}  // namespace kalvent::toolkit
