// The toolkit tour in a real terminal (tmux), as a new user meets it: each
// item of the main menu opened, its main thing done, and Esc back to the
// menu; the table browser's changes to a copy of a real table, and to a
// table with a field wider than the form, read back by python3-dbfread;
// a table too long for one pick list browsed a page at a time, and a file
// that is not a table refused, the tour's memory small in both; and a tour
// ended by Ctrl-C, a signal or a closed pane leaves no scratch folder.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dbf_peers.h"
#include "run_process.h"
#include "temp_dir.h"
#include "tmux_pane.h"
#include <kalvent/platform/png/snapshot.h>
#include <kalvent/toolkit/dbase.h>

namespace kalvent::testing {
namespace {

class TourInTmux : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!pane_.available()) GTEST_SKIP() << "tmux is not installed";
    std::filesystem::create_directory(dir_.path() / "tmp");
    // As a login session has: without it the sound library's client makes
    // its runtime folder in TMPDIR, which is the tour's to keep empty.
    std::filesystem::create_directory(dir_.path() / "run");
    std::filesystem::permissions(dir_.path() / "run", std::filesystem::perms::owner_all);
  }

  // The tour with its scratch folders under tmp/, no window system (the
  // drawing item then says so and stays), and its status kept.
  // `environment`: assignments for the tour's process alone.
  void start(const std::string& arguments = "", const std::string& environment = "") {
    launch(arguments, environment);
    ASSERT_TRUE(pane_.shows("Families")) << pane_.capture();
  }

  void launch(const std::string& arguments, const std::string& environment) {
    const std::string script =
        "unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER; TMPDIR=\"$PWD/tmp\" "
        "XDG_RUNTIME_DIR=\"$PWD/run\" " +
        environment + " \"$0\" " + arguments + "; echo $? > status; exec cat > /dev/null";
    ASSERT_EQ(pane_.start(script, 80, 25, {KALVENT_TOUR_BINARY}).status, 0);
  }

  // Esc in the main menu ends the tour normally, its scratch folder gone.
  void leave() {
    pane_.send({"Escape"});
    ASSERT_TRUE(eventually([&] { return read_file(dir_.path() / "status") == "0\n"; }))
        << pane_.capture();
    EXPECT_TRUE(std::filesystem::is_empty(dir_.path() / "tmp")) << listing(dir_.path() / "tmp");
  }

  static std::string listing(const std::filesystem::path& folder) {
    std::string names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
      names += entry.path().lexically_relative(folder).string() + "\n";
    return names;
  }

  // Esc from a table's list back to the table's menu. Esc with a digit
  // right after it is Alt with the digit, so the next key waits for the menu.
  void back_to_table_menu() {
    pane_.send({"Escape"});
    ASSERT_TRUE(pane_.shows("Browse and edit")) << pane_.capture();
  }

  // Row `number` (from 1) of the pane as it is now, trailing blanks left off.
  std::string row(std::size_t number) const {
    const std::string screen = pane_.capture();
    std::size_t start = 0;
    for (std::size_t i = 1; i < number && start != std::string::npos; ++i) {
      start = screen.find('\n', start);
      if (start != std::string::npos) ++start;
    }
    if (start == std::string::npos) return {};
    return screen.substr(start, screen.find('\n', start) - start);
  }

  // The tour's process: the pane's shell runs it as its child.
  pid_t tour_pid() const {
    const pid_t shell = std::stoi(pane_.run({"list-panes", "-a", "-F", "#{pane_pid}"}).out);
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
      const std::string name = entry.path().filename();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      const std::string stat = read_file(entry.path() / "stat");
      const std::size_t end = stat.rfind(')');
      if (end == std::string::npos) continue;
      std::istringstream rest(stat.substr(end + 1));
      char state = 0;
      pid_t parent = 0;
      if (rest >> state >> parent && parent == shell) return std::stoi(name);
    }
    return -1;
  }

  // The process's peak resident memory (VmHWM) in kibibytes; -1 when unknown.
  static std::int64_t peak_memory_kb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
      if (line.starts_with("VmHWM:")) return std::stoll(line.substr(6));
    }
    return -1;
  }

  static std::string trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : text.substr(first);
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
      // it), a command run and, after a key, the screen given back.
      {"5",
       "a picture",
       {"s", "c", "r", "Enter", "echo yes > " + marker, "Enter", "x"},
       "a picture",
       "Cleared."},
      {"6", "DrawTitledBox: a title band", {}, "DrawFieldSlot:"},
      // kalvent-draw fails without a display: its report is shown on the
      // status line, not in the terminal under the tour's screen.
      {"7",
       "Enter: open kalvent-draw",
       {"Enter"},
       "kalvent-draw: No display: set DISPLAY, or write a picture with --png"},
      {"8", "SplitNumbers", {"memo", "Enter"}, "4: memort.txt|12|7.5|draft"},
  };
  start();
  for (const ItemCase& item : cases) {
    SCOPED_TRACE(item.opened);
    pane_.send({item.digit, "Enter"});
    ASSERT_TRUE(pane_.shows(item.opened)) << pane_.capture();
    if (std::string(item.digit) == "7") {
      // The folder offered is there, with the drawings in it.
      const std::string folder = trimmed(row(9));
      EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(folder) / "europe.drw")) << folder;
    }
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

