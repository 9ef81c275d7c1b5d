// The program as a new user meets it: started in a real terminal (tmux) of
// exactly 80x25 in a folder of real browser exports, driven with the arrow
// keys and typing, under every terminal type, and ended every way there is.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "remover/program_flow.h"
#include "strip_reference.h"
#include "temp_dir.h"
#include "terminal_model.h"
#include "terminal_types.h"
#include "tmux_pane.h"
#include <kalvent/platform/headless.h>
#include <kalvent/platform/machine.h>
#include <kalvent/platform/text_screen.h>

namespace kalvent::testing {
namespace {

constexpr int kColumns = 80;
constexpr int kRows = 25;
const std::string kBannerTop = "\u250C" + [] {
  std::string line;
  for (int i = 0; i < 60; ++i) line += "\u2500";
  return line;
}() + "\u2510";
// What the script prints once the program has ended.
constexpr const char* kShellLine = "SHELL-LINE";

class ProgramInTmux : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!open_pane("tmux-256color")) GTEST_SKIP() << "tmux is not installed";
  }

  bool open_pane(const char* term) {
    const auto fixtures = std::filesystem::path(KALVENT_FIXTURES_DIR) / "bookmarks";
    // A long name shows under its alias, as DOS showed long names.
    std::filesystem::copy_file(fixtures / "mozilla-suite-2002-nc-ids.html",
                               dir_.path() / "bookmarks.html");
    std::filesystem::copy_file(fixtures / "ie11-2016-bom-folded.htm", dir_.path() / "IE11.HTM");
    write_file(dir_.path() / "notes.txt", "not a bookmark file");
    term_ = term;
    fresh_pane();
    return pane_->available();
  }

  // A pane on a server of its own, for one more run in the same folder.
  void fresh_pane() {
    pane_.reset();
    for (const char* name : {"before", "after", "status", "pid"}) {
      std::filesystem::remove(dir_.path() / name);
    }
    pane_.emplace(dir_.path(), "set -g default-terminal " + term_ + "\n");
  }

  // The program between two snapshots of the terminal modes, under its own
  // process id in "pid"; the shell stays, so the last picture can be read
  // after the end, and then prints its own line.
  void start_program() {
    const std::string script =
        "stty -g > before; sh -c 'echo $$ > pid; exec \"$0\"' \"$0\"; echo $? > status; "
        "stty -g > after; echo " +
        std::string(kShellLine) + "; exec cat > /dev/null";
    ASSERT_EQ(pane_->start(script, kColumns, kRows, {KALVENT_BINARY}).status, 0);
    ASSERT_TRUE(pane_->shows("Netscape Spesific Link Date Info Remover")) << pane_->capture();
  }

  pid_t program_pid() const { return std::stoi(read_file(dir_.path() / "pid")); }

  std::string status() {
    const auto path = dir_.path() / "status";
    EXPECT_TRUE(eventually([&] { return read_file(path).find('\n') != std::string::npos; }))
        << pane_->capture();
    const std::string text = read_file(path);
    return text.substr(0, text.find('\n'));
  }

  // Once the shell has printed its line: the pane, with the history above.
  TerminalModel after_the_end() {
    EXPECT_TRUE(pane_->shows(kShellLine)) << pane_->capture();
    EXPECT_EQ(history_size(), 0) << "the picture scrolled";
    return screen();
  }

  int history_size() const {
    return std::stoi(pane_->run({"display-message", "-p", "#{history_size}"}).out);
  }

  TerminalModel screen() const {
    TerminalModel model(kColumns, kRows);
    model.feed(pane_->capture(true));
    return model;
  }

  bool row_starts_with(const TerminalModel& model, int row, const std::string& text) const {
    return model.row_text(row - 1).rfind(text, 0) == 0;
  }

  void expect_modes_restored() {
    const std::string before = read_file(dir_.path() / "before");
    EXPECT_FALSE(before.empty());
    EXPECT_EQ(read_when_written(dir_.path() / "after"), before);
  }

  void expect_no_padding_marks() {
    EXPECT_EQ(pane_->capture().find("$<"), std::string::npos) << pane_->capture();
  }

  // The folder's names, without the files of the test's own script.
  std::vector<std::string> folder() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      const std::string name = entry.path().filename().string();
      if (name != "before" && name != "after" && name != "status" && name != "pid") {
        names.push_back(name);
      }
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  ScopedTempDir dir_;
  std::string term_;
  std::optional<TmuxPane> pane_;
};

