// The toolkit tour in a real terminal (tmux), as a new user meets it: each
// item of the main menu opened, its main thing done, and Esc back to the
// menu; the table browser's changes to a copy of a real table read back by
// python3-dbfread.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dbf_peers.h"
#include "temp_dir.h"
#include "tmux_pane.h"

namespace kalvent::testing {
namespace {

class TourInTmux : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!pane_.available()) GTEST_SKIP() << "tmux is not installed";
    std::filesystem::create_directory(dir_.path() / "tmp");
  }

  // The tour with its scratch folders under tmp/, no window system (the
  // drawing viewer then ends at once), and its status kept.
  void start(const std::string& arguments = "") {
    const std::string script = "unset DISPLAY WAYLAND_DISPLAY; TMPDIR=\"$PWD/tmp\" \"$0\" " +
                               arguments + "; echo $? > status; exec cat > /dev/null";
    ASSERT_EQ(pane_.start(script, 80, 25, {KALVENT_TOUR_BINARY}).status, 0);
    ASSERT_TRUE(pane_.shows("Families")) << pane_.capture();
  }

  // Esc in the main menu ends the tour normally, its scratch folder gone.
  void leave() {
    pane_.send({"Escape"});
    ASSERT_TRUE(eventually([&] { return read_file(dir_.path() / "status") == "0\n"; }))
        << pane_.capture();
    EXPECT_TRUE(std::filesystem::is_empty(dir_.path() / "tmp"));
  }

  ScopedTempDir dir_;
  TmuxPane pane_{dir_.path(), "set -g default-terminal tmux-256color\n"};
};

struct ItemCase {
  const char* digit;
  const char* opened;               // shown once the item is open
  std::vector<std::string> action;  // the item's main thing
  const char* done;                 // shown after it
  const char* gone = nullptr;       // and no longer shown
};

TEST_F(TourInTmux, EachItemDoesItsThingAndEscLeadsBack) {
  const std::string marker = (dir_.path() / "ran").string();
  const std::vector<ItemCase> cases = {
      {"1",
       "Amounts",
       {"Ada", "Enter", "Enter", "12.5", "Enter", "Enter", "Down", "Down"},
       "1 names, 1 amounts totalling 12.50, 0 dates, 0 times"},
      {"3", "NumberText (float)", {"9", "Enter"}, "'     9234.56'"},
      {"4", "Mo Tu We Th Fr Sa Su", {"02", "2024"}, "26 27 28 29"},
      // Saved, cleared, restored (the status line of the clearing goes with
      // it), a command run and the screen given back.
      {"5",
       "a picture",
       {"s", "c", "r", "Enter", "echo yes > " + marker, "Enter"},
       "a picture",
       "Cleared."},
      {"6", "DrawTitledBox: a title band", {}, "DrawFieldSlot:"},
      {"7", "Enter: open kalvent-draw", {"Enter"}, "kalvent-draw has ended."},
      {"8", "SplitNumbers", {"memo", "Enter"}, "4: memort.txt|12|7.5|draft"},
  };
  start();
  for (const ItemCase& item : cases) {
    SCOPED_TRACE(item.opened);
    pane_.send({item.digit, "Enter"});
    ASSERT_TRUE(pane_.shows(item.opened)) << pane_.capture();
    if (!item.action.empty()) pane_.send(item.action);
    ASSERT_TRUE(pane_.shows(item.done)) << pane_.capture();
    if (item.gone) {
      EXPECT_TRUE(eventually([&] { return pane_.capture().find(item.gone) == std::string::npos; }))
          << pane_.capture();
    }
    pane_.send({"Escape"});
    ASSERT_TRUE(pane_.shows("Families")) << pane_.capture();
    EXPECT_EQ(pane_.capture().find(item.opened), std::string::npos) << pane_.capture();
  }
  // The command ran with the screen kept; the image files stayed in the
  // tour's scratch folder.
  EXPECT_EQ(read_file(marker), "yes\n");
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "TMP.$$$"));
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "scr.img"));
  leave();
}

TEST_F(TourInTmux, TableBrowserChangesReadBackByDbfread) {
  const std::string missing = missing_python_module("dbfread");
  if (!missing.empty()) GTEST_SKIP() << missing;
  const auto table = dir_.path() / "people.dbf";
  std::filesystem::copy_file(KALVENT_FIXTURES_DIR "/dbf/people.dbf", table);
  start("people.dbf");
  pane_.send({"2", "Enter"});
  ASSERT_TRUE(pane_.shows("3 records of 25 bytes, 2 fields")) << pane_.capture();

  // Edit record 2 through the form: Bob becomes Robert.
  pane_.send({"1", "Enter"});
  ASSERT_TRUE(pane_.shows("Alice")) << pane_.capture();
  pane_.send({"Down", "Enter", "1", "Enter"});
  ASSERT_TRUE(pane_.shows("Record 2 of people.dbf")) << pane_.capture();
  pane_.send({"Robert", "Enter", "Enter"});
  ASSERT_TRUE(pane_.shows("2  Robert | 19801112")) << pane_.capture();
  pane_.send({"Escape"});

  // Append Zed, find him by name, come back without a change.
  pane_.send({"3", "Enter"});
  ASSERT_TRUE(pane_.shows("New record 4 of people.dbf")) << pane_.capture();
  pane_.send({"Zed", "Enter", "20000101", "Enter"});
  ASSERT_TRUE(pane_.shows("4 records of 25 bytes")) << pane_.capture();
  pane_.send({"2", "Enter", "Enter", "Zed", "Enter"});
  ASSERT_TRUE(pane_.shows("4  Zed | 20000101")) << pane_.capture();
  pane_.send({"Escape"});

  // Remove Alice, then stamp the header.
  pane_.send({"1", "Enter", "Enter", "2", "Enter"});
  ASSERT_TRUE(pane_.shows("1  Robert | 19801112")) << pane_.capture();
  pane_.send({"Escape", "4", "Enter"});
  ASSERT_TRUE(pane_.shows("Header updated")) << pane_.capture();
  pane_.send({"Enter", "Escape"});
  ASSERT_TRUE(pane_.shows("Families")) << pane_.capture();
  leave();

  const std::vector<std::string> lines = peer_lines("values", table);
  ASSERT_EQ(lines.size(), 5u) << ::testing::PrintToString(lines);
  EXPECT_EQ(lines[1], "count 3");
  EXPECT_EQ(lines[2], "live 'Robert'|datetime.date(1980, 11, 12)");
  EXPECT_EQ(lines[3], "live 'Zed'|datetime.date(2000, 1, 1)");
  EXPECT_EQ(lines[4], "deleted 'Deleted Guy'|datetime.date(1979, 12, 22)");
}

TEST_F(TourInTmux, EscInAFormLeavesTheTableAsItWas) {
  const auto table = dir_.path() / "people.dbf";
  std::filesystem::copy_file(KALVENT_FIXTURES_DIR "/dbf/people.dbf", table);
  const std::string before = read_file(table);
  start("people.dbf");
  pane_.send({"2", "Enter", "1", "Enter", "Enter", "1", "Enter"});
  ASSERT_TRUE(pane_.shows("Record 1 of people.dbf")) << pane_.capture();
  pane_.send({"Zorro", "Escape"});
  ASSERT_TRUE(pane_.shows("1  Alice | 19870301")) << pane_.capture();
  pane_.send({"Escape", "3", "Enter", "Nobody", "Escape", "Escape"});
  ASSERT_TRUE(pane_.shows("Families")) << pane_.capture();
  leave();
  EXPECT_EQ(read_file(table), before);
}

}  // namespace
}  // namespace kalvent::testing