// The drawing item's map: a shapefile the tour writes in its scratch
// folder, which S hands to kalvent-draw (here without a display, so its
// report shows) and which kalvent-draw draws, true to its .prj.
TEST_F(TourInTmux, TheDrawingItemOffersItsOwnShapefileMap) {
  start();
  pane_.send({"7", "Enter"});
  ASSERT_TRUE(pane_.shows("ShowShapefile")) << pane_.capture();
  const std::filesystem::path map = trimmed(row(14));
  EXPECT_EQ(map.filename(), "MAP.SHP");
  EXPECT_EQ(map.parent_path().parent_path(), dir_.path() / "tmp") << map;
  for (const char* beside : {".SHX", ".PRJ"}) {
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(map).replace_extension(beside)))
        << beside;
  }
  pane_.send({"s"});
  ASSERT_TRUE(pane_.shows("kalvent-draw: No display: set DISPLAY, or write a picture with --png"))
      << pane_.capture();

  const auto drawn = run_process({KALVENT_DRAW_BINARY, "--png", (dir_.path() / "map.png").string(),
                                  "--svg", (dir_.path() / "map.svg").string(), map.string()});
  ASSERT_EQ(drawn.status, 0) << drawn.err;
  const platform::RgbImage png = platform::read_png_rgb(dir_.path() / "map.png");
  long lit = 0;
  for (const platform::Rgb& pixel : png.pixels) lit += pixel == platform::kPalette[10];
  EXPECT_GT(lit, 1000);
  // Three rings: the island, its lake and the smaller island.
  const std::string svg = read_file(dir_.path() / "map.svg");
  std::size_t paths = 0;
  for (std::size_t at = svg.find("<path "); at != std::string::npos;
       at = svg.find("<path ", at + 1))
    ++paths;
  EXPECT_EQ(paths, 3u);
  pane_.send({"Escape"});
  ASSERT_TRUE(pane_.shows("Families")) << pane_.capture();
  leave();
  EXPECT_FALSE(std::filesystem::exists(map));
}

// What a command wrote stays, below it the tour's own prompt, until a key
// brings the screen back.
TEST_F(TourInTmux, ShellItemWaitsForAKeyBeforeTheScreenComesBack) {
  start();
  pane_.send({"5", "Enter"});
  ASSERT_TRUE(pane_.shows("a picture")) << pane_.capture();
  pane_.send({"Enter", "echo said-$((6*7))", "Enter"});
  ASSERT_TRUE(pane_.shows("Press a key to come back")) << pane_.capture();
  EXPECT_NE(pane_.capture().find("said-42"), std::string::npos) << pane_.capture();
  pane_.send({"x"});
  EXPECT_TRUE(eventually([&] {
    const std::string pane = pane_.capture();
    return pane.find("said-42") == std::string::npos &&
           pane.find("Press a key") == std::string::npos &&
           pane.find("a picture") != std::string::npos;
  })) << pane_.capture();
  pane_.send({"Escape"});
  ASSERT_TRUE(pane_.shows("Families")) << pane_.capture();
  leave();
}

