/*
 * Checks the string helpers for file names, word lists and padded text. ForceExtension edits its
 * argument in place, SplitWords writes into a caller's vector from index 1 and returns the number
 * of words, and the two trimming helpers return their result. Only the blank counts as a separator
 * or as padding; a tab is kept as text.
 */
#include "toolkit/text_utilities.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kalvent::toolkit {
namespace {

using namespace std::string_literals;

TEST(ForceExtension, AddsOrReplacesUnlessTheNameEndsInIt) {
  struct Case {
    std::string name, extension, expected;
  };
  // The test is on the last letters of the name, so X.YHTM stays although its extension is YHTM.
  // Otherwise everything from the first point on is replaced: A.B.TXT loses .B.TXT and becomes
  // A.HTM.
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
    // Six slots are more than the longest case fills, so the slots after the last word show
    // whether they were left alone.
    std::vector<std::string> words(6, "old");
    EXPECT_EQ(SplitWords(c.text, words), static_cast<std::int16_t>(c.words.size()));
    std::vector<std::string> expected = c.words;
    expected.insert(expected.begin(), "old");
    // For "one" this gives old, one and four times old.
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
  // With three words the empty vector grows to four entries, index 0 staying empty.
  std::vector<std::string> words;
  EXPECT_EQ(SplitWords("a b c", words), 3);
  EXPECT_EQ(words, (std::vector<std::string>{"", "a", "b", "c"}));
}

TEST(TrimBlanksAndTextBeforeNul, Cases) {
  EXPECT_EQ(TrimBlanks("  a b  "), "a b");
  EXPECT_EQ(TrimBlanks("    "), "");
  EXPECT_EQ(TrimBlanks("\ta\t"), "\ta\t");
  EXPECT_EQ(TrimBlanks("x"), "x");

  EXPECT_EQ(TextBeforeNul("NAME" + std::string(7, '\0')), "NAME");
  EXPECT_EQ(TextBeforeNul("\0ABC"s), "");
  EXPECT_EQ(TextBeforeNul("ABC"), "ABC");
  EXPECT_EQ(TextBeforeNul("A\0B\0"s), "A");
}

}  // namespace
}  // namespace kalvent::toolkit
