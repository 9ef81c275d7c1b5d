/*
 * Exercises three text routines through tables of inputs and expected results. ReplaceFirst and
 * CutAtBlank are plain calls, while SplitCommandLine takes no text: it reads the command line held
 * by the platform machine, so the fixture installs a headless machine and a test must store a line
 * before calling it. Pieces go into the caller's vector from index 1 on, and the return value
 * tells whether there were any.
 */
#include "toolkit/text_splitting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/headless.h"
#include "platform/machine.h"
#include "platform/system_info.h"

namespace kalvent::toolkit {
namespace {

using namespace std::string_literals;

TEST(ReplaceFirst, OnlyTheFirstOccurrenceChanges) {
  struct Case {
    std::string text, find, replacement, expected;
  };
  // An empty search text changes nothing. In "aaa" only the pair at the start is replaced, giving
  // "ba". The s suffix keeps a NUL inside the string, where a plain literal would end at it.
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
  // Blanks replace the rest: "AB CD" keeps AB and its length of 5.
  const std::vector<Case> cases = {
      {"AB CD", "AB   "}, {"ABCD", "ABCD"},     {"", ""},
      {" AB", "   "},     {"AB\0CD"s, "AB   "}, {"A\0 B"s, "A   "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("'" + c.text + "'");
    EXPECT_EQ(CutAtBlank(c.text), c.expected);
  }
}

class SplitCommandLineTest : public ::testing::Test {
 protected:
  SplitCommandLineTest() { platform::install_headless(); }
  ~SplitCommandLineTest() override { platform::machine().reset(); }
  void command_line(std::string_view raw) {
    platform::machine().set_command_line(platform::prepare_command_line(raw));
  }
};

TEST_F(SplitCommandLineTest, PiecesAreAddedToTheWordsInCapitals) {
  struct Case {
    std::string raw;
    std::vector<std::string> words;
  };
  // One blank at the end adds no piece, but a second one adds an empty piece.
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
    std::vector<std::string> words;
    EXPECT_EQ(SplitCommandLine(count, words), 1);
    EXPECT_EQ(count, static_cast<float>(c.words.size()));
    std::vector<std::string> expected = c.words;
    // Index 0 is never filled, so growing from an empty vector leaves an empty string there.
    expected.insert(expected.begin(), "");
    EXPECT_EQ(words, expected);
  }
}

// Pieces are appended to what index 1 and 2 hold, while the count is set anew: 2, not 4.
TEST_F(SplitCommandLineTest, WordsAreNotEmptiedFirstSoASecondCallDoublesThem) {
  command_line("one two");
  float count = 0;
  std::vector<std::string> words = {"zero", "x-", "y-", "kept"};
  EXPECT_EQ(SplitCommandLine(count, words), 1);
  EXPECT_EQ(SplitCommandLine(count, words), 1);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(words, (std::vector<std::string>{"zero", "x-ONEONE", "y-TWOTWO", "kept"}));
}

TEST_F(SplitCommandLineTest, AnEmptyCommandLineChangesNothing) {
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
