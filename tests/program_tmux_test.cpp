// The program as a new user meets it: started in a real terminal (tmux) in a
// folder of real browser exports, driven with the arrow keys and typing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "strip_reference.h"
#include "temp_dir.h"
#include "terminal_model.h"
#include "tmux_pane.h"

namespace kalvent::testing {
namespace {

class ProgramInTmux : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!pane_.available()) GTEST_SKIP() << "tmux is not installed";
    const auto fixtures = std::filesystem::path(KALVENT_FIXTURES_DIR) / "bookmarks";
    // A long name shows under its alias, as DOS showed long names.
    std::filesystem::copy_file(fixtures / "mozilla-suite-2002-nc-ids.html",
                               dir_.path() / "bookmarks.html");
    std::filesystem::copy_file(fixtures / "ie11-2016-bom-folded.htm", dir_.path() / "IE11.HTM");
    write_file(dir_.path() / "notes.txt", "not a bookmark file");
  }

  // The program between two snapshots of the terminal modes; the shell
  // stays, so the last picture can be read after the end.
  void start_program() {
    const std::string script =
        "stty -g > before; \"$0\"; echo $? > status; stty -g > after; "
        "echo; echo PROMPT-BELOW; exec cat > /dev/null";
    ASSERT_EQ(pane_.start(script, 80, 30, {KALVENT_BINARY}).status, 0);
    ASSERT_TRUE(pane_.shows("Netscape Spesific Link Date Info Remover")) << pane_.capture();
  }

  std::string status() {
    const auto path = dir_.path() / "status";
    EXPECT_TRUE(eventually([&] { return read_file(path).find('\n') != std::string::npos; }))
        << pane_.capture();
    const std::string text = read_file(path);
    return text.substr(0, text.find('\n'));
  }

  TerminalModel screen() const {
    TerminalModel model(80, 31);
    model.feed(pane_.capture(true));
    return model;
  }

  ScopedTempDir dir_;
  TmuxPane pane_{dir_.path(), "set -g default-terminal tmux-256color\n"};
};

TEST_F(ProgramInTmux, PickNameAndCleanWithArrowKeys) {
  start_program();
  ASSERT_TRUE(pane_.shows("BOOKMA~1.HTM")) << pane_.capture();
  const std::string list = pane_.capture();
  EXPECT_NE(list.find("IE11.HTM"), std::string::npos);
  EXPECT_EQ(list.find("NOTES"), std::string::npos);
  // The list is in host name order: IE11.HTM, then bookmarks.html.
  pane_.send({"Down"});
  ASSERT_TRUE(eventually([&] { return screen().pc_foreground(1, 6) == 15; }));
  pane_.send({"Enter"});
  ASSERT_TRUE(pane_.shows("Output File Name >")) << pane_.capture();
  EXPECT_TRUE(pane_.shows("Input File :BOOKMA~1.HTM"));
  pane_.send({"clean", "Enter"});
  EXPECT_EQ(status(), "0");

  const std::string input = read_file(dir_.path() / "bookmarks.html");
  EXPECT_EQ(read_file(dir_.path() / "CLEAN.HTM"), clean_by_rules(input));
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "kalvent.$$$"));
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "DIR.TMP"));

  // The last picture stays, with its colours, above the shell's output.
  ASSERT_TRUE(pane_.shows("PROMPT-BELOW"));
  const TerminalModel model = screen();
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
  EXPECT_NE(model.row_text(26).find("PROMPT-BELOW"), std::string::npos) << pane_.capture();
  EXPECT_EQ(read_file(dir_.path() / "after"), read_file(dir_.path() / "before"));
}

TEST_F(ProgramInTmux, EscInThePickListEndsWithProgramTerminated) {
  start_program();
  ASSERT_TRUE(pane_.shows("IE11.HTM"));
  pane_.send({"Escape"});
  EXPECT_EQ(status(), "1");
  ASSERT_TRUE(pane_.shows("PROMPT-BELOW"));
  EXPECT_EQ(screen().row_text(0).rfind("program terminated.", 0), 0u) << pane_.capture();
  EXPECT_EQ(read_file(dir_.path() / "after"), read_file(dir_.path() / "before"));
}

TEST_F(ProgramInTmux, DecliningTheOverwriteLeavesTheFileAndTheQuestion) {
  write_file(dir_.path() / "KEEP.HTM", "keep me");
  start_program();
  ASSERT_TRUE(pane_.shows("IE11.HTM"));
  pane_.send({"Enter"});
  ASSERT_TRUE(pane_.shows("Output File Name >"));
  pane_.send({"keep", "Enter"});
  ASSERT_TRUE(pane_.shows("file already exist, overwrite ? [y/n]:")) << pane_.capture();
  pane_.send({"n"});
  EXPECT_EQ(status(), "1");
  EXPECT_EQ(read_file(dir_.path() / "KEEP.HTM"), "keep me");
  EXPECT_TRUE(pane_.shows("overwrite ? [y/n]:n"));
}

// A link under the work file's name, as someone else could leave it: the run
// stops with a report naming the file, and the file the link points at stays.
TEST_F(ProgramInTmux, ALinkedWorkFileStopsTheRunAndItsTargetStays) {
  const auto precious = dir_.path() / "elsewhere" / "precious.txt";
  std::filesystem::create_directory(precious.parent_path());
  write_file(precious, "precious bytes");
  std::filesystem::create_symlink(precious, dir_.path() / "kalvent.$$$");
  start_program();
  EXPECT_EQ(status(), "2");
  ASSERT_TRUE(pane_.shows("PROMPT-BELOW"));
  EXPECT_NE(pane_.capture().find("move the file away: 'kalvent.$$$'"), std::string::npos)
      << pane_.capture();
  EXPECT_EQ(read_file(precious), "precious bytes");
  EXPECT_TRUE(std::filesystem::is_symlink(dir_.path() / "kalvent.$$$"));
  EXPECT_EQ(read_file(dir_.path() / "after"), read_file(dir_.path() / "before"));
}

}  // namespace
}  // namespace kalvent::testing