TEST_F(ProgramInTmux, PickNameAndCleanWithArrowKeys) {
  start_program();
  ASSERT_TRUE(pane_->shows("BOOKMA~1.HTM")) << pane_->capture();
  const std::string list = pane_->capture();
  EXPECT_NE(list.find("IE11.HTM"), std::string::npos);
  EXPECT_EQ(list.find("NOTES"), std::string::npos);
  // The list is in host name order: IE11.HTM, then bookmarks.html.
  pane_->send({"Down"});
  ASSERT_TRUE(eventually([&] { return screen().pc_foreground(1, 6) == 15; }));
  pane_->send({"Enter"});
  ASSERT_TRUE(pane_->shows("Output File Name >")) << pane_->capture();
  EXPECT_TRUE(pane_->shows("Input File :BOOKMA~1.HTM"));
  pane_->send({"clean", "Enter"});
  EXPECT_EQ(status(), "0");

  const std::string input = read_file(dir_.path() / "bookmarks.html");
  EXPECT_EQ(read_file(dir_.path() / "CLEAN.HTM"), clean_by_rules(input));
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "kalvent.$$$"));
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "DIR.TMP"));

  // The last picture stays whole, with its colours, and the shell goes on
  // right below it.
  const TerminalModel model = after_the_end();
  EXPECT_TRUE(row_starts_with(model, 1, kBannerTop)) << pane_->capture();
  EXPECT_NE(model.row_text(1).find("Kalvent 1.1 - "), std::string::npos);
  EXPECT_EQ(model.pc_foreground(2, 1), 14);   // the name in yellow
  EXPECT_EQ(model.pc_foreground(16, 1), 11);  // the title in light cyan
  EXPECT_EQ(model.pc_foreground(10, 2), 13);  // the byline in light magenta
  EXPECT_NE(model.row_text(6).find("Output File Name > CLEAN.HTM"), std::string::npos);
  EXPECT_EQ(model.pc_foreground(21, 6), 0);  // the name in black
  EXPECT_EQ(model.pc_background(21, 6), 7);  // on light grey
  EXPECT_NE(model.row_text(7).find("Href Tag On Position : "), std::string::npos);
  EXPECT_NE(model.row_text(8).find("[<A HREF=\"http"), std::string::npos);
  EXPECT_NE(model.row_text(9).find("H3 Tag On Position : "), std::string::npos);
  EXPECT_NE(model.row_text(10).find("\u2514"), std::string::npos);  // └ of the name box
  EXPECT_TRUE(row_starts_with(model, 12, kShellLine)) << pane_->capture();
  expect_modes_restored();
  expect_no_padding_marks();
}

TEST_F(ProgramInTmux, EscInThePickListEndsWithProgramTerminated) {
  start_program();
  ASSERT_TRUE(pane_->shows("IE11.HTM"));
  pane_->send({"Escape"});
  EXPECT_EQ(status(), "1");
  const TerminalModel model = after_the_end();
  EXPECT_TRUE(row_starts_with(model, 1, "program terminated.")) << pane_->capture();
  EXPECT_TRUE(row_starts_with(model, 2, kShellLine)) << pane_->capture();
  expect_modes_restored();
}

TEST_F(ProgramInTmux, DecliningTheOverwriteLeavesTheFileAndTheQuestion) {
  write_file(dir_.path() / "KEEP.HTM", "keep me");
  start_program();
  ASSERT_TRUE(pane_->shows("IE11.HTM"));
  pane_->send({"Enter"});
  ASSERT_TRUE(pane_->shows("Output File Name >"));
  pane_->send({"keep", "Enter"});
  ASSERT_TRUE(pane_->shows("file already exist, overwrite ? [y/n]:")) << pane_->capture();
  pane_->send({"n"});
  EXPECT_EQ(status(), "1");
  EXPECT_EQ(read_file(dir_.path() / "KEEP.HTM"), "keep me");
  EXPECT_TRUE(pane_->shows("overwrite ? [y/n]:n"));
  const TerminalModel model = after_the_end();
  EXPECT_TRUE(row_starts_with(model, 1, kBannerTop)) << pane_->capture();
  EXPECT_TRUE(row_starts_with(model, 12, kShellLine)) << pane_->capture();
}

