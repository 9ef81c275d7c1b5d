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
#include "platform/colours.h"
#include "platform/text_screen.h"
#include "programs/terminal_demo_picture.h"
#include "run_process.h"
#include "temp_dir.h"
#include "terminal_model.h"
#include "tmux_pane.h"

namespace kalvent::testing {
namespace {

using platform::kColumns;
using platform::kRows;
using platform::TextScreen;

// Where the expected picture and the pane differ first, or "" when they agree.
std::string first_difference(const TerminalModel& pane, int first_row, const TextScreen& screen,
                             bool bold_is_bright) {
  for (int y = 0; y < kRows; ++y) {
    for (int x = 0; x < kColumns; ++x) {
      const std::string where =
          " at column " + std::to_string(x + 1) + ", row " + std::to_string(y + 1);
      const std::string glyph = platform::cp437_glyph_utf8(screen.char_at(x, y));
      if (pane.at(x, first_row + y).glyph != glyph) {
        return "glyph '" + pane.at(x, first_row + y).glyph + "' instead of '" + glyph + "'" + where;
      }
      const std::uint8_t attribute = screen.attribute_at(x, y);
      if (pane.pc_foreground(x, first_row + y, bold_is_bright) !=
              platform::foreground_of(attribute) ||
          pane.pc_background(x, first_row + y) != platform::background_of(attribute)) {
        return "colours " + std::to_string(pane.pc_foreground(x, first_row + y, bold_is_bright)) +
               " on " + std::to_string(pane.pc_background(x, first_row + y)) + " instead of " +
               std::to_string(platform::foreground_of(attribute)) + " on " +
               std::to_string(platform::background_of(attribute)) + where;
      }
    }
  }
  return {};
}

// The pane's history, read after the program ended, holds the picture
// above what the shell wrote below it; the first row of the picture, or -1.
constexpr int kHistory = 3;
int picture_row(const TerminalModel& pane, const TextScreen& screen, bool bold_is_bright) {
  for (int row = 0; row <= kHistory; ++row) {
    if (first_difference(pane, row, screen, bold_is_bright).empty()) return row;
  }
  return -1;
}

// The TERM the pane runs under: 256 colours, and an 8-colour one whose
// light foregrounds come from bold.
class TerminalInTmux : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (!pane_.available()) GTEST_SKIP() << "tmux is not installed";
  }

  bool bold_is_bright() const { return std::string(GetParam()) == "screen"; }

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
    EXPECT_EQ(read_file(dir_.path() / "after"), before);
  }

  ScopedTempDir dir_;
  TmuxPane pane_{dir_.path(), std::string("set -g default-terminal ") + GetParam() + "\n"};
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
  EXPECT_EQ(tmux({"capture-pane", "-p"}).out.find("noise"), std::string::npos)
      << "standard error reached the terminal";

  tmux({"send-keys", "x"});
  EXPECT_EQ(wait_for_status(), "0");
  expect_modes_restored();
  // The last picture stays, and the prompt goes below row 25.
  expected.locate(24, 1);
  expected.write("key x");
  const TerminalModel after = capture(kHistory);
  const int row = picture_row(after, expected, bold_is_bright());
  ASSERT_GE(row, 0);
  EXPECT_EQ(after.row_text(row + kRows), std::string(kColumns, ' '));
  // The shell's cursor: column 1 of the line below the picture's row 25.
  EXPECT_EQ(tmux({"display-message", "-p", "#{cursor_x} #{cursor_y}"}).out, "0 24\n");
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
  const std::string report = "kalvent: File not found: 'GONE.HTM'";
  EXPECT_EQ(after.row_text(row + kRows).substr(0, report.size()), report);
}

INSTANTIATE_TEST_SUITE_P(Terms, TerminalInTmux, ::testing::Values("tmux-256color", "screen"),
                         [](const auto& info) {
                           std::string name = info.param;
                           for (char& c : name) {
                             if (c == '-') c = '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace kalvent::testing