TEST_F(TourInTmux, TableBrowserChangesReadBackByDbfread) {
  const std::string missing = missing_python_module("dbfread");
  if (!missing.empty()) GTEST_SKIP() << missing;
  const auto table = dir_.path() / "people.dbf";
  std::filesystem::copy_file(KALVENT_FIXTURES_DIR "/dbf/people.dbf", table);
  start("people.dbf");
  pane_.send({"2", "Enter"});
  ASSERT_TRUE(pane_.shows("3 records of 25 bytes, 2 fields, changed 2014-08-02"))
      << pane_.capture();

  // Edit record 2 through the form: Bob becomes Robert.
  pane_.send({"1", "Enter"});
  ASSERT_TRUE(pane_.shows("Alice")) << pane_.capture();
  pane_.send({"Down", "Enter", "1", "Enter"});
  ASSERT_TRUE(pane_.shows("Record 2 of people.dbf")) << pane_.capture();
  // The form's keys fit on the bottom row, whole (once the frame has come).
  const std::string footer =
      " Enter/Down: next  Up: back  Enter past the last: write  Esc: no change";
  EXPECT_TRUE(eventually([&] { return row(25) == footer; })) << row(25);
  pane_.send({"Robert", "Enter", "Enter"});
  ASSERT_TRUE(pane_.shows("2  Robert | 19801112")) << pane_.capture();
  back_to_table_menu();

  // Append Zed (the date typed full ends the form), find him by name, come
  // back without a change.
  pane_.send({"3", "Enter"});
  ASSERT_TRUE(pane_.shows("New record 4 of people.dbf")) << pane_.capture();
  pane_.send({"Zed", "Enter", "20000101"});
  ASSERT_TRUE(pane_.shows("4 records of 25 bytes")) << pane_.capture();
  pane_.send({"2", "Enter", "Enter", "Zed", "Enter"});
  ASSERT_TRUE(pane_.shows("4  Zed | 20000101")) << pane_.capture();
  back_to_table_menu();

  // Remove Alice: asked first, "n" keeps her, "y" removes her. The record
  // menu's title stays inside its box.
  pane_.send({"1", "Enter", "Enter"});
  ASSERT_TRUE(pane_.shows("\u2502Record 1\u2502")) << pane_.capture();
  pane_.send({"2", "Enter"});
  ASSERT_TRUE(pane_.shows("Remove record 1? [y/n]")) << pane_.capture();
  pane_.send({"n"});
  ASSERT_TRUE(eventually([&] { return pane_.capture().find("[y/n]") == std::string::npos; }))
      << pane_.capture();
  EXPECT_TRUE(pane_.shows("4 records of 25 bytes")) << pane_.capture();
  EXPECT_TRUE(pane_.shows("1  Alice | 19870301")) << pane_.capture();
  pane_.send({"Enter", "2", "Enter"});
  ASSERT_TRUE(pane_.shows("Remove record 1? [y/n]")) << pane_.capture();
  pane_.send({"y"});
  ASSERT_TRUE(pane_.shows("1  Robert | 19801112")) << pane_.capture();

  // Then stamp the header.
  back_to_table_menu();
  pane_.send({"4", "Enter"});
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

std::string Padded(std::string text, std::size_t length) {
  text.resize(length, ' ');
  return text;
}

// A C(80) field is wider than the form's row and takes two: what is typed
// in either is saved and the rest kept, a record finished without a change
// is written back as the same bytes, and an appended record keeps its text.
TEST_F(TourInTmux, WideFieldKeepsWhatWasTypedAndWhatWasNotShown) {
  const std::string missing = missing_python_module("dbfread");
  if (!missing.empty()) GTEST_SKIP() << missing;
  const auto table = dir_.path() / "wide.dbf";
  const std::string somalia_tail = "Horn of Africa";  // columns 67-80, on the field's second row
  const std::string chad = Padded("Chad", 75) + "Sahel";
  {
    auto made = toolkit::Table::Create(
        table.string(),
        {{}, toolkit::MakeField("COUNTRY", 'C', 80), toolkit::MakeField("AMOUNT", 'N', 9, 2)});
    made.append({"", Padded("Somalia", 66) + somalia_tail, "12.50"});
    // A number as another program may leave it, filling the field.
    made.append({"", chad, "3.5      "});
    made.close();
  }
  const std::string before = read_file(table);
  start("wide.dbf");
  pane_.send({"2", "Enter"});
  ASSERT_TRUE(pane_.shows("2 records of 90 bytes, 2 fields")) << pane_.capture();

  // Somalia becomes Somaliland; the amount is left as it is.
  pane_.send({"1", "Enter", "Enter", "1", "Enter"});
  ASSERT_TRUE(pane_.shows("Record 1 of wide.dbf")) << pane_.capture();
  pane_.send({"Somaliland", "Enter", "Enter", "Enter"});
  ASSERT_TRUE(pane_.shows("1  Somaliland")) << pane_.capture();

  // Record 2 through the form without a change.
  pane_.send({"Down", "Enter", "1", "Enter"});
  ASSERT_TRUE(pane_.shows("Record 2 of wide.dbf")) << pane_.capture();
  pane_.send({"Enter", "Enter", "Enter"});
  ASSERT_TRUE(eventually([&] { return pane_.capture().find("Record 2 of") == std::string::npos; }))
      << pane_.capture();

  back_to_table_menu();
  pane_.send({"3", "Enter"});
  ASSERT_TRUE(pane_.shows("New record 3 of wide.dbf")) << pane_.capture();
  pane_.send({"Eritrea", "Enter", "Red Sea", "Enter", "7", "Enter"});
  ASSERT_TRUE(pane_.shows("3 records of 90 bytes")) << pane_.capture();
  pane_.send({"Escape"});
  ASSERT_TRUE(pane_.shows("Families")) << pane_.capture();
  leave();

  const std::vector<std::string> lines = peer_lines("values", table);
  ASSERT_EQ(lines.size(), 5u) << ::testing::PrintToString(lines);
  EXPECT_EQ(lines[1], "count 3");
  EXPECT_EQ(lines[2], "live '" + Padded("Somaliland", 66) + somalia_tail + "'|12.5");
  EXPECT_EQ(lines[3], "live '" + chad + "'|3.5");
  EXPECT_EQ(lines[4], "live '" + Padded("Eritrea", 64) + "Red Sea'|7.0");
  // Record 2 lies past the header (3 descriptors of 32 bytes and 0x0D) and
  // record 1, each of 90 bytes with the deletion flag.
  const std::size_t second = 97 + 90;
  EXPECT_EQ(read_file(table).substr(second, 90), before.substr(second, 90));
}

// The sample table the tour makes when given none, as dbfread reads it and
// as the browser shows it.
TEST_F(TourInTmux, SampleTableIsReadByDbfread) {
  const std::string missing = missing_python_module("dbfread");
  if (!missing.empty()) GTEST_SKIP() << missing;
  start();
  std::filesystem::path sample;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_.path() / "tmp")) {
    if (entry.path().filename() == "SAMPLE.DBF") sample = entry.path();
  }
  ASSERT_FALSE(sample.empty());
  const std::vector<std::string> lines = peer_lines("values", sample);
  ASSERT_EQ(lines.size(), 7u) << ::testing::PrintToString(lines);
  EXPECT_EQ(lines[1], "count 5");
  EXPECT_EQ(lines[2], "live 'Ada Lovelace'|'London'|1843.5|datetime.date(1843, 9, 1)");
  EXPECT_EQ(lines[6], "live 'Barbara Liskov'|'Cambridge'|1987.1|datetime.date(1987, 10, 4)");
  pane_.send({"2", "Enter"});
  ASSERT_TRUE(pane_.shows("5 records of 54 bytes, 4 fields, changed " + lines[0].substr(5)))
      << pane_.capture();
  pane_.send({"Escape"});
  ASSERT_TRUE(pane_.shows("Families")) << pane_.capture();
  leave();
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
  back_to_table_menu();
  pane_.send({"3", "Enter", "Nobody", "Escape", "Escape"});
  ASSERT_TRUE(pane_.shows("Families")) << pane_.capture();
  leave();
  EXPECT_EQ(read_file(table), before);
}

