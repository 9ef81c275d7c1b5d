// Fatal reports of programs built on the toolkit: each names the program as
// it was started, and a key read before the program installed a machine is
// a fatal error that says what to install.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "run_process.h"
#include "temp_dir.h"
#include <kalvent/platform/fatal_error.h>

namespace kalvent {
namespace {

using testing::run_process;

TEST(FatalReport, NamesTheProgramAsItWasStarted) {
  const testing::ScopedTempDir dir;
  const auto own = run_process({KALVENT_OWN_PROGRAM, "table"});
  EXPECT_EQ(own.status, 2);
  EXPECT_EQ(own.err, "own_program: File not found: 'NOPE.DBF'\n");

  std::filesystem::create_symlink(KALVENT_OWN_PROGRAM, "my-tool");
  const auto renamed = run_process({(dir.path() / "my-tool").string(), "table"});
  EXPECT_EQ(renamed.status, 2);
  EXPECT_EQ(renamed.err, "my-tool: File not found: 'NOPE.DBF'\n");
  EXPECT_FALSE(std::filesystem::exists("NOPE.DBF"));
}

TEST(FatalReport, AKeyReadWithoutAMachineSaysWhatToInstall) {
  const testing::ScopedTempDir dir;
  const auto result = run_process({KALVENT_OWN_PROGRAM, "keys"});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err,
            "own_program: No keyboard installed: create a platform::TerminalMachine "
            "first (tests: platform::install_headless())\n");
}

}  // namespace
}  // namespace kalvent
