// The real terminal backend seen from outside: a program draws through
// TerminalSession inside tmux, and tmux's own copy of the pane is compared
// with the screen the program drew.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/codepage/cp437.h"
#include "programs/terminal_demo_picture.h"
#include "run_process.h"
#include "temp_dir.h"
#include "terminal_model.h"
#include "terminal_types.h"
#include "tmux_pane.h"
#include <kalvent/platform/colours.h>
#include <kalvent/platform/text_screen.h>

namespace kalvent::testing {
namespace {

using platform::kColumns;
using platform::kRows;
using platform::TextScreen;

// The pane's history, read after the program ended, holds the picture
// above what the shell wrote below it; the first row of the picture, or -1.
constexpr int kHistory = 3;
int picture_row(const TerminalModel& pane, const TextScreen& screen, bool bold_is_bright) {
  for (int row = 0; row <= kHistory; ++row) {
    if (first_difference(pane, row, screen, bold_is_bright).empty()) return row;
  }
  return -1;
}

// The TERM the pane runs under.
class TerminalInTmux : public ::testing::TestWithParam<TerminalType> {
 protected:
  void SetUp() override {
    if (!pane_.available()) GTEST_SKIP() << "tmux is not installed";
  }

  bool bold_is_bright() const { return GetParam().bold_is_bright; }

  ProcessResult tmux(std::vector<std::string> arguments) { return pane_.run(std::move(arguments)); }

  // The demo in an 80x25 pane, between two snapshots of the terminal modes.
  void start_demo(const std::string& mode) {
    const std::string script =
        "stty -g > before; \"$0\" ready " + mode +
        "; code=$?; stty -g > after; echo $code > status; exec cat > /dev/null";
    const ProcessResult started = pane_.start(script, kColumns, kRows, {KALVENT_TERMINAL_DEMO});
    ASSERT_EQ(started.status, 0) << started.err;
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(dir_.path() / "ready"); }))
        << "the demo never drew its picture";
  }

  // The pane as tmux holds it, with `history` lines above the screen.
  TerminalModel capture(int history = 0) {
    TerminalModel pane(kColumns, kRows + history + 1);
    pane.feed(pane_.capture(true, history));
    return pane;
  }

  std::string wait_for_status() {
    const auto path = dir_.path() / "status";
    EXPECT_TRUE(eventually([&] { return read_file(path).find('\n') != std::string::npos; }))
        << "the demo did not end";
    std::string status = read_file(path);
    while (!status.empty() && status.back() == '\n') status.pop_back();
    return status;
  }

  void expect_modes_restored() {
    const std::string before = read_file(dir_.path() / "before");
    EXPECT_FALSE(before.empty());
    EXPECT_EQ(read_when_written(dir_.path() / "after"), before);
  }

  ScopedTempDir dir_;
  TmuxPane pane_{dir_.path(), std::string("set -g default-terminal ") + GetParam().term + "\n"};
};

TEST_P(TerminalInTmux, PictureGlyphsAndColoursShowAndStayAfterTheEnd) {
  start_demo("wait");
  TextScreen expected;
  draw_demo_picture(expected);
  std::string difference;
  const bool shown = eventually([&] {
    difference = first_difference(capture(), 0, expected, bold_is_bright());
    return difference.empty();
  });
  EXPECT_TRUE(shown) << difference;
  const std::string text = tmux({"capture-pane", "-p"}).out;
  EXPECT_EQ(text.find("noise"), std::string::npos) << "standard error reached the terminal";
  EXPECT_EQ(text.find("$<"), std::string::npos) << "a padding mark reached the terminal";

  tmux({"send-keys", "x"});
  EXPECT_EQ(wait_for_status(), "0");
  expect_modes_restored();
  // The last picture stays whole; it reaches row 25, so one line end makes
  // the row below it for the shell, and only row 1 goes into the history.
  expected.locate(24, 1);
  expected.write("key x");
  const TerminalModel after = capture(kHistory);
  const int row = picture_row(after, expected, bold_is_bright());
  ASSERT_GE(row, 0);
  EXPECT_EQ(after.row_text(row + kRows), std::string(kColumns, ' '));
  EXPECT_EQ(tmux({"capture-pane", "-p", "-S", "-3"}).out.find("$<"), std::string::npos);
  // The shell's cursor: column 1 of the line below the picture's row 25.
  EXPECT_EQ(tmux({"display-message", "-p", "#{cursor_x} #{cursor_y} #{history_size}"}).out,
            "0 24 1\n");
}

TEST_P(TerminalInTmux, SigtermRestoresTheTerminalAndEndsTheProgramBySignal) {
  start_demo("wait");
  const pid_t demo = std::stoi(read_file(dir_.path() / "ready"));
  TextScreen expected;
  draw_demo_picture(expected);
  ASSERT_TRUE(eventually(
      [&] { return first_difference(capture(), 0, expected, bold_is_bright()).empty(); }));

  ASSERT_EQ(::kill(demo, SIGTERM), 0);
  EXPECT_EQ(wait_for_status(), std::to_string(128 + SIGTERM));
  expect_modes_restored();
  EXPECT_GE(picture_row(capture(kHistory), expected, bold_is_bright()), 0);
}

