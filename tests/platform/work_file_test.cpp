// The run's own work files: made only where nothing stands, reached only
// through their descriptors, and gone on every way out.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "platform/terminal/signals.h"
#include "temp_dir.h"
#include <kalvent/platform/dos/command_interpreter.h>
#include <kalvent/platform/dos/files.h>
#include <kalvent/platform/dos/work_file.h>
#include <kalvent/platform/headless.h>

namespace kalvent::platform {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

std::size_t entries_here() {
  return static_cast<std::size_t>(
      std::distance(fs::directory_iterator("."), fs::directory_iterator()));
}

TEST(WorkFile, IsReadAndWrittenThroughItsDescriptorAndGoesAtTheEnd) {
  testing::ScopedTempDir dir;
  {
    WorkFile file("kalvent.$$$");
    EXPECT_TRUE(fs::is_regular_file("kalvent.$$$"));
    FileWriter writer(file);
    writer.write("first line\r\nsecond");
    writer.flush();
    ByteFile bytes(file);
    EXPECT_EQ(bytes.read(1, 100), "first line\r\nsecond");
    TextReader text(file);
    EXPECT_EQ(text.read_line(), "first line");
    EXPECT_EQ(text.read_line(), "second");
  }
  EXPECT_EQ(entries_here(), 0u);

  WorkFile removed("DIR.TMP");
  removed.remove();
  EXPECT_FALSE(fs::exists("DIR.TMP"));
  removed.remove();  // once gone, nothing more to do
}

// What took the work file's place since is someone else's: it stays.
TEST(WorkFile, NeverDeletesWhatTookItsPlace) {
  testing::ScopedTempDir dir;
  write_file("users.txt", "the user's bytes");
  {
    WorkFile file("kalvent.$$$");
    fs::rename("users.txt", "kalvent.$$$");
  }
  EXPECT_EQ(read_file("kalvent.$$$"), "the user's bytes");
  WorkFile file("DIR.TMP");
  fs::remove("DIR.TMP");
  write_file("DIR.TMP", "new");
  file.remove();
  EXPECT_EQ(read_file("DIR.TMP"), "new");
}

// Ctrl-C, SIGTERM or a hang-up in the middle of a pass: the handlers delete
// the work files that still stand as made, and only those.
TEST(WorkFile, AnEndingSignalDeletesTheStandingWorkFiles) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    testing::ScopedTempDir dir;
    write_file("users.txt", "the user's bytes");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const TerminalSignals signals(EmergencyRestore{-1, {}, {}, {}, -1});
      const WorkFile temporary("kalvent.$$$");
      const WorkFile replaced("DIR.TMP");
      ::rename("users.txt", "DIR.TMP");
      ::raise(signal);
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
    EXPECT_FALSE(fs::exists("kalvent.$$$"));
    EXPECT_EQ(read_file("DIR.TMP"), "the user's bytes");
  }
}

// A redirection into the work file's name goes through its descriptor, so
// the listing reaches the file the run made and no other.
TEST(WorkFile, ARedirectionIntoItsNameWritesThroughItsDescriptor) {
  testing::ScopedTempDir dir;
  install_headless();
  write_file("INDEX.HTM", "x");
  WorkFile listing("DIR.TMP");
  {
    FileWriter stale(listing);
    stale.write(std::string(10000, 's'));
    stale.flush();
  }
  run_command("DIR *.*>dir.tmp", &listing);
  TextReader reader(listing);
  std::string text;
  while (!reader.at_end()) text += reader.read_line() + "\n";
  EXPECT_NE(text.find("INDEX    HTM"), std::string::npos) << text;
  EXPECT_EQ(text.find("DIR      TMP"), std::string::npos) << text;
  EXPECT_EQ(text.find("ssss"), std::string::npos) << "the old bytes are gone";
  EXPECT_EQ(entries_here(), 2u) << "no dir.tmp beside DIR.TMP";
}

}  // namespace
}  // namespace kalvent::platform
