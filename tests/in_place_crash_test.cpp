// kalvent --in-place killed at any of its system calls: the file is always
// its old bytes or the cleaned ones, and no copy of it stays beside it. The
// cleaned copy has a hidden name only from its link to the rename that
// follows at once, so a kill can leave it only as the rename starts.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/syscall.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/file_descriptor.h"
#include "remover/batch.h"
#include "tests/kill_at_call.h"
#include "tests/strip_reference.h"
#include "tests/temp_dir.h"

namespace kalvent {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

constexpr const char* kFile = "BOOKMARK.HTM";
// The passes' two threads meet at other calls from run to run, so a run may
// make a few calls more than the one that counted them.
constexpr std::int64_t kSpareCalls = 8;
constexpr std::int64_t kMostTrials = 150;
constexpr std::uint32_t kMostRounds = 4;

bool is_rename(long call) {
#ifdef SYS_rename
  if (call == SYS_rename) return true;
#endif
  return call == SYS_renameat || call == SYS_renameat2;
}

std::vector<std::string> others_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name != kFile) names.push_back(name);
  }
  return names;
}

void clean_in_place() {
  const std::array<const char*, 4> arguments = {"kalvent", "--quiet", "--in-place", kFile};
  if (remover::RunProgram(arguments, [] { return 0; }) != 0) throw std::runtime_error("failed");
}

TEST(InPlaceCrash, AKillAtAnyCallLeavesTheOldFileOrTheCleanedOneAndNoCopy) {
  testing::ScopedTempDir dir;
  if (!platform::open_retrying(".", O_TMPFILE | O_RDWR, 0600)) {
    GTEST_SKIP() << "no unnamed files here: the staging file has a name throughout";
  }
  const std::string old =
      read_file(fs::path(KALVENT_FIXTURES_DIR) / "bookmarks/netscape4-1999-aliasid-dd.html");
  write_file(kFile, old);
  const testing::KillOutcome whole = testing::kill_at_call(0, clean_in_place);
  ASSERT_EQ(whole.exit_status, 0);
  const std::string cleaned = read_file(kFile);
  ASSERT_EQ(cleaned, testing::clean_by_rules(old));
  ASSERT_NE(cleaned, old);

  // A call's place moves by one or two from run to run, so the kills go
  // round again until they have fallen on each call of the commit.
  std::set<long> killed_entering;
  const auto on_commit = [&] {
    return killed_entering.contains(SYS_fsync) && killed_entering.contains(SYS_linkat) &&
           std::ranges::any_of(killed_entering, is_rename);
  };
  for (std::uint32_t round = 1; round <= kMostRounds && !on_commit(); ++round) {
    for (const std::int64_t call :
         testing::calls_to_kill_at(whole.calls + kSpareCalls, kMostTrials, round)) {
      SCOPED_TRACE("killed at call " + std::to_string(call) + " of " + std::to_string(whole.calls));
      write_file(kFile, old);
      const testing::KillOutcome outcome = testing::kill_at_call(call, clean_in_place);
      const std::string now = read_file(kFile);
      EXPECT_TRUE(now == old || now == cleaned) << "a torn file of " << now.size() << " bytes";
      const std::vector<std::string> others = others_in(dir.path());
      if (!outcome.killed) {
        EXPECT_EQ(now, cleaned);
      } else {
        killed_entering.insert(outcome.call_number);
      }
      if (outcome.killed && is_rename(outcome.call_number)) {
        // The one moment the copy has a name: the file is still the old one.
        EXPECT_EQ(now, old);
        EXPECT_LE(others.size(), 1u);
      } else {
        EXPECT_EQ(others, std::vector<std::string>{})
            << "left by a kill entering call number " << outcome.call_number;
      }
      for (const std::string& name : others) fs::remove(name);
    }
  }
  EXPECT_TRUE(on_commit()) << "no kill fell on one of the commit's sync, link and rename";
}

}  // namespace
}  // namespace kalvent
