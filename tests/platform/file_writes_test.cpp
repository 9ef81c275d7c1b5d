// Writes as the kernel may answer them: short, interrupted, taking no bytes,
// and the calls that make a replaced file safe on the disk. This program puts
// its own write(2), pwrite(2), fsync(2), syncfs(2), linkat(2) and rename(2) before the C
// library's; they pass every call on unless a test has armed a fault.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fatal_error_of.h"
#include "temp_dir.h"
#include <kalvent/platform/dos/command_interpreter.h>
#include <kalvent/platform/dos/files.h>
#include <kalvent/platform/fatal_error.h>
#include <kalvent/platform/file_descriptor.h>

namespace {

// What the wrappers do to the calls on the descriptors they watch.
struct Faults {
  // Descriptors above 2 (files, not the test's own output), or just this one.
  int only_fd = -1;
  int zero_writes = 0;         // writes that take no bytes
  int interrupted_writes = 0;  // writes that fail with EINTR before they start
  std::size_t most_per_write = 0;
  int link_error = 0;  // linkat(2) fails with it
  int syncfs_error = 0;
  int failing_fsync = 0;  // the fsync(2) call, counted from 1, that fails with EIO
  int fsyncs = 0;
  bool record = false;
  std::vector<std::string> calls;  // "linkat", "fsync", "rename"

  bool watched(int fd) const { return only_fd >= 0 ? fd == only_fd : fd > 2; }
};

Faults faults;

template <typename Function>
Function* next_definition(const char* name) {
  return reinterpret_cast<Function*>(::dlsym(RTLD_NEXT, name));
}

// The fault to apply to a write of `size` bytes: -1 with errno, 0, or the
// count to pass on.
ssize_t faulted_size(int fd, std::size_t& size) {
  if (!faults.watched(fd)) return 1;
  if (faults.interrupted_writes > 0) {
    --faults.interrupted_writes;
    errno = EINTR;
    return -1;
  }
  if (faults.zero_writes > 0 && size > 0) {
    --faults.zero_writes;
    return 0;
  }
  if (faults.most_per_write > 0) size = std::min(size, faults.most_per_write);
  return 1;
}

}  // namespace

extern "C" ssize_t write(int fd, const void* data, std::size_t size) {
  static auto* const real = next_definition<ssize_t(int, const void*, std::size_t)>("write");
  if (const ssize_t fault = faulted_size(fd, size); fault <= 0) return fault;
  return real(fd, data, size);
}

extern "C" ssize_t pwrite(int fd, const void* data, std::size_t size, off_t offset) {
  static auto* const real =
      next_definition<ssize_t(int, const void*, std::size_t, off_t)>("pwrite");
  if (const ssize_t fault = faulted_size(fd, size); fault <= 0) return fault;
  return real(fd, data, size, offset);
}

extern "C" int fsync(int fd) {
  static auto* const real = next_definition<int(int)>("fsync");
  if (faults.record) faults.calls.emplace_back("fsync");
  if (++faults.fsyncs == faults.failing_fsync) {
    errno = EIO;
    return -1;
  }
  return real(fd);
}

extern "C" int syncfs(int fd) noexcept {
  static auto* const real = next_definition<int(int)>("syncfs");
  if (faults.record) faults.calls.emplace_back("syncfs");
  if (faults.syncfs_error != 0) {
    errno = faults.syncfs_error;
    return -1;
  }
  return real(fd);
}

extern "C" int linkat(int from_dir, const char* from, int to_dir, const char* to,
                      int flags) noexcept {
  static auto* const real = next_definition<int(int, const char*, int, const char*, int)>("linkat");
  if (faults.record) faults.calls.emplace_back("linkat");
  if (faults.link_error != 0) {
    errno = faults.link_error;
    return -1;
  }
  return real(from_dir, from, to_dir, to, flags);
}

extern "C" int rename(const char* from, const char* to) noexcept {
  static auto* const real = next_definition<int(const char*, const char*)>("rename");
  if (faults.record) faults.calls.emplace_back("rename");
  return real(from, to);
}

namespace kalvent::platform {
namespace {

namespace fs = std::filesystem;
using testing::fatal_error_of;
using testing::read_file;
using testing::ScopedTempDir;
using testing::write_file;

class FileWrites : public ::testing::Test {
 protected:
  FileWrites() { faults = Faults(); }
  ~FileWrites() override { faults = Faults(); }

  // Names in the directory beside the given ones: staging files left behind.
  static std::vector<std::string> other_names(const std::vector<std::string>& expected) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(".")) {
      const std::string name = entry.path().filename().string();
      if (std::find(expected.begin(), expected.end(), name) == expected.end()) {
        names.push_back(name);
      }
    }
    return names;
  }

  ScopedTempDir dir_;
};

// A pipe whose far end the test reads back.
class Pipe {
 public:
  Pipe() {
    int fds[2];
    EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    read_end_ = FileDescriptor(fds[0]);
    write_end_ = FileDescriptor(fds[1]);
  }
  int write_fd() const { return write_end_.get(); }
  std::string read_all() {
    static_cast<void>(write_end_.close());
    std::string bytes;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::read(read_end_.get(), buffer, sizeof buffer)) > 0) bytes.append(buffer, n);
    return bytes;
  }

 private:
  FileDescriptor read_end_;
  FileDescriptor write_end_;
};