// Esc in the name field ends like Esc in the pick list; an empty name is a
// fatal error reported right below the picture. Neither writes a file.
TEST_F(ProgramInTmux, EscAndAnEmptyNameInTheFieldWriteNothing) {
  struct Case {
    std::vector<std::string> keys;
    const char* status;
    int first_row_after;  // the first row below the picture
    const char* report;   // on that row, or "" when the shell line stands there
  };
  const Case cases[] = {
      {{"abc", "Escape"}, "1", 2, ""},
      {{"Enter"}, "2", 12, "kalvent: Bad file name or number"},
      {{"Space", "Space", "Enter"}, "2", 12, "kalvent: Bad file name or number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys.front());
    fresh_pane();
    const std::vector<std::string> before = folder();
    start_program();
    ASSERT_TRUE(pane_->shows("IE11.HTM"));
    pane_->send({"Enter"});
    ASSERT_TRUE(pane_->shows("Output File Name >"));
    pane_->send(c.keys);
    EXPECT_EQ(status(), c.status);
    const TerminalModel model = after_the_end();
    const int shell_row = c.first_row_after + (*c.report != '\0' ? 1 : 0);
    if (*c.report != '\0') {
      EXPECT_TRUE(row_starts_with(model, 1, kBannerTop)) << pane_->capture();
      EXPECT_NE(model.row_text(10).find("\u2514"), std::string::npos) << pane_->capture();
      EXPECT_TRUE(row_starts_with(model, c.first_row_after, c.report)) << pane_->capture();
    } else {
      EXPECT_TRUE(row_starts_with(model, 1, "program terminated.")) << pane_->capture();
    }
    EXPECT_TRUE(row_starts_with(model, shell_row, kShellLine)) << pane_->capture();
    expect_modes_restored();
    EXPECT_EQ(folder(), before);
  }
}

// The program ignores SIGXFSZ, so that a write past the size limit fails
// with "Disk full"; the screen's signal handling keeps it ignored.
TEST_F(ProgramInTmux, FileSizeSignalLeavesTheProgramRunning) {
  start_program();
  ASSERT_TRUE(pane_->shows("IE11.HTM"));
  ASSERT_EQ(::kill(program_pid(), SIGXFSZ), 0);
  pane_->send({"Escape"});
  EXPECT_EQ(status(), "1");
  EXPECT_TRUE(row_starts_with(after_the_end(), 1, "program terminated.")) << pane_->capture();
  expect_modes_restored();
}

// Under each terminal type: the banner and the pick list exactly as the
// headless screen has them, and Esc ends above the shell's line.
class ProgramUnderTerm : public ProgramInTmux, public ::testing::WithParamInterface<TerminalType> {
 protected:
  void SetUp() override {
    if (!open_pane(GetParam().term)) GTEST_SKIP() << "tmux is not installed";
  }

  // The screen at the pick list's first key wait, drawn headless in the same folder.
  static platform::TextScreen expected_pick_list() {
    const platform::HeadlessMachine headless = platform::install_headless();
    try {
      remover::RunProgramFlow();
      ADD_FAILURE() << "the flow did not wait for a key";
    } catch (const platform::ScriptExhausted&) {
    }
    platform::TextScreen screen = headless.screen;
    platform::machine().reset();
    return screen;
  }
};

TEST_P(ProgramUnderTerm, BannerAndPickListShowExactlyAndEscEndsAboveTheShell) {
  const platform::TextScreen expected = expected_pick_list();
  start_program();
  std::string difference;
  const bool shown = eventually([&] {
    difference = first_difference(screen(), 0, expected, GetParam().bold_is_bright);
    return difference.empty();
  });
  EXPECT_TRUE(shown) << difference << "\n" << pane_->capture();
  expect_no_padding_marks();

  pane_->send({"Escape"});
  EXPECT_EQ(status(), "1");
  const TerminalModel model = after_the_end();
  EXPECT_TRUE(row_starts_with(model, 1, "program terminated.")) << pane_->capture();
  EXPECT_TRUE(row_starts_with(model, 2, kShellLine)) << pane_->capture();
  for (int row = 3; row <= kRows; ++row) EXPECT_EQ(model.row_text(row - 1), std::string(80, ' '));
  expect_no_padding_marks();
  expect_modes_restored();
}

INSTANTIATE_TEST_SUITE_P(Terms, ProgramUnderTerm, ::testing::ValuesIn(kTerminalTypes),
                         [](const auto& info) { return test_name(info.param); });

// Signals from outside (kill, timeout) while the program waits for a key.
struct SignalCase {
  int signal;
  const char* name;
  bool in_name_field;  // else in the pick list
};

void PrintTo(const SignalCase& c, std::ostream* out) {
  *out << c.name << (c.in_name_field ? " in the name field" : " in the pick list");
}

class SignalInProgram : public ProgramInTmux, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(SignalInProgram, GivesTheTerminalBackAndEndsByTheSignalBelowThePicture) {
  start_program();
  ASSERT_TRUE(pane_->shows("IE11.HTM"));
  // The lowest row of the picture: the pick list's frame, or the name box's.
  int lowest = 16;
  if (GetParam().in_name_field) {
    pane_->send({"Enter"});
    ASSERT_TRUE(pane_->shows("Output File Name >"));
    lowest = 11;
  }
  const TerminalModel before = screen();
  ASSERT_NE(before.row_text(lowest - 1).find("\u2518"), std::string::npos) << pane_->capture();
  ASSERT_EQ(::kill(program_pid(), GetParam().signal), 0);
  EXPECT_EQ(status(), std::to_string(128 + GetParam().signal));
  expect_modes_restored();

  // The shell (its word on the signal, or the script's line) goes on right
  // below the picture, which stays where it was.
  const TerminalModel after = after_the_end();
  for (const int row : {1, 2, 3, 4, lowest}) {
    EXPECT_EQ(after.row_text(row - 1), before.row_text(row - 1)) << "row " << row;
  }
  EXPECT_NE(after.row_text(lowest), std::string(80, ' ')) << pane_->capture();
  EXPECT_NE(pane_->capture().find(kShellLine), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, SignalInProgram,
    ::testing::Values(SignalCase{SIGUSR1, "USR1", false}, SignalCase{SIGUSR2, "USR2", false},
                      SignalCase{SIGALRM, "ALRM", false}, SignalCase{SIGPIPE, "PIPE", false},
                      SignalCase{SIGUSR1, "USR1", true}, SignalCase{SIGUSR2, "USR2", true},
                      SignalCase{SIGALRM, "ALRM", true}, SignalCase{SIGPIPE, "PIPE", true},
                      SignalCase{SIGINT, "INT", false}, SignalCase{SIGTERM, "TERM", false},
                      SignalCase{SIGHUP, "HUP", false}, SignalCase{SIGINT, "INT", true},
                      SignalCase{SIGTERM, "TERM", true}, SignalCase{SIGHUP, "HUP", true}),
    [](const auto& info) {
      return std::string(info.param.name) +
             (info.param.in_name_field ? "_in_the_name_field" : "_in_the_pick_list");
    });

// A link under the work file's name, as someone else could leave it: the run
// stops with a report naming the file, and the file the link points at stays.
TEST_F(ProgramInTmux, ALinkedWorkFileStopsTheRunAndItsTargetStays) {
  const auto precious = dir_.path() / "elsewhere" / "precious.txt";
  std::filesystem::create_directory(precious.parent_path());
  write_file(precious, "precious bytes");
  std::filesystem::create_symlink(precious, dir_.path() / "kalvent.$$$");
  start_program();
  EXPECT_EQ(status(), "2");
  // The report right below the banner, the only picture so far.
  const TerminalModel model = after_the_end();
  EXPECT_TRUE(row_starts_with(model, 1, kBannerTop)) << pane_->capture();
  EXPECT_TRUE(row_starts_with(model, 5, "kalvent: ")) << pane_->capture();
  EXPECT_NE(pane_->capture().find("move the file away: 'kalvent.$$$'"), std::string::npos)
      << pane_->capture();
  EXPECT_EQ(read_file(precious), "precious bytes");
  EXPECT_TRUE(std::filesystem::is_symlink(dir_.path() / "kalvent.$$$"));
  expect_modes_restored();
}

}  // namespace
}  // namespace kalvent::testing
