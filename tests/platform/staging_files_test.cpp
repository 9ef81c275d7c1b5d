// The staging files a killed writer leaves: the next writer in the folder
// removes them, never one that a live writer holds, never anything else.
// This program puts its own fcntl(2) before the C library's, so that a
// sweeper can be made to come at the very moment between two calls.
#include "platform/dos/staging_files.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "in_child.h"
#include "run_process.h"
#include "temp_dir.h"
#include <kalvent/platform/dos/files.h>
#include <kalvent/platform/dos/kept_file.h>
#include <kalvent/platform/file_descriptor.h>

namespace {

// Runs once, just before the next fcntl(2) call of the command it waits for.
struct LockHook {
  // An empty action is what leaves the hook unarmed; command is looked at only while an action is
  // set.
  int command = 0;
  std::function<void()> action;
};

LockHook hook;

}  // namespace

// The dynamic linker finds a program's own symbol before the C library's, so library code calling
// fcntl lands here too. It needs C linkage for the names to match.
extern "C" int fcntl(int fd, int command, ...) {
  // RTLD_NEXT looks past this program for the next definition; a plain lookup could find this
  // function again and recurse.
  static auto* const real = reinterpret_cast<int (*)(int, int, ...)>(::dlsym(RTLD_NEXT, "fcntl"));
  va_list arguments;
  va_start(arguments, command);
  void* argument = va_arg(arguments, void*);
  va_end(arguments);
  if (hook.action && command == hook.command) {
    // Moved out and disarmed before it runs, so an fcntl call made by the action goes straight to
    // the real one instead of starting the action again.
    const std::function<void()> action = std::move(hook.action);
    hook = {};
    action();
  }
  // The caller's descriptor was opened before the action ran, so the lock lands on that file even
  // if its name is now gone or taken.
  return real(fd, command, argument);
}

namespace kalvent::platform {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::ScopedTempDir;
using testing::write_file;

// Six letters or digits follow the dash; the near misses in OtherNamesAreNeverTouched each break
// this form somewhere.
constexpr const char* kLeftName = ".kalvent-ab12CD";

std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// Judges by name alone and opens nothing, so files that are locked and files left behind both show
// up.
std::set<std::string> staging_names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const std::string& name : names_in(folder)) {
    if (is_staging_name(name, kStagingPrefix)) names.insert(name);
  }
  return names;
}

struct Writer {
  const char* what;
  // The one name a write should add to the folder; the tests build their expected listings from
  // it.
  const char* target;
  std::function<void()> write;
};

// Every way the file layer stages a file, each writing in the current folder.
const std::vector<Writer> kWriters = {
    {"a new file, unnamed staging", "OUT.HTM",
     [] {
       NewFile file("OUT.HTM");
       file.write("new");
       file.commit();
     }},
    {"a new file, hidden staging", "OUT.HTM",
     [] {
       // Staged under a name that staging_names_in can see, which the test with a pending file
       // depends on.
       NewFile file("OUT.HTM", NewFile::Staging::kHidden);
       file.write("new");
       file.commit();
     }},
    {"a file made whole", "NEW.DBF", [] { create_file_whole("NEW.DBF", "new"); }},
    {"a kept file", "TMP.$$$", [] { write_kept_file("TMP.$$$", "SIGnew", "SIG"); }},
};

TEST(StagingFiles, OneLeftByAKilledWriterGoesAtTheNextWriteInItsFolder) {
  for (const Writer& writer : kWriters) {
    SCOPED_TRACE(writer.what);
    const ScopedTempDir dir;
    write_file(kLeftName, "left by a killed writer");
    fs::create_directory("elsewhere");
    // The same name one folder down shows that a sweep does not descend.
    write_file(fs::path("elsewhere") / kLeftName, "in another folder");
    writer.write();
    // Comparing the whole listing also catches a staging name the writer itself might leave.
    EXPECT_EQ(names_in("."), (std::set<std::string>{writer.target, "elsewhere"}));
    EXPECT_EQ(names_in("elsewhere"), std::set<std::string>{kLeftName});
  }
}

