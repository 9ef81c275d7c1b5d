// The field list form in a real terminal (tmux), as a user meets it: one form
// of each kind, typed into, moved through with the arrow keys, and read back
// from the pane with its colours.
#include <gtest/gtest.h>

#include <string>

#include "temp_dir.h"
#include "terminal_model.h"
#include "tmux_pane.h"

namespace kalvent::testing {
namespace {

class FieldListInTmux : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!pane_.available()) GTEST_SKIP() << "tmux is not installed";
  }

  TerminalModel screen() const {
    TerminalModel model(80, 30);
    model.feed(pane_.capture(true));
    return model;
  }

  // The colours of the cell at 1-based (row, column), as the PC named them.
  std::pair<int, int> colours(int row, int column) const {
    const TerminalModel model = screen();
    return {model.pc_foreground(column - 1, row - 1), model.pc_background(column - 1, row - 1)};
  }

  ScopedTempDir dir_;
  TmuxPane pane_{dir_.path(), "set -g default-terminal tmux-256color\n"};
};

TEST_F(FieldListInTmux, OneFormOfEachKindTypedAndMovedThrough) {
  const std::string script = "\"$0\" results; echo $? > status; exec cat > /dev/null";
  ASSERT_EQ(pane_.start(script, 80, 30, {KALVENT_FIELD_LIST_DEMO}).status, 0);
  ASSERT_TRUE(pane_.shows("Field lists")) << pane_.capture();

  // Names: two entries, the first changed after going back up to it; Enter
  // on the empty third field ends the form.
  pane_.send({"Anna", "Enter", "Bert", "Up", "O", "Down", "Down", "Enter"});
  ASSERT_TRUE(pane_.shows("[Onna      ]")) << pane_.capture();
  EXPECT_TRUE(pane_.shows("[Bert      ]"));
  // Whole numbers and decimals show their values right-aligned once left.
  pane_.send({"42", "Enter", "7", "Enter", "Enter"});
  ASSERT_TRUE(pane_.shows("[    42]")) << pane_.capture();
  EXPECT_TRUE(pane_.shows("[     7]"));
  pane_.send({"3.250", "Enter", "Enter"});
  ASSERT_TRUE(pane_.shows("[   3.25]")) << pane_.capture();
  // A date typed full goes on by itself; Down on the next, blank, date turns
  // it into zeros, which ends the form.
  pane_.send({"241226", "Down"});
  ASSERT_TRUE(pane_.shows("[24-12-26]")) << pane_.capture();
  EXPECT_TRUE(pane_.shows("[00-00-00]"));
  // Enter in the last group of a time leaves it; Esc abandons the next one.
  pane_.send({"0930", "Enter", "Escape"});
  ASSERT_TRUE(pane_.shows("All forms done")) << pane_.capture();
  EXPECT_TRUE(pane_.shows("[09:30:  ]"));

  ASSERT_TRUE(eventually([&] { return read_file(dir_.path() / "status") == "0\n"; }))
      << pane_.capture();
  EXPECT_EQ(read_file(dir_.path() / "results"),
            "2|Onna      |Bert      |          \n"
            "2|42    |7     |      \n"
            "1|3.250  |       \n"
            "1|24-12-26|00-00-00\n"
            "1|09:30:  |  :  :  \n");

  // Each form in its own colours: row 6 holds the first field of each.
  EXPECT_EQ(colours(6, 3), std::pair(14, 1));   // names: yellow on blue
  EXPECT_EQ(colours(6, 24), std::pair(15, 2));  // whole numbers: white on green
  EXPECT_EQ(colours(6, 34), std::pair(0, 3));   // decimals: black on cyan
  EXPECT_EQ(colours(6, 45), std::pair(15, 4));  // dates: white on red
  EXPECT_EQ(colours(6, 59), std::pair(0, 7));   // times: black on light grey
  EXPECT_EQ(colours(4, 19), std::pair(11, 0));  // the labels in light cyan
}

}  // namespace
}  // namespace kalvent::testing