// The people fixture's header counting `count` records, "Person N" each
// born on 2000-01-01, and the end mark.
std::string ManyPeople(std::int32_t count) {
  std::string bytes = read_file(KALVENT_FIXTURES_DIR "/dbf/people.dbf").substr(0, 97);
  for (int i = 0; i < 4; ++i)
    bytes[4 + static_cast<std::size_t>(i)] = static_cast<char>(count >> (8 * i));
  bytes.reserve(bytes.size() + static_cast<std::size_t>(count) * 25 + 1);
  for (std::int32_t record = 1; record <= count; ++record) {
    bytes += ' ' + Padded("Person " + std::to_string(record), 16) + "20000101";
  }
  return bytes + '\x1a';
}

// A line for every record would cost tens of megabytes for a large table,
// and gigabytes for a file whose header claims 174 million records.
// The sanitizers' shadow memory counts as the tour's own.
#ifdef KALVENT_TESTS_SANITIZED
constexpr std::int64_t kSmallMemoryKb = 256 * 1024;
#else
constexpr std::int64_t kSmallMemoryKb = 64 * 1024;
#endif

// Past the 32,767 entries a pick list counts: a page of records at a time,
// its last entry turning on to the next page and its first back; a record
// found and edited on the last page lands where it belongs.
TEST_F(TourInTmux, TableOfFortyThousandRecordsIsBrowsedAPageAtATime) {
  const auto table = dir_.path() / "many.dbf";
  write_file(table, ManyPeople(40000));
  start("many.dbf");
  pane_.send({"2", "Enter"});
  ASSERT_TRUE(pane_.shows("40000 records of 25 bytes, 2 fields")) << pane_.capture();
  pane_.send({"1", "Enter"});
  ASSERT_TRUE(pane_.shows("Page 1 of 40: records 1 to 1000")) << pane_.capture();
  EXPECT_TRUE(pane_.shows("    1  Person 1 | 20000101")) << pane_.capture();
  for (int page = 2; page <= 33; ++page) {
    pane_.send({"End", "Enter"});
    ASSERT_TRUE(pane_.shows("Page " + std::to_string(page) + " of 40:")) << pane_.capture();
  }
  EXPECT_TRUE(pane_.shows("32001  Person 32001 | 20000101")) << pane_.capture();
  const pid_t tour = tour_pid();
  ASSERT_GT(tour, 0);
  const std::int64_t listed = peak_memory_kb(tour);
  EXPECT_GT(listed, 0);
  EXPECT_LT(listed, kSmallMemoryKb);
  // Back a page, onto its last record.
  pane_.send({"Home", "Enter"});
  ASSERT_TRUE(pane_.shows("Page 32 of 40: records 31001 to 32000")) << pane_.capture();
  EXPECT_TRUE(pane_.shows("32000  Person 32000 | 20000101")) << pane_.capture();
  back_to_table_menu();

  pane_.send({"2", "Enter", "Enter", "Person 39999", "Enter"});
  ASSERT_TRUE(pane_.shows("Page 40 of 40: records 39001 to 40000")) << pane_.capture();
  ASSERT_TRUE(pane_.shows("39999  Person 39999 | 20000101")) << pane_.capture();
  pane_.send({"Enter", "1", "Enter"});
  ASSERT_TRUE(pane_.shows("Record 39999 of many.dbf")) << pane_.capture();
  pane_.send({"Renamed Person", "Enter", "Enter"});
  ASSERT_TRUE(pane_.shows("39999  Renamed Person | 20000101")) << pane_.capture();
  const std::int64_t edited = peak_memory_kb(tour);
  EXPECT_LT(edited, kSmallMemoryKb);
  back_to_table_menu();

  // Straight to a record by its number; one past the last is none.
  pane_.send({"5", "Enter", "35001", "Enter"});
  ASSERT_TRUE(pane_.shows("Page 36 of 40: records 35001 to 36000")) << pane_.capture();
  EXPECT_TRUE(pane_.shows("35001  Person 35001 | 20000101")) << pane_.capture();
  back_to_table_menu();
  pane_.send({"5", "Enter", "40001", "Enter"});
  ASSERT_TRUE(pane_.shows("No record \"40001\": the records are 1 to 40000.")) << pane_.capture();
  pane_.send({"x"});
  ASSERT_TRUE(pane_.shows("Browse and edit")) << pane_.capture();
  pane_.send({"Escape"});
  ASSERT_TRUE(pane_.shows("Families")) << pane_.capture();
  leave();

  std::string expected = ManyPeople(40000);
  expected.replace(97 + 39998 * 25, 25, ' ' + Padded("Renamed Person", 16) + "20000101");
  EXPECT_EQ(read_file(table), expected);
  RecordProperty("peak_memory_kb", std::to_string(edited));
}

