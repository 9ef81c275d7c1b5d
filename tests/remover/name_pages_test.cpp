// The pages of a listing too long for one pick list.
#include "remover/name_pages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kalvent::remover {
namespace {

TEST(NamePages, PagesOfAListing) {
  struct Case {
    std::int64_t index;
    std::int64_t total;
    std::int64_t first;
    std::int64_t last;
    std::int64_t entries;
  };
  for (const Case& c : std::vector<Case>{
           {1, 3, 1, 3, 3},                  // a short folder is one list, as always
           {32767, 32767, 1, 32767, 32767},  // so is the longest one list holds
           {1, 32768, 1, 1000, 1001},        // past it: a page and the entry on
           {1000, 40000, 1, 1000, 1001},
           {1001, 40000, 1001, 2000, 1002},  // the entry back, the names, the entry on
           {40000, 40000, 39001, 40000, 1001},
           {99999, 40000, 39001, 40000, 1001},  // outside counts as the nearest
           {0, 40000, 1, 1000, 1001},
           {32768, 32768, 32001, 32768, 769},
       }) {
    const NamePage page = PageOf(c.index, c.total);
    EXPECT_EQ(page.first, c.first) << c.index << " of " << c.total;
    EXPECT_EQ(page.last, c.last) << c.index << " of " << c.total;
    EXPECT_EQ(page.entries(), c.entries) << c.index << " of " << c.total;
  }
}

TEST(NamePages, EntriesTurnAndNameTheirRanges) {
  std::vector<std::string> names{""};
  for (int i = 1; i <= 40000; ++i) names.push_back("F" + std::to_string(i) + ".HTM");

  const NamePage middle = PageOf(1500, 40000);
  const std::vector<std::string> entries = PageEntries(names, middle);
  ASSERT_EQ(static_cast<std::int64_t>(entries.size()), middle.entries() + 1);
  EXPECT_EQ(entries[1], "< 1-1000");
  EXPECT_EQ(entries[2], "F1001.HTM");
  EXPECT_EQ(entries[1001], "F2000.HTM");
  EXPECT_EQ(entries[1002], "> 2001-3000");
  EXPECT_EQ(middle.name_at(1), 0);
  EXPECT_EQ(middle.name_at(2), 1001);
  EXPECT_EQ(middle.name_at(1001), 2000);
  EXPECT_EQ(middle.name_at(1002), 0);
  EXPECT_EQ(middle.entry_of(1500), 501);

  const std::vector<std::string> last = PageEntries(names, PageOf(40000, 40000));
  EXPECT_EQ(last[1], "< 38001-39000");
  EXPECT_EQ(last.back(), "F40000.HTM");
}

}  // namespace
}  // namespace kalvent::remover
