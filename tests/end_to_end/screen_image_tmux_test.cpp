// RunCommandKeepingScreen as a user meets it: a picture in colour on a real
// terminal (tmux), a command that prints over it and clears the terminal, an
// interactive shell, Ctrl-C in a command; afterwards the pane is exactly
// what it was, colours included.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "run_process.h"
#include "temp_dir.h"
#include "tmux_pane.h"
#include <kalvent/platform/text_screen.h>

namespace kalvent::testing {
namespace {

class ShellKeepingScreenInTmux : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!pane_.available()) GTEST_SKIP() << "tmux is not installed";
  }

  // The demo in an 80x25 pane; returns the pane, with colours, once the
  // picture is out and stays. Ctrl-C reaches the whole foreground group:
  // the script around the demo waits it out (a trap that does not ignore,
  // so the demo starts with Ctrl-C's default action).
  std::string start_demo(const std::string& command) {
    const std::string script =
        "trap : INT; stty -g > before; SHELL=/bin/sh PS1='inner> ' \"$0\" ready \"$1\"; code=$?; "
        "stty -g > after; echo $code > status; exec cat > /dev/null";
    const ProcessResult started =
        pane_.start(script, platform::kColumns, platform::kRows, {KALVENT_SHELL_DEMO, command});
    EXPECT_EQ(started.status, 0) << started.err;
    EXPECT_TRUE(eventually([&] { return std::filesystem::exists(dir_.path() / "ready"); }))
        << "the demo never drew its picture";
    std::string picture;
    EXPECT_TRUE(eventually([&] {
      const std::string last = picture;
      picture = pane_.capture(true);
      return picture == last && picture.find("row 25") != std::string::npos;
    }));
    return picture;
  }

  void expect_screen_back(const std::string& before) {
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(dir_.path() / "ready.done"); }))
        << "the command never ended:\n"
        << pane_.capture();
    std::string after;
    EXPECT_TRUE(eventually([&] { return (after = pane_.capture(true)) == before; }))
        << "the pane after the command:\n"
        << pane_.capture();
  }

  // A key ends the demo, which must have lived through the command.
  void expect_normal_end() {
    pane_.send({"x"});
    EXPECT_TRUE(eventually(
        [&] { return read_file(dir_.path() / "status").find('\n') != std::string::npos; }));
    EXPECT_EQ(read_file(dir_.path() / "status"), "0\n");
    EXPECT_EQ(read_when_written(dir_.path() / "after"), read_file(dir_.path() / "before"));
  }

  // The pane's modes as tmux holds them: alternate screen, line wrap,
  // keypad, cursor keys, cursor shown.
  ::testing::AssertionResult modes_are(const std::string& modes) const {
    std::string shown;
    if (eventually([&] {
          shown = pane_
                      .run({"display-message", "-p",
                            "#{alternate_on} #{wrap_flag} #{keypad_flag} #{keypad_cursor_flag} "
                            "#{cursor_flag}"})
                      .out;
          return shown == modes + "\n";
        })) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "the pane's modes are " << shown;
  }

  ScopedTempDir dir_;
  TmuxPane pane_{dir_.path(), "set -g default-terminal tmux-256color\n"};
};

TEST_F(ShellKeepingScreenInTmux, ACommandThatPrintsAndClearsLeavesThePaneAsItWas) {
  const std::string before = start_demo("echo hello; clear; sleep 0.2");
  pane_.send({"x"});
  expect_screen_back(before);
  EXPECT_EQ(pane_.capture().find("hello"), std::string::npos);
  expect_normal_end();
}

// A command that leaves the alternate screen on, line wrap off and the
// keypad in application mode: the screen comes back in its own modes, and
// the end leaves those of a fresh pane, as before the start.
TEST_F(ShellKeepingScreenInTmux, ModesACommandLeavesAreTakenBackAndTheEndLeavesThoseOfBefore) {
  const std::string before =
      start_demo("printf '\\033[?1049h\\033[?7l\\033[?1h\\033='; echo switched; read line");
  EXPECT_TRUE(modes_are("0 1 0 0 0"));
  pane_.send({"x"});
  ASSERT_TRUE(pane_.shows("switched")) << pane_.capture();
  EXPECT_TRUE(modes_are("1 0 1 1 1"));
  pane_.send({"Enter"});
  expect_screen_back(before);
  EXPECT_TRUE(modes_are("0 1 0 0 0"));
  expect_normal_end();
  EXPECT_TRUE(modes_are("0 1 0 0 1"));
}

TEST_F(ShellKeepingScreenInTmux, AnInteractiveShellIsLeftWithExit) {
  const std::string before = start_demo("");
  pane_.send({"x"});
  ASSERT_TRUE(pane_.shows("inner>")) << pane_.capture();
  pane_.send({"echo in-$((6*7))", "Enter"});
  ASSERT_TRUE(pane_.shows("in-42")) << pane_.capture();
  pane_.send({"exit", "Enter"});
  expect_screen_back(before);
  expect_normal_end();
}

TEST_F(ShellKeepingScreenInTmux, CtrlCEndsTheCommandButNotTheProgram) {
  const std::string before = start_demo("touch started; sleep 30");
  pane_.send({"x"});
  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(dir_.path() / "started"); }));
  pane_.send({"C-c"});
  expect_screen_back(before);
  expect_normal_end();
}

}  // namespace
}  // namespace kalvent::testing
