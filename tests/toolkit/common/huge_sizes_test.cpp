// Sizes far past the screen cost what the screen shows: the routines write
// and place the cursor a few screenfuls' worth, and show what a size that
// just fits shows.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <kalvent/platform/colours.h>
#include <kalvent/platform/headless.h>
#include <kalvent/platform/keys.h>
#include <kalvent/platform/text_screen.h>
#include <kalvent/toolkit/file_choice.h>
#include <kalvent/toolkit/menus.h>

namespace kalvent::toolkit {
namespace {

// A few screenfuls: anything that walks a huge size does billions.
constexpr std::uint64_t kMostCharacters = 20'000;

struct Case {
  std::string name;
  std::vector<int> keys;
  std::function<void()> huge;
  std::function<void()> fitting;  // the same call with a size that just fits
};

// Runs one call on a fresh screen and returns the final screen memory and cursor position as one
// string, so that two runs can be compared with a single test. The characters written by the call
// come back through written.
std::string screen_after(const std::vector<int>& keys, const std::function<void()>& call,
                         std::uint64_t& written) {
  // A new machine for each run keeps the screen, cursor and keys of the run before out of the
  // comparison.
  platform::HeadlessMachine machine = platform::install_headless();
  machine.screen.set_colour(platform::kYellow, platform::kBlue);
  for (int row = 1; row <= platform::kRows; ++row) {
    machine.screen.locate(row, 1);
    // Filled with x, so that cells a routine blanks differ from cells it leaves alone.
    machine.screen.write(std::string(platform::kColumns, 'x'));
  }
  // The keys must be waiting before the call, which reads them as it runs.
  for (const int key : keys) machine.keys.press(key);
  // Read after the filling, so that only the work of the call itself is counted.
  const std::uint64_t before = machine.screen.work_done();
  call();
  written = machine.screen.work_done() - before;
  // A key left over would mean that the call returned before it had handled them all.
  EXPECT_TRUE(machine.keys.exhausted());
  const auto memory = machine.screen.memory();
  // Two bytes for each cell are compared, then the row and column after an @ sign.
  return std::string(memory.begin(), memory.begin() + 2 * platform::kCells) + "@" +
         std::to_string(machine.screen.row()) + "," + std::to_string(machine.screen.column());
}

TEST(HugeSizes, CostWhatTheScreenShows) {
  const std::vector<std::string> items = {"", "Apples", "Pears "};
  const std::vector<std::string> names = {"", "ONE.HTM", "TWO.HTM", "THREE.HTM"};
  const auto menu = [&](float count) {
    // count is copied because it ends with the outer lambda; items outlives the cases and is held
    // by reference.
    return [&items, count] {
      // Declared inside, so the huge and the fitting run both start from choice 1.
      float choice = 1;
      ChooseFromMenu("Fruit", items, count, 5, 3, 15, 1, 0, 7, choice);
    };
  };
  const auto pick = [&](float width, float height) {
    return [&names, width, height] {
      float chosen = 1;
      PickFromList(names, 3, 2, 6, width, height, chosen);
    };
  };
  const std::vector<Case> cases = {
      {"region of 1e9 rows",
       {},
       [] { ClearRegion(1, 1, 80, 1e9f); },
       [] { ClearRegion(1, 1, 80, 26); }},
      {"region of 1e9 columns and rows",
       {},
       [] { ClearRegion(1, 1, 1e9f, 1e9f); },
       [] { ClearRegion(1, 1, 81, 26); }},
      {"region from far above",
       {},
       [] { ClearRegion(3, -1e9f, 9, 4); },
       [] { ClearRegion(3, -1, 9, 4); }},
      {"menu of 1e9 items", {platform::kKeyDown, platform::kKeyEsc}, menu(1e9f), menu(23)},
      {"pick list 1e9 rows high",
       {platform::kKeyDown, platform::kKeyPgDn, platform::kKeyEnd, platform::kKeyEnter},
       pick(15, 1e9f),
       pick(15, 20)},
      {"pick list 1e9 columns wide",
       {platform::kKeyDown, platform::kKeyEnter},
       pick(1e9f, 10),
       pick(2000, 10)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::uint64_t huge_written = 0;
    std::uint64_t fitting_written = 0;
    const std::string huge = screen_after(c.keys, c.huge, huge_written);
    const std::string fitting = screen_after(c.keys, c.fitting, fitting_written);
    // The limit catches a routine that clips its output but still walks the full size.
    EXPECT_LT(huge_written, kMostCharacters);
    EXPECT_EQ(huge, fitting);
  }
}

}  // namespace
}  // namespace kalvent::toolkit
