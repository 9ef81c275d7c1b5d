// The control strings the display sends: padding marks of the terminfo
// entries never reach the terminal, under every terminal type in use.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/terminal/codes.h"
#include "terminal_types.h"
#include <kalvent/platform/text_screen.h>

namespace kalvent::platform {
namespace {

TEST(WithoutPadding, DropsEveryFormOfMarkAndKeepsEverythingElse) {
  struct Case {
    const char* capability;
    const char* sent;
  };
  const Case cases[] = {
      {"\x1b[1;1H$<5>", "\x1b[1;1H"},         // vt100's cup
      {"\x1b[H\x1b[J$<50>", "\x1b[H\x1b[J"},  // vt100's clear
      {"$<2>\x1b[m\x0f", "\x1b[m\x0f"},
      {"\x1b[L$<2*>", "\x1b[L"},  // per line affected
      {"\x07$<100/>", "\x07"},    // mandatory
      {"a$<1.5*/>b$<.5>c$<3/*>d", "abcd"},
      {"$<5>$<5>", ""},
      // Not marks: no number, no closing ">", something else inside.
      {"$<>", "$<>"},
      {"$<.>", "$<.>"},
      {"$<5", "$<5"},
      {"$<5x>", "$<5x>"},
      {"$<1.2.3>", "$<1.2.3>"},
      {"$5>", "$5>"},
      {"cost $<$<5>", "cost $<"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(without_padding(c.capability), c.sent) << c.capability;
  }
}

// TERM set for the scope of a test, and set back after it.
class ScopedTerm {
 public:
  explicit ScopedTerm(const char* term) {
    if (const char* old = std::getenv("TERM")) previous_ = old;
    ::setenv("TERM", term, 1);
  }
  ~ScopedTerm() {
    if (previous_) {
      ::setenv("TERM", previous_->c_str(), 1);
    } else {
      ::unsetenv("TERM");
    }
  }
  ScopedTerm(const ScopedTerm&) = delete;
  ScopedTerm& operator=(const ScopedTerm&) = delete;

 private:
  std::optional<std::string> previous_;
};

std::vector<std::string> every_code(const TerminalCodes& codes) {
  std::vector<std::string> all = codes.move_to;
  all.insert(all.end(), codes.foreground.begin(), codes.foreground.end());
  all.insert(all.end(), codes.background.begin(), codes.background.end());
  all.insert(all.end(),
             {codes.reset_pen, codes.clear_display, codes.hide_cursor, codes.show_cursor});
  return all;
}

class TerminfoCodes : public ::testing::TestWithParam<testing::TerminalType> {
 protected:
  void SetUp() override { ASSERT_GE(null_fd_, 0); }
  void TearDown() override {
    if (null_fd_ >= 0) ::close(null_fd_);
  }
  int null_fd_ = ::open("/dev/null", O_RDWR | O_CLOEXEC);
};

TEST_P(TerminfoCodes, CarryNoPaddingMarks) {
  const ScopedTerm term(GetParam().term);
  const TerminalCodes codes = terminfo_terminal_codes(null_fd_);
  ASSERT_EQ(codes.move_to.size(), static_cast<std::size_t>(kCells));
  for (const std::string& code : every_code(codes)) {
    EXPECT_EQ(code.find("$<"), std::string::npos) << code;
    EXPECT_FALSE(code.empty());
  }
  EXPECT_EQ(codes.bright_by_bold, GetParam().bold_is_bright);
}

INSTANTIATE_TEST_SUITE_P(Terms, TerminfoCodes, ::testing::ValuesIn(testing::kTerminalTypes),
                         [](const auto& info) { return testing::test_name(info.param); });

// Every way of turning mouse reports on, off again in the modes that each
// clearing frame sets: a command run from the screen may have left one on,
// and a click would then type into a field.
constexpr const char* kMouseReportsOff[] = {"\x1b[?1000l", "\x1b[?1002l", "\x1b[?1003l",
                                            "\x1b[?1006l"};

TEST_P(TerminfoCodes, ScreenModesTurnMouseReportsOff) {
  const ScopedTerm term(GetParam().term);
  const TerminalCodes codes = terminfo_terminal_codes(null_fd_);
  for (const char* off : kMouseReportsOff) {
    EXPECT_NE(codes.screen_modes.find(off), std::string::npos) << (off + 1);
  }
}

TEST(AnsiCodes, ScreenModesTurnMouseReportsOff) {
  const TerminalCodes codes = ansi_terminal_codes();
  for (const char* off : kMouseReportsOff) {
    EXPECT_NE(codes.screen_modes.find(off), std::string::npos) << (off + 1);
  }
}

// The entries whose strings carry marks still give the whole sequences.
TEST(TerminfoCodesOfVt100, AreTheEntrysSequencesWithoutTheirDelays) {
  const int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  ASSERT_GE(null_fd, 0);
  const ScopedTerm term("vt100");
  const TerminalCodes codes = terminfo_terminal_codes(null_fd);
  ::close(null_fd);
  EXPECT_EQ(codes.move(0, 0), "\x1b[1;1H");
  EXPECT_EQ(codes.move(79, 24), "\x1b[25;80H");
  EXPECT_EQ(codes.reset_pen, "\x1b[m\x0f");
  EXPECT_EQ(codes.clear_display, "\x1b[H\x1b[J");
}

}  // namespace
}  // namespace kalvent::platform