TEST_P(TerminalInTmux, FatalErrorIsReportedBelowThePictureAfterTheRestore) {
  start_demo("fatal");
  tmux({"send-keys", "Enter"});
  EXPECT_EQ(wait_for_status(), "2");
  expect_modes_restored();
  TextScreen expected;
  draw_demo_picture(expected);
  const TerminalModel after = capture(kHistory);
  const int row = picture_row(after, expected, bold_is_bright());
  ASSERT_GE(row, 0);
  const std::string report = "terminal_demo: File not found: 'GONE.HTM'";
  EXPECT_EQ(after.row_text(row + kRows).substr(0, report.size()), report);
}

// Ways out that run no destructor: std::exit after a key, and a crash
// before any frame but the first, blank one. Each gives the modes back,
// shows the memory's picture and puts the shell below it.
TEST_P(TerminalInTmux, ExitAndEarlyCrashLeaveThePictureAndTheShellBelowIt) {
  struct WayOut {
    const char* mode;
    const char* status;
    const char* shown;     // on the screen after
    const char* cursor_y;  // the shell's row, from 0
  };
  const std::vector<WayOut> cases = {
      {"exit", "0", "key x", "24"},
      // The shell says "Aborted" on row 4, below the picture, and goes on below.
      {"crash", "134", "CRASH ROW 1", "4"},
  };
  for (const WayOut& c : cases) {
    SCOPED_TRACE(c.mode);
    std::filesystem::remove(dir_.path() / "status");
    std::filesystem::remove(dir_.path() / "after");
    std::filesystem::remove(dir_.path() / "ready");
    const std::string script =
        "stty -g > before; \"$0\" ready " + std::string(c.mode) +
        "; code=$?; stty -g > after; echo $code > status; exec cat > /dev/null";
    ASSERT_EQ(pane_.start(script, kColumns, kRows, {KALVENT_TERMINAL_DEMO}).status, 0);
    if (std::string(c.mode) == "exit") {
      ASSERT_TRUE(eventually([&] { return std::filesystem::exists(dir_.path() / "ready"); }));
      tmux({"send-keys", "x"});
    }
    EXPECT_EQ(wait_for_status(), c.status);
    expect_modes_restored();
    EXPECT_TRUE(pane_.shows(c.shown)) << pane_.capture();
    EXPECT_EQ(tmux({"display-message", "-p", "#{cursor_flag} #{cursor_y}"}).out,
              std::string("1 ") + c.cursor_y + "\n")
        << pane_.capture();
    tmux({"kill-server"});
  }
}

INSTANTIATE_TEST_SUITE_P(Terms, TerminalInTmux, ::testing::ValuesIn(kTerminalTypes),
                         [](const auto& info) { return test_name(info.param); });

// The pane's rows, trailing blanks and blank rows left out.
std::vector<std::string> pane_lines(const std::string& capture) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < capture.size()) {
    std::size_t end = capture.find('\n', start);
    if (end == std::string::npos) end = capture.size();
    std::string line = capture.substr(start, end - start);
    line.erase(line.find_last_not_of(' ') + 1);
    if (!line.empty()) lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// The edit ends while the field's cursor mark flickers: whatever frame the
// display showed last, the picture left is the screen memory.
TEST(LastPictureInTmux, IsTheMemoryNeverTheCursorMark) {
  for (int run = 1; run <= 10; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    ScopedTempDir dir;
    TmuxPane pane(dir.path(), "set -g default-terminal tmux-256color\n");
    if (!pane.available()) GTEST_SKIP() << "tmux is not installed";
    // The shell's line comes after all that the program wrote.
    const std::string script = "\"$0\" ready hello; echo ended-$?; exec cat > /dev/null";
    ASSERT_EQ(pane.start(script, kColumns, kRows, {KALVENT_ROUTINE_DEMO}).status, 0);
    ASSERT_TRUE(pane.shows("Routine hello")) << pane.capture();
    pane.send({"X", "Enter"});
    ASSERT_TRUE(pane.shows("ended-0")) << pane.capture();
    const std::vector<std::string> lines = pane_lines(pane.capture());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "Xello");
  }
}

// A terminal too small for the screen gets the message in lines broken
// between words (tmux would break a longer line anywhere), and Esc ends.
TEST(TooSmallInTmux, MessageBreaksBetweenWordsAndEscEnds) {
  ScopedTempDir dir;
  TmuxPane pane(dir.path(), "set -g default-terminal tmux-256color\n");
  if (!pane.available()) GTEST_SKIP() << "tmux is not installed";
  const std::string script = "\"$0\" ready; echo ended-$?; exec cat > /dev/null";
  ASSERT_EQ(pane.start(script, 30, 12, {KALVENT_TERMINAL_DEMO}).status, 0);
  const std::string message =
      "This program needs a terminal of 80 columns and 25 rows; this one has 30 columns and 12 "
      "rows. Make it larger, or press Esc to end.";
  std::string shown;
  EXPECT_TRUE(eventually([&] {
    shown.clear();
    for (const std::string& line : pane_lines(pane.capture())) {
      shown += (shown.empty() ? "" : " ") + line;
    }
    return shown == message;
  })) << pane.capture();
  pane.send({"Escape"});
  EXPECT_TRUE(pane.shows("ended-1")) << pane.capture();
}

}  // namespace
}  // namespace kalvent::testing
