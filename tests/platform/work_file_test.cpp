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

// A work folder with files and a sub-folder in it: an ending signal deletes
// it all through the folder's own descriptor, and the end of the object
// does the same.
TEST(WorkFolder, GoesWithWhatItHoldsAtItsEndAndOnAnEndingSignal) {
  for (const int signal : {0, SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    testing::ScopedTempDir dir;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const TerminalSignals signals(EmergencyRestore{-1, {}, {}, {}, -1});
      {
        const WorkFolder folder(dir.path(), "work-");
        for (int i = 0; i < 300; ++i) write_file(folder.path() / ("FILE" + std::to_string(i)), "x");
        fs::create_directories(folder.path() / "inner" / "deeper");
        write_file(folder.path() / "inner" / "deeper" / "SCR.IMG", "picture");
        fs::create_symlink(dir.path(), folder.path() / "outside");
        if (signal != 0) ::raise(signal);
      }
      ::_exit(0);
    }
    write_file("kept.txt", "the user's bytes");
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    if (signal == 0) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    } else {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
    }
    EXPECT_EQ(entries_here(), 1U);
    EXPECT_EQ(read_file("kept.txt"), "the user's bytes");
  }
}

// A folder that took the work folder's place is not the handlers' to empty.
TEST(WorkFolder, NeverDeletesWhatTookItsPlace) {
  testing::ScopedTempDir dir;
  fs::path moved;
  {
    const WorkFolder folder(dir.path(), "work-");
    EXPECT_TRUE(fs::is_directory(folder.path()));
    EXPECT_EQ(folder.path().parent_path(), dir.path());
    EXPECT_TRUE(folder.path().filename().string().starts_with("work-"));
    moved = dir.path() / "moved";
    fs::rename(folder.path(), moved);
    fs::create_directory(folder.path());
    write_file(folder.path() / "users.txt", "the user's bytes");
    remove_work_files_now();
    EXPECT_EQ(read_file(folder.path() / "users.txt"), "the user's bytes");
  }
  EXPECT_TRUE(fs::is_directory(moved));
  EXPECT_EQ(entries_here(), 2U);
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
