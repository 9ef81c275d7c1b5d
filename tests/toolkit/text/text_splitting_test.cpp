/*
 * Checks the exact results of ReplaceFirst, CutAtBlank, SplitNumbers and SplitCommandLine, mostly
 * through tables of cases run in a loop. Both splitters store their pieces from index 1 on, so the
 * expected lists get an extra entry at the front before the comparison. SplitNumbers overwrites
 * entries, while SplitCommandLine adds to them. The command-line tests go through a headless
 * machine, which must be installed before a command line can be set.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <kalvent/platform/headless.h>
#include <kalvent/platform/machine.h>
#include <kalvent/platform/system_info.h>
#include <kalvent/toolkit/text.h>

namespace kalvent::toolkit {
namespace {

using namespace std::string_literals;

TEST(ReplaceFirst, OnlyTheFirstOccurrenceChanges) {
  struct Case {
    std::string text, find, replacement, expected;
  };
  // An empty find text matches nothing, and of overlapping matches the leftmost is taken, so "aaa"
  // becomes "ba". The s suffix keeps the NUL inside the literal, which would otherwise end there.
  const std::vector<Case> cases = {
      {"abcb", "b", "xy", "axycb"}, {"abc", "a", "z", "zbc"}, {"abc", "c", "z", "abz"},
      {"abc", "d", "z", "abc"},     {"abc", "", "z", "abc"},  {"", "", "z", ""},
      {"aaa", "aa", "b", "ba"},     {"abc", "abc", "", ""},   {"abc", "abcd", "z", "abc"},
      {"a\0b"s, "\0"s, "-", "a-b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("'" + c.find + "' in '" + c.text + "' by '" + c.replacement + "'");
    EXPECT_EQ(ReplaceFirst(c.text, c.find, c.replacement), c.expected);
  }
}

TEST(CutAtBlank, KeepsWhatComesBeforeABlankOrNulAtTheSameLength) {
  struct Case {
    std::string text, expected;
  };
  // A blank and a NUL both end the kept part, and everything from there on turns into blanks: five
  // characters "AB\0CD" give "AB" and three blanks.
  const std::vector<Case> cases = {
      {"AB CD", "AB   "}, {"ABCD", "ABCD"},     {"", ""},
      {" AB", "   "},     {"AB\0CD"s, "AB   "}, {"A\0 B"s, "A   "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("'" + c.text + "'");
    EXPECT_EQ(CutAtBlank(c.text), c.expected);
  }
}

TEST(SplitNumbers, EachPieceBetweenSingleBlanksIsANumber) {
  struct Case {
    std::string text;
    std::vector<float> numbers;
  };
  const std::vector<Case> cases = {
      {"1 2 3", {1, 2, 3}},
      {"1  2", {1, 0, 2}},   // two blanks hold an empty piece
      {" 1", {0, 1}},        // so does a leading one
      {"1 2 ", {1, 2}},      // one trailing blank adds nothing
      {"1 2  ", {1, 2, 0}},  // two add a 0
      {"12abc 7", {12, 7}},  // reading stops where the number does
      {"-1.5 +2 .25", {-1.5f, 2, 0.25f}},
      {"x 3.1.4", {0, 3.1f}},  // no number reads 0; the second point ends it
      {"1e3", {1}},            // no exponents
      {"0.1", {0.1f}},         // stored single-precision
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("'" + c.text + "'");
    // No split can give -1, so a count that was never written shows up.
    float count = -1;
    // The 99 at index 0 must survive, and the array must grow when two entries are too few: "1 2
    // 3" is expected to leave {99, 1, 2, 3}.
    std::vector<float> numbers(2, 99);
    EXPECT_EQ(SplitNumbers(c.text, count, numbers), 1);
    EXPECT_EQ(count, static_cast<float>(c.numbers.size()));
    std::vector<float> expected = c.numbers;
    expected.insert(expected.begin(), 99);
    if (expected.size() < 2) expected.resize(2, 99);
    EXPECT_EQ(numbers, expected);
  }
}

TEST(SplitNumbers, AnEmptyTextChangesNothing) {
  // The 0 returned is the sign that count and numbers still hold their earlier values.
  float count = 5;
  std::vector<float> numbers = {0, 8};
  EXPECT_EQ(SplitNumbers("", count, numbers), 0);
  EXPECT_EQ(count, 5);
  EXPECT_EQ(numbers, (std::vector<float>{0, 8}));
}

class SplitCommandLineTest : public ::testing::Test {
 protected:
  // Google Test builds a new fixture for each test, so the install and the reset surround every
  // test and no command line carries over.
  SplitCommandLineTest() { platform::install_headless(); }
  ~SplitCommandLineTest() override { platform::machine().reset(); }
  void command_line(std::string_view raw) {
    // The raw text is prepared before it is stored, so these cases check the preparation and the
    // split together.
    platform::machine().set_command_line(platform::prepare_command_line(raw));
  }
};

TEST_F(SplitCommandLineTest, PiecesAreAddedToTheWordsInCapitals) {
  struct Case {
    std::string raw;
    std::vector<std::string> words;
  };
  const std::vector<Case> cases = {
      {"in.htm out", {"IN.HTM", "OUT"}},
      {"   lead", {"LEAD"}},      // leading blanks go before the split
      {"a  b", {"A", "", "B"}},   // two blanks hold an empty piece
      {"a b ", {"A", "B"}},       //
      {"a b  ", {"A", "B", ""}},  //
      {"a\rb c", {"A"}},          // the line ends at its CR
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("'" + c.raw + "'");
    command_line(c.raw);
    float count = -1;
    // Starting from no entries, the split must also make index 0, as an empty string.
    std::vector<std::string> words;
    EXPECT_EQ(SplitCommandLine(count, words), 1);
    EXPECT_EQ(count, static_cast<float>(c.words.size()));
    std::vector<std::string> expected = c.words;
    expected.insert(expected.begin(), "");
    EXPECT_EQ(words, expected);
  }
}

TEST_F(SplitCommandLineTest, WordsAreNotEmptiedFirstSoASecondCallDoublesThem) {
  command_line("one two");
  float count = 0;
  // Each piece is appended to its entry: "x-" becomes "x-ONE", then "x-ONEONE". The count is set
  // anew and stays 2, and index 0 and the entry past the last piece are left alone.
  std::vector<std::string> words = {"zero", "x-", "y-", "kept"};
  EXPECT_EQ(SplitCommandLine(count, words), 1);
  EXPECT_EQ(SplitCommandLine(count, words), 1);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(words, (std::vector<std::string>{"zero", "x-ONEONE", "y-TWOTWO", "kept"}));
}

TEST_F(SplitCommandLineTest, AnEmptyCommandLineChangesNothing) {
  // Blanks alone, or a CR at the start, leave nothing to split and so behave like the empty text.
  for (const char* raw : {"", "   ", "\r"}) {
    command_line(raw);
    float count = 7;
    std::vector<std::string> words = {"", "w"};
    EXPECT_EQ(SplitCommandLine(count, words), 0);
    EXPECT_EQ(count, 7);
    EXPECT_EQ(words, (std::vector<std::string>{"", "w"}));
  }
}

}  // namespace
}  // namespace kalvent::toolkit