TEST_F(FileWrites, WriteAllGoesOnThroughShortAndInterruptedWrites) {
  Pipe pipe;
  faults.only_fd = pipe.write_fd();
  faults.most_per_write = 3;
  faults.interrupted_writes = 2;
  EXPECT_EQ(write_all(pipe.write_fd(), "every byte arrives"), 0);
  EXPECT_EQ(pipe.read_all(), "every byte arrives");
}

TEST_F(FileWrites, AWriteThatTakesNothingIsAFullDiskNotAnEndlessLoop) {
  Pipe pipe;
  faults.only_fd = pipe.write_fd();
  // Many in a row; a loop that retried would still end, on the next fault.
  faults.zero_writes = 1000;
  EXPECT_EQ(write_all(pipe.write_fd(), "lost"), ENOSPC);
  faults.zero_writes = 0;
  EXPECT_EQ(write_all(pipe.write_fd(), "kept"), 0);
  EXPECT_EQ(pipe.read_all(), "kept");
}

TEST_F(FileWrites, WriteAllGivesTheErrorOfAFailedWrite) {
  write_file("READ.ONLY", "x");
  const FileDescriptor file = open_retrying("READ.ONLY", O_RDONLY);
  EXPECT_EQ(write_all(file.get(), "y"), EBADF);
  EXPECT_EQ(write_all_at(file.get(), "y", 0), EBADF);
  EXPECT_EQ(write_all(file.get(), ""), 0) << "nothing to write is no failure";
}

TEST_F(FileWrites, WriteAllAtPutsShortWritesInTheirPlaces) {
  write_file("DATA.BIN", "0123456789");
  const FileDescriptor file = open_retrying("DATA.BIN", O_RDWR);
  faults.most_per_write = 2;
  faults.interrupted_writes = 1;
  EXPECT_EQ(write_all_at(file.get(), "abcde", 3), 0);
  EXPECT_EQ(read_file("DATA.BIN"), "012abcde89");
}

TEST_F(FileWrites, ByteFileReportsAWriteThatTakesNothingAsAFullDisk) {
  write_file("DATA.BIN", "abc");
  ByteFile file("DATA.BIN");
  faults.zero_writes = 1000;
  const FatalError error = fatal_error_of([&] { file.write(2, "xy"); });
  EXPECT_EQ(error.code(), ErrorCode::kDiskFull);
  EXPECT_EQ(error.file_name(), "DATA.BIN");
  faults.zero_writes = 0;
  faults.most_per_write = 1;
  file.write(2, "xy");
  EXPECT_EQ(file.position(), 4);
  file.close();
  EXPECT_EQ(read_file("DATA.BIN"), "axy");
}

TEST_F(FileWrites, NewFileReportsAWriteThatTakesNothingAsAFullDisk) {
  write_file("OUT.HTM", "old");
  const FatalError error = fatal_error_of([] {
    NewFile file("OUT.HTM");
    file.write("new");
    faults.zero_writes = 1000;
    file.commit();
  });
  EXPECT_EQ(error.code(), ErrorCode::kDiskFull);
  EXPECT_EQ(read_file("OUT.HTM"), "old");
  EXPECT_TRUE(other_names({"OUT.HTM"}).empty());
}

TEST_F(FileWrites, ADirectoryListingIntoAFullFileIsReported) {
  write_file("NOTES.TXT", "x");
  faults.zero_writes = 1000;
  const FatalError error = fatal_error_of([] { run_command("DIR *.*>LIST.TXT"); });
  EXPECT_EQ(error.code(), ErrorCode::kDiskFull);
  EXPECT_EQ(error.file_name(), "LIST.TXT");
}