// A file of text is no table: the routines' message, the file untouched,
// the tour still running.
TEST_F(TourInTmux, FileThatIsNotATableIsRefused) {
  const auto garbage = dir_.path() / "notdbf.dbf";
  write_file(garbage, "garbage\n");
  start("notdbf.dbf");
  pane_.send({"2", "Enter"});
  ASSERT_TRUE(pane_.shows("Table layout not understood")) << pane_.capture();
  const pid_t tour = tour_pid();
  ASSERT_GT(tour, 0);
  const std::int64_t peak = peak_memory_kb(tour);
  EXPECT_GT(peak, 0);
  EXPECT_LT(peak, kSmallMemoryKb);
  pane_.send({"x"});
  ASSERT_TRUE(pane_.shows("Families")) << pane_.capture();
  leave();
  EXPECT_EQ(read_file(garbage), "garbage\n");
  RecordProperty("peak_memory_kb", std::to_string(peak));
}

const std::vector<toolkit::FieldDescriptor> kCityFields = {
    {}, toolkit::MakeField("NAME", 'C', 20), toolkit::MakeField("CITY", 'C', 12)};

// A table in `encoding` of (name, city) records in UTF-8, made through the
// record door.
void MakeCities(const std::string& dos_name, const std::string& encoding,
                const std::vector<std::pair<std::string, std::string>>& records) {
  toolkit::Table table = toolkit::Table::Create(dos_name, kCityFields, {encoding});
  for (const auto& [name, city] : records) table.add({{"NAME", name}, {"CITY", city}});
}

