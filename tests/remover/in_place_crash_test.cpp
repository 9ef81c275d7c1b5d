// kalvent --in-place killed at any of its system calls: each file is always
// its old bytes or the cleaned ones, and no copy of it stays beside it. A
// cleaned copy has a hidden name only from its link to the rename that
// follows at once, so a kill can leave one only as the rename starts.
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

#include "kill_at_call.h"
#include "remover/batch.h"
#include "strip_reference.h"
#include "temp_dir.h"
#include <kalvent/platform/file_descriptor.h>

namespace kalvent {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

// A run may make a few calls more than the one that counted them (a large
// file's two passes meet at other calls from run to run).
constexpr std::int64_t kSpareCalls = 8;
constexpr std::int64_t kMostTrials = 150;
constexpr std::uint32_t kMostRounds = 4;

bool is_rename(long call) {
#ifdef SYS_rename
  if (call == SYS_rename) return true;
#endif
  return call == SYS_renameat || call == SYS_renameat2;
}

bool is_sync(long call) { return call == SYS_fsync || call == SYS_syncfs; }

std::vector<std::string> others_in(const fs::path& folder, const std::vector<std::string>& files) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (std::ranges::find(files, name) == files.end()) names.push_back(name);
  }
  return names;
}

void clean_in_place(const std::vector<std::string>& files) {
  std::vector<const char*> arguments = {"kalvent", "--quiet", "--in-place"};
  for (const std::string& file : files) arguments.push_back(file.c_str());
  if (remover::RunProgram(arguments, [] { return 0; }) != 0) throw std::runtime_error("failed");
}

// One file alone, and several that are committed as a group: their syncs
// come first, then each link and rename.
class InPlaceCrash : public ::testing::TestWithParam<std::vector<std::string>> {};

INSTANTIATE_TEST_SUITE_P(Files, InPlaceCrash,
                         ::testing::Values(std::vector<std::string>{"BOOKMARK.HTM"},
                                           std::vector<std::string>{"A.HTM", "B.HTM", "C.HTM"}),
                         [](const auto& info) { return std::to_string(info.param.size()); });

TEST_P(InPlaceCrash, AKillAtAnyCallLeavesTheOldFileOrTheCleanedOneAndNoCopy) {
  const std::vector<std::string>& files = GetParam();
  testing::ScopedTempDir dir;
  if (!platform::open_retrying(".", O_TMPFILE | O_RDWR, 0600)) {
    GTEST_SKIP() << "no unnamed files here: the staging file has a name throughout";
  }
  const std::string old =
      read_file(fs::path(KALVENT_FIXTURES_DIR) / "bookmarks/netscape4-1999-aliasid-dd.html");
  const auto write_old = [&] {
    for (const std::string& file : files) write_file(file, old);
  };
  const auto run = [&] { clean_in_place(files); };
  write_old();
  const testing::KillOutcome whole = testing::kill_at_call(0, run);
  ASSERT_EQ(whole.exit_status, 0);
  const std::string cleaned = read_file(files.front());
  ASSERT_EQ(cleaned, testing::clean_by_rules(old));
  ASSERT_NE(cleaned, old);

  // A call's place moves by one or two from run to run, so the kills go
  // round again until they have fallen on each call of the commit.
  std::set<long> killed_entering;
  const auto on_commit = [&] {
    return std::ranges::any_of(killed_entering, is_sync) && killed_entering.contains(SYS_linkat) &&
           std::ranges::any_of(killed_entering, is_rename) &&
           (files.size() > 1 || killed_entering.contains(SYS_fsync));
  };
  for (std::uint32_t round = 1; round <= kMostRounds && !on_commit(); ++round) {
    for (const std::int64_t call :
         testing::calls_to_kill_at(whole.calls + kSpareCalls, kMostTrials, round)) {
      SCOPED_TRACE("killed at call " + std::to_string(call) + " of " + std::to_string(whole.calls));
      write_old();
      const testing::KillOutcome outcome = testing::kill_at_call(call, run);
      const std::vector<std::string> others = others_in(dir.path(), files);
      if (outcome.killed) killed_entering.insert(outcome.call_number);
      // Files are renamed in their order, each only once all are on the disk.
      bool old_seen = false;
      for (const std::string& file : files) {
        const std::string now = read_file(file);
        EXPECT_TRUE(now == old || now == cleaned)
            << file << ": a torn file of " << now.size() << " bytes";
        if (!outcome.killed) {
          EXPECT_EQ(now, cleaned) << file;
        }
        if (old_seen) {
          EXPECT_EQ(now, old) << file << " renamed before the one before it";
        }
        old_seen = old_seen || now == old;
      }
      if (outcome.killed && is_rename(outcome.call_number)) {
        // The one moment a copy has a name: the file it is for is still old.
        EXPECT_TRUE(old_seen);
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