TEST_F(FileWrites, AReplacedFileReachesTheDiskBeforeItsNameDoes) {
  write_file("OUT.HTM", "old");
  struct Case {
    NewFile::Staging staging;
    std::vector<std::string> calls;
  };
  const std::vector<Case> cases = {
      // The unnamed file is named only once it is on the disk, to be renamed.
      {NewFile::Staging::kUnnamed, {"fsync", "linkat", "rename"}},
      {NewFile::Staging::kHidden, {"fsync", "rename"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.calls.size());
    faults.calls.clear();
    NewFile file("OUT.HTM", c.staging);
    file.write("new");
    faults.record = true;
    file.commit();
    faults.record = false;
    EXPECT_EQ(faults.calls, c.calls);
    EXPECT_EQ(read_file("OUT.HTM"), "new");
  }
}

TEST_F(FileWrites, ABrandNewFileNeedsNoWaitForTheDisk) {
  NewFile file("NEW.HTM");
  file.write("new");
  faults.record = true;
  file.commit();
  faults.record = false;
  EXPECT_EQ(faults.calls, (std::vector<std::string>{"linkat", "rename"}));
  EXPECT_EQ(read_file("NEW.HTM"), "new");
}

// Files committed together are all on the disk before the first is renamed:
// with one syncfs(2) where the file system makes that enough, else (or when
// it fails) with an fsync(2) for each.
TEST_F(FileWrites, FilesCommittedTogetherAreAllOnTheDiskBeforeAnyIsRenamed) {
  const std::vector<std::string> names = {"A.HTM", "B.HTM", "C.HTM"};
  for (const int syncfs_error : {0, EIO}) {
    SCOPED_TRACE(syncfs_error);
    for (const std::string& name : names) write_file(name, "old");
    std::vector<std::unique_ptr<NewFile>> files;
    std::vector<NewFile*> group;
    for (const std::string& name : names) {
      files.push_back(std::make_unique<NewFile>(name));
      files.back()->write("new " + name);
      group.push_back(files.back().get());
    }
    faults.calls.clear();
    faults.syncfs_error = syncfs_error;
    faults.record = true;
    const std::vector<std::exception_ptr> failures = NewFile::commit_together(group);
    faults.record = false;
    EXPECT_EQ(failures, std::vector<std::exception_ptr>(names.size()));
    std::vector<std::string> syncs;
    std::vector<std::string> placing;
    for (const std::string& call : faults.calls) {
      (call == "fsync" || call == "syncfs" ? syncs : placing).push_back(call);
    }
    const std::vector<std::string> fsyncs(names.size(), "fsync");
    std::vector<std::string> failed_syncfs = {"syncfs"};
    failed_syncfs.insert(failed_syncfs.end(), fsyncs.begin(), fsyncs.end());
    if (syncfs_error == 0) {
      EXPECT_TRUE(syncs == std::vector<std::string>{"syncfs"} || syncs == fsyncs);
    } else {
      EXPECT_TRUE(syncs == failed_syncfs || syncs == fsyncs);
    }
    ASSERT_GE(faults.calls.size(), syncs.size());
    EXPECT_EQ(std::vector<std::string>(faults.calls.begin(), faults.calls.begin() + syncs.size()),
              syncs)
        << "a file renamed before all were synced";
    EXPECT_EQ(placing, (std::vector<std::string>{"linkat", "rename", "linkat", "rename", "linkat",
                                                 "rename"}));
    for (const std::string& name : names) EXPECT_EQ(read_file(name), "new " + name);
  }
}

TEST_F(FileWrites, AFileOfAGroupThatCannotBeSyncedIsReportedAndLeftWhole) {
  const std::vector<std::string> names = {"A.HTM", "B.HTM", "C.HTM"};
  std::vector<std::unique_ptr<NewFile>> files;
  std::vector<NewFile*> group;
  for (const std::string& name : names) {
    write_file(name, "old");
    files.push_back(std::make_unique<NewFile>(name));
    files.back()->write("new");
    group.push_back(files.back().get());
  }
  // The flush of the whole file system fails, and so does B's own sync.
  faults.syncfs_error = EIO;
  faults.failing_fsync = 2;
  const std::vector<std::exception_ptr> failures = NewFile::commit_together(group);
  ASSERT_EQ(failures.size(), 3u);
  EXPECT_FALSE(failures[0]);
  EXPECT_FALSE(failures[2]);
  ASSERT_TRUE(failures[1]);
  const FatalError error = fatal_error_of([&] { std::rethrow_exception(failures[1]); });
  EXPECT_EQ(error.file_name(), "B.HTM");
  EXPECT_EQ(read_file("A.HTM"), "new");
  EXPECT_EQ(read_file("B.HTM"), "old");
  EXPECT_EQ(read_file("C.HTM"), "new");
  files.clear();
  EXPECT_TRUE(other_names(names).empty());
}

// Without /proc the unnamed file cannot be linked into the directory; its
// bytes go into a hidden file instead, and the commit still works.
class UnnamedFileNotLinked : public FileWrites, public ::testing::WithParamInterface<int> {};

INSTANTIATE_TEST_SUITE_P(Errors, UnnamedFileNotLinked, ::testing::Values(ENOENT, EPERM, EXDEV),
                         [](const auto& info) { return std::string(strerrorname_np(info.param)); });

TEST_P(UnnamedFileNotLinked, StillReplacesTheTargetWhole) {
  write_file("OUT.HTM", "old content, longer than the new");
  fs::permissions("OUT.HTM", fs::perms(0640));
  std::string expected;
  for (int i = 0; i < 5000; ++i) expected += "line " + std::to_string(i) + "\r\n";
  {
    NewFile file("OUT.HTM");
    file.write(expected);
    faults.link_error = GetParam();
    faults.record = true;
    file.commit();
  }
  // The copy reaches the disk too before it takes the name.
  EXPECT_EQ(faults.calls, (std::vector<std::string>{"fsync", "linkat", "fsync", "rename"}));
  EXPECT_EQ(read_file("OUT.HTM"), expected);
  struct stat status {};
  ASSERT_EQ(::stat("OUT.HTM", &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
  EXPECT_TRUE(other_names({"OUT.HTM"}).empty());
}

}  // namespace
}  // namespace kalvent::platform