struct CodePageTourCase {
  const char* environment;  // for the tour
  const char* arguments;
};

class Cp866TableInTmux : public TourInTmux,
                         public ::testing::WithParamInterface<CodePageTourCase> {};

// A DOS Cyrillic table shows its letters, in the page the user gives or,
// given none, in the table's own; a record saved keeps the letters of the
// fields not changed.
TEST_P(Cp866TableInTmux, ShowsAndTakesItsLetters) {
  const CodePageTourCase& c = GetParam();
  MakeCities("kniga.dbf", "CP866", {{"Пушкин", "Москва"}, {"Толстой", "Ясная Поляна"}});
  start(c.arguments, c.environment);
  pane_.send({"2", "Enter"});
  ASSERT_TRUE(pane_.shows("2 records of 33 bytes, 2 fields, changed")) << pane_.capture();
  EXPECT_TRUE(pane_.shows(", CP866")) << pane_.capture();
  pane_.send({"1", "Enter"});
  ASSERT_TRUE(pane_.shows("1  Пушкин | Москва")) << pane_.capture();
  EXPECT_TRUE(pane_.shows("2  Толстой | Ясная Поляна")) << pane_.capture();
  pane_.send({"Down", "Enter", "1", "Enter"});
  ASSERT_TRUE(pane_.shows("Record 2 of kniga.dbf")) << pane_.capture();
  pane_.send({"Lev Tolstoy", "Enter", "Enter"});
  ASSERT_TRUE(pane_.shows("2  Lev Tolstoy | Ясная Поляна")) << pane_.capture();
  back_to_table_menu();
  pane_.send({"Escape"});
  ASSERT_TRUE(pane_.shows("Families")) << pane_.capture();
  leave();

  toolkit::Table table("kniga.dbf");
  EXPECT_EQ(table.encoding(), "CP866");
  EXPECT_EQ(table.get(1).text("NAME"), "Пушкин");
  EXPECT_EQ(table.get(2).text("NAME"), "Lev Tolstoy");
  EXPECT_EQ(table.get(2).text("CITY"), "Ясная Поляна");
}

