// CreateTable killed at any system call: the new table's name holds the whole
// table or nothing, and the staging file the kill left goes at the next
// table made in the folder.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>

#include "kill_at_call.h"
#include "temp_dir.h"
#include <kalvent/platform/machine.h>
#include <kalvent/toolkit/dbase.h>

namespace kalvent::toolkit {
namespace {

namespace fs = std::filesystem;
using testing::read_file;

void create(const char* name) {
  CreateTable(name, {{}, MakeField("NAME", 'C', 10), MakeField("QTY", 'N', 5)});
}

std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

class CreateTableCrash : public ::testing::Test {
 protected:
  void SetUp() override { platform::machine().set_date({2026, 12, 25}); }
  void TearDown() override { platform::machine().reset(); }

  testing::ScopedTempDir dir_;
};

TEST_F(CreateTableCrash, AKillLeavesTheWholeTableOrNoneAndTheNextCreateLeavesNothingElse) {
  const testing::KillOutcome whole = testing::kill_at_call(0, [] { create("NEW.DBF"); });
  ASSERT_EQ(whole.exit_status, 0);
  const std::string table = read_file("NEW.DBF");
  ASSERT_FALSE(table.empty());

  int left_staging = 0;
  for (const std::int64_t call : testing::calls_to_kill_at(whole.calls, testing::kill_trials(60))) {
    SCOPED_TRACE("killed at call " + std::to_string(call) + " of " + std::to_string(whole.calls));
    for (const std::string& name : names_in(".")) fs::remove_all(name);
    testing::kill_at_call(call, [] { create("NEW.DBF"); });
    const bool made = fs::exists("NEW.DBF");
    if (made) {
      EXPECT_EQ(read_file("NEW.DBF"), table);
    }
    std::set<std::string> others = names_in(".");
    others.erase("NEW.DBF");
    EXPECT_LE(others.size(), 1u);
    left_staging += !others.empty();

    create("NEXT.DBF");
    std::set<std::string> expected = {"NEXT.DBF"};
    if (made) expected.insert("NEW.DBF");
    EXPECT_EQ(names_in("."), expected);
  }
  // Some kills fell while the staging file had its name.
  EXPECT_GT(left_staging, 0);
}

}  // namespace
}  // namespace kalvent::toolkit