// One that took a read-only target's mode before the kill, found by a
// writer that may not write it: read, locked to read, and removed.
TEST(StagingFiles, OneLeftReadOnlyGoesToo) {
  for (const Writer& writer : kWriters) {
    SCOPED_TRACE(writer.what);
    const ScopedTempDir dir;
    write_file(kLeftName, "left");
    fs::permissions(kLeftName,
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // The check needs an ordinary user, since root may open a file for writing whatever its mode.
    // Removing the file takes write permission on the folder, not on the file.
    const std::string report =
        testing::in_child([&] { testing::become_ordinary_user(dir.path()); },
                          [&]() -> std::string {
                            writer.write();
                            return fs::exists(kLeftName) ? "left in place" : "";
                          });
    EXPECT_EQ(report, "");
  }
}

// A staging file locked by another open file of this process or of another.
class LiveWriter {
 public:
  explicit LiveWriter(bool in_another_process) {
    if (!in_another_process) {
      file_ = open_retrying(kLeftName, O_RDWR | O_CREAT | O_EXCL, 0600);
      // The lock belongs to the open file, not to the process, so it also holds against a sweep by
      // this same process. It lasts as long as file_ stays open.
      EXPECT_TRUE(hold_staging_lock(file_.get()));
      return;
    }
    // The child reports on ready whether it got the lock, then blocks on release until the parent
    // closes its end.
    int ready[2];
    int release[2];
    EXPECT_EQ(::pipe(ready), 0);
    EXPECT_EQ(::pipe(release), 0);
    child_ = testing::fork_test_child();
    if (child_ == 0) {
      const FileDescriptor file = open_retrying(kLeftName, O_RDWR | O_CREAT | O_EXCL, 0600);
      const char held = hold_staging_lock(file.get()) ? 'y' : 'n';
      ::close(release[1]);
      if (::write(ready[1], &held, 1) != 1) ::_exit(1);
      char ignored = 0;
      // End of file comes only when every copy of the write end is closed, which is why the child
      // has closed its own. A signal merely restarts the read.
      while (::read(release[0], &ignored, 1) < 0 && errno == EINTR) {
      }
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    release_ = FileDescriptor(release[1]);
    char held = 0;
    // Waits until the child has tried the lock, so no sweep can come before it. If the child dies
    // first, the read returns 0 and the test fails instead of hanging.
    EXPECT_EQ(::read(ready[0], &held, 1), 1);
    EXPECT_EQ(held, 'y');
    ::close(ready[0]);
  }
  LiveWriter(const LiveWriter&) = delete;
  LiveWriter& operator=(const LiveWriter&) = delete;
  ~LiveWriter() {
    if (child_ <= 0) return;
    // Must come before waitpid: the child exits only once this end closes, and the member's own
    // destructor would run too late.
    static_cast<void>(release_.close());
    int status = 0;
    ::waitpid(child_, &status, 0);
  }

 private:
  FileDescriptor file_;
  pid_t child_ = -1;
  FileDescriptor release_;
};

TEST(StagingFiles, OneALiveWriterHoldsIsLeftAlone) {
  for (const bool in_another_process : {false, true}) {
    for (const Writer& writer : kWriters) {
      SCOPED_TRACE(std::string(writer.what) +
                   (in_another_process ? ", held by another process" : ", held by this process"));
      const ScopedTempDir dir;
      // Declared after dir, so it is destroyed first and the lock is gone before the folder is
      // cleaned up.
      const LiveWriter live(in_another_process);
      writer.write();
      EXPECT_EQ(names_in("."), (std::set<std::string>{writer.target, kLeftName}));
    }
  }
}

TEST(StagingFiles, AWriterStillWritingFinishesWhileOthersWriteBesideIt) {
  for (const Writer& writer : kWriters) {
    SCOPED_TRACE(writer.what);
    const ScopedTempDir dir;
    NewFile pending("LATER.HTM", NewFile::Staging::kHidden);
    pending.write("later");
    const std::set<std::string> staged = staging_names_in(".");
    ASSERT_EQ(staged.size(), 1u);
    writer.write();
    // An unchanged set shows two things: the pending file survived the other writer's sweep, and
    // that writer left no staging file.
    EXPECT_EQ(staging_names_in("."), staged);
    pending.commit();
    EXPECT_EQ(read_file("LATER.HTM"), "later");
    EXPECT_EQ(names_in("."), (std::set<std::string>{writer.target, "LATER.HTM"}));
  }
}

TEST(StagingFiles, OtherNamesAreNeverTouched) {
  const std::vector<std::string> files = {
      ".kalvent-notes.txt", "kalvent-abc123",  ".kalvent-ab12C",  ".kalvent-ab12CDE",
      ".kalvent-ab_2CD",    ".kalvent-ab12C.", ".KALVENT-ab12CD",
  };
  for (const Writer& writer : kWriters) {
    SCOPED_TRACE(writer.what);
    const ScopedTempDir dir;
    for (const std::string& name : files) write_file(name, name);
    // From here the names have the right form, but belong to a directory, two links and a pipe.
    fs::create_directory(".kalvent-dir123");
    fs::create_symlink(".kalvent-notes.txt", ".kalvent-lnk123");
    fs::create_symlink("nowhere", ".kalvent-dngl12");
    // A plain open for reading would block on a pipe with no writer, so a sweeper that did so
    // would hang here.
    ASSERT_EQ(::mkfifo(".kalvent-fifo12", 0600), 0);
    const std::set<std::string> before = names_in(".");
    writer.write();
    std::set<std::string> expected = before;
    expected.insert(writer.target);
    EXPECT_EQ(names_in("."), expected);
    for (const std::string& name : files) EXPECT_EQ(read_file(name), name);
  }
}

TEST(StagingFiles, AFileSweptBeforeItsWriterLocksItIsMadeAgain) {
  const ScopedTempDir dir;
  std::set<std::string> swept;
  // The sweeper comes between the writer's open and its lock.
  hook = {F_OFD_SETLKW, [&] {
            swept = staging_names_in(".");
            sweep_staging_files(".", kStagingPrefix);
          }};
  // The first file loses its name just before its lock is granted, so a lock alone proves nothing.
  // The hook fires once, and the second attempt runs undisturbed.
  const std::optional<StagingFile> made = make_staging_file(".", kStagingPrefix, 0600);
  ASSERT_TRUE(made);
  EXPECT_EQ(swept.size(), 1u) << "the sweeper came";
  const std::string name = fs::path(made->path).filename().string();
  EXPECT_FALSE(swept.contains(name));
  EXPECT_EQ(staging_names_in("."), std::set<std::string>{name});
  // The path must lead to the very file held open, not merely to one of the same name.
  EXPECT_EQ(identity_of(made->path), identity_of("", made->file.get()));
  // And it is held now.
  sweep_staging_files(".", kStagingPrefix);
  EXPECT_EQ(staging_names_in("."), std::set<std::string>{name});
}

TEST(StagingFiles, ASweeperRemovesOnlyTheFileItLocked) {
  const ScopedTempDir dir;
  write_file(kLeftName, "left");
  // This name is not of the staging form, so only the rename below puts the file in the sweeper's
  // way.
  write_file("NEWCOMER", "newcomer");
  // Another file takes the name while the sweeper locks the one it opened.
  hook = {F_OFD_SETLK, [] { fs::rename("NEWCOMER", kLeftName); }};
  sweep_staging_files(".", kStagingPrefix);
  EXPECT_FALSE(hook.action) << "the sweeper locked nothing";
  // A sweeper that removed by name, without checking that the name still led to its locked file,
  // would have deleted this one.
  EXPECT_EQ(read_file(kLeftName), "newcomer");
  // Nobody holds the newcomer either: the next sweep takes it.
  sweep_staging_files(".", kStagingPrefix);
  EXPECT_FALSE(fs::exists(kLeftName));
}

TEST(StagingFiles, AFolderThatCannotBeListedIsNoFailure) {
  const ScopedTempDir dir;
  // A missing folder would set ENOENT, so finding EINTR afterwards shows that the caller's errno
  // was kept.
  errno = EINTR;
  sweep_staging_files("missing", kStagingPrefix);
  EXPECT_EQ(errno, EINTR);
}

}  // namespace
}  // namespace kalvent::platform