INSTANTIATE_TEST_SUITE_P(Pages, Cp866TableInTmux,
                         ::testing::Values(CodePageTourCase{"KALVENT_CODEPAGE=866", "kniga.dbf"},
                                           CodePageTourCase{"", "kniga.dbf"},
                                           CodePageTourCase{"", "--codepage 866 kniga.dbf"}));

// A Windows Cyrillic table on a DOS Cyrillic screen: the letters page 866
// holds show, the one it lacks (ґ) is a "?" in red in the list and the form,
// and its field is passed over in the form and kept when the record is saved.
TEST_F(TourInTmux, Cp1251TableShowsWhatThePageLacksAsQuestionMarksAndKeepsIt) {
  MakeCities("misto.dbf", "CP1251", {{"Київ", "ґанок"}, {"Львів", "Ринок"}});
  start("misto.dbf", "KALVENT_CODEPAGE=866");
  pane_.send({"2", "Enter"});
  ASSERT_TRUE(pane_.shows(", CP1251")) << pane_.capture();
  pane_.send({"1", "Enter"});
  ASSERT_TRUE(pane_.shows("1  Київ | ?анок")) << pane_.capture();
  // The question mark alone is in light red (SGR 91), in the list and the form.
  const auto red_mark = [&] { return pane_.capture(true).find("\x1b[91m?") != std::string::npos; };
  EXPECT_TRUE(eventually(red_mark)) << pane_.capture(true);
  pane_.send({"Enter", "1", "Enter"});
  ASSERT_TRUE(pane_.shows("Record 1 of misto.dbf")) << pane_.capture();
  EXPECT_TRUE(pane_.shows("the code page lacks")) << pane_.capture();
  EXPECT_TRUE(eventually(red_mark)) << pane_.capture(true);
  // Enter after the name goes past the city to the end, and writes.
  pane_.send({"Odesa", "Enter"});
  ASSERT_TRUE(pane_.shows("1  Odesa | ?анок")) << pane_.capture();
  back_to_table_menu();
  pane_.send({"Escape"});
  ASSERT_TRUE(pane_.shows("Families")) << pane_.capture();
  leave();

  toolkit::Table table("misto.dbf");
  EXPECT_EQ(table.get(1).text("NAME"), "Odesa");
  EXPECT_EQ(table.get(1).text("CITY"), "ґанок");
  EXPECT_EQ(table.get(2).text("NAME"), "Львів");
}

class BadCodePageInTmux : public TourInTmux, public ::testing::WithParamInterface<const char*> {};

// KALVENT_CODEPAGE that names no DOS page ends the start: status 2, the
// variable named.
TEST_P(BadCodePageInTmux, EndsWithStatusTwoNamingTheVariable) {
  launch("", std::string("KALVENT_CODEPAGE=") + GetParam());
  ASSERT_EQ(read_when_written(dir_.path() / "status"), "2\n") << pane_.capture();
  EXPECT_TRUE(pane_.shows("Illegal function call")) << pane_.capture();
  EXPECT_TRUE(pane_.shows("KALVENT_CODEPAGE")) << pane_.capture();
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path() / "tmp"));
}

INSTANTIATE_TEST_SUITE_P(Values, BadCodePageInTmux,
                         ::testing::Values("999", "cp866", "-866", "437x"));

// A way out that is not the tour's own, and the signal it ends the tour by.
struct Interruption {
  const char* name;
  int signal;
};

class TourInterruptedInTmux : public TourInTmux,
                              public ::testing::WithParamInterface<Interruption> {
 protected:
  // The shell outlives the signals that Ctrl-C sends it too, to say how the
  // tour ended; a trapped signal is the default one again in the tour. A
  // closed pane hangs up on the session's leader alone, so there the tour
  // is the pane's own process, which no shell outlives to tell its status:
  // its standard error tells instead, where an end other than by the signal
  // reports its error.
  void start_keeping_status(bool leader) {
    const std::string run =
        leader ? "exec \"$0\" 2> stderr" : "\"$0\"; echo $? > status; exec cat > /dev/null";
    const std::string script =
        "trap : INT HUP TERM; unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER; "
        "TMPDIR=\"$PWD/tmp\" XDG_RUNTIME_DIR=\"$PWD/run\"; export TMPDIR XDG_RUNTIME_DIR; " +
        run;
    ASSERT_EQ(pane_.start(script, 80, 25, {KALVENT_TOUR_BINARY}).status, 0);
    ASSERT_TRUE(pane_.shows("Families")) << pane_.capture();
  }

  pid_t pane_pid() const {
    return std::stoi(pane_.run({"list-panes", "-a", "-F", "#{pane_pid}"}).out);
  }
};

// Ctrl-C, SIGTERM, SIGHUP or a closed pane in the main menu: the tour ends
// by the signal, its scratch folder gone with what it held.
TEST_P(TourInterruptedInTmux, EndsByTheSignalWithoutItsScratchFolder) {
  const std::string way = GetParam().name;
  const bool closed_pane = way == "kill-pane";
  start_keeping_status(closed_pane);
  const std::filesystem::path tmp = dir_.path() / "tmp";
  std::vector<std::filesystem::path> folders;
  for (const auto& entry : std::filesystem::directory_iterator(tmp)) folders.push_back(entry);
  ASSERT_EQ(folders.size(), 1U) << listing(tmp);
  EXPECT_TRUE(folders[0].filename().string().starts_with("kalvent-tour-"));
  EXPECT_FALSE(std::filesystem::is_empty(folders[0]));

  const pid_t tour = closed_pane ? pane_pid() : tour_pid();
  ASSERT_GT(tour, 0);
  const int ending = static_cast<int>(::syscall(SYS_pidfd_open, tour, 0));
  ASSERT_GE(ending, 0) << std::strerror(errno);
  if (way == "C-c") {
    pane_.send({"C-c"});
  } else if (closed_pane) {
    pane_.run({"kill-pane"});
  } else {
    ASSERT_EQ(::kill(tour, GetParam().signal), 0);
  }
  pollfd end{ending, POLLIN, 0};
  const int ended = ::poll(&end, 1, 30'000);
  ::close(ending);
  ASSERT_EQ(ended, 1) << pane_.capture();
  EXPECT_TRUE(std::filesystem::is_empty(tmp)) << listing(tmp);
  if (closed_pane) {
    EXPECT_EQ(read_file(dir_.path() / "stderr"), "");
    return;
  }
  EXPECT_EQ(read_when_written(dir_.path() / "status"),
            std::to_string(128 + GetParam().signal) + "\n");
}

INSTANTIATE_TEST_SUITE_P(Ways, TourInterruptedInTmux,
                         ::testing::Values(Interruption{"C-c", SIGINT},
                                           Interruption{"SIGTERM", SIGTERM},
                                           Interruption{"SIGHUP", SIGHUP},
                                           Interruption{"kill-pane", SIGHUP}),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           std::erase(name, '-');
                           return name;
                         });

}  // namespace
}  // namespace kalvent::testing
