/*
 * Checks DOS-style file access on real files: random-access bytes, deletion, whole-file
 * replacement and text input. Most tests follow one path: a scoped temporary directory, files laid
 * out by plain helpers, the class under test driven through its calls, then the bytes, modes or
 * directory entries read back independently of it. Failures are caught as FatalError and compared
 * by code and by the file name as the caller spelled it. Cases needing lower rights or a file size
 * limit run in a child process and hand back a string, while the kill test forks for itself.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <charconv>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "fatal_error_of.h"
#include "in_child.h"
#include "temp_dir.h"
#include <kalvent/platform/dos/files.h>
#include <kalvent/platform/fatal_error.h>

namespace kalvent::platform {
namespace {

namespace fs = std::filesystem;
using testing::become_ordinary_user;
using testing::fatal_error_of;
using testing::in_child;
using testing::limit_file_size;
using testing::read_file;
using testing::ScopedTempDir;
using testing::write_file;

// Returns its verdict as text instead of using a gtest macro, because it runs inside in_child,
// where a failed expectation would be recorded in the child's copy of the test state. An empty
// string means the expected error came; the parent compares the report with "". An exception of
// another type is not caught here and passes to the caller.
std::string expect_fatal(ErrorCode code, std::string_view name, const std::function<void()>& act) {
  try {
    act();
  } catch (const FatalError& error) {
    if (error.code() != code || error.file_name() != name) {
      return std::string("wrong error: ") + error.what();
    }
    return "";
  }
  return "no fatal error";
}

// Finds leftovers by their name prefix in the current directory only, without descending. A test
// whose target lies in a subdirectory has to count that directory's entries itself.
std::vector<std::string> staging_files() {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(".")) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(".kalvent-")) names.push_back(name);
  }
  return names;
}

// Follows a symbolic link to its target, as stat does, and masks off the file type bits so that
// the result compares directly with an octal mode such as 0640.
unsigned mode_of(const fs::path& path) {
  struct stat status {};
  ::stat(path.c_str(), &status);
  return status.st_mode & 07777;
}

// --- ByteFile ---

TEST(ByteFile, PositionsCountFromOne) {
  ScopedTempDir dir;
  write_file("DATA.BIN", "abcdef");
  ByteFile file("DATA.BIN");
  EXPECT_FALSE(file.read_only());
  EXPECT_EQ(file.length(), 6);
  EXPECT_EQ(file.position(), 1);
  EXPECT_EQ(file.read(1, 3), "abc");
  EXPECT_EQ(file.position(), 4);
  EXPECT_EQ(file.read(2), "de");  // at the current position
  EXPECT_EQ(file.read(3, 1), "c");
  // Reads and writes share one position. From 2, writing two bytes replaces "bc" and leaves the
  // position at 4; the positioned write then replaces the sixth byte, which gives aXYdeZ.
  file.seek(2);
  file.write("XY");
  EXPECT_EQ(file.position(), 4);
  file.write(6, "Z");
  file.close();
  EXPECT_EQ(read_file("DATA.BIN"), "aXYdeZ");
}

TEST(ByteFile, AReadPastTheEndReturnsOnlyTheBytesThere) {
  ScopedTempDir dir;
  write_file("DATA.BIN", "abcdef");
  ByteFile file("DATA.BIN");
  struct Case {
    std::int64_t position;
    std::size_t count;
    std::string bytes;
  };
  // With six bytes in the file, position 5 and a count of 10 yield just "ef". Position 7 is the
  // end itself, one past the last byte, and reads as empty just like 1000 does; neither is an
  // error.
  for (const Case& c : std::vector<Case>{{5, 10, "ef"}, {6, 1, "f"}, {7, 3, ""}, {1000, 5, ""}}) {
    SCOPED_TRACE(c.position);
    EXPECT_EQ(file.read(c.position, c.count), c.bytes);
    // read_into reports how many bytes it stored, so only that many are compared; the rest of the
    // buffer carries no promise.
    std::vector<char> buffer(c.count, '?');
    EXPECT_EQ(file.read_into(c.position, buffer), c.bytes.size());
    EXPECT_EQ(std::string(buffer.data(), c.bytes.size()), c.bytes);
  }
  // A count far beyond the file is no burden.
  EXPECT_EQ(file.read(2, std::size_t{1} << 40), "bcdef");
  EXPECT_EQ(file.length(), 6);
}

TEST(ByteFile, WritesExtendTheFile) {
  ScopedTempDir dir;
  write_file("DATA.BIN", "ab");
  ByteFile file("DATA.BIN");
  // Position 3 is length plus one for a two-byte file, so this is a plain append with no gap.
  file.write(3, "cd");
  EXPECT_EQ(file.length(), 4);
  file.write(7, "g");  // the gap reads as zero bytes
  EXPECT_EQ(file.length(), 7);
  // The length 7 is given explicitly because a string built from the literal alone would stop at
  // the first zero byte, after "abcd".
  EXPECT_EQ(file.read(1, 10), std::string("abcd\0\0g", 7));
}

TEST(ByteFile, AMissingFileIsCreatedWithLengthZero) {
  ScopedTempDir dir;
  {
    // Default access creates the file at once, even if nothing is written, and with the letter
    // case given here.
    ByteFile file("New.Dat");
    EXPECT_EQ(file.length(), 0);
    EXPECT_EQ(file.read(1, 10), "");
  }
  EXPECT_TRUE(fs::exists("New.Dat"));
  EXPECT_EQ(fs::file_size("New.Dat"), 0u);
}

TEST(ByteFile, ReadingOnlyOpensNoMissingFile) {
  ScopedTempDir dir;
  const FatalError error =
      fatal_error_of([] { ByteFile file("GONE.HTM", ByteFile::Access::kReadOnly); });
  EXPECT_EQ(error.code(), ErrorCode::kFileNotFound);
  EXPECT_EQ(error.file_name(), "GONE.HTM");
  EXPECT_FALSE(fs::exists("GONE.HTM"));

  write_file("HERE.HTM", "x");
  // The lower-case name finds HERE.HTM, so lookup ignores case. Read-only access was asked for
  // here, and a write is refused although the file itself was not made read-only.
  ByteFile file("here.htm", ByteFile::Access::kReadOnly);
  EXPECT_TRUE(file.read_only());
  EXPECT_EQ(fatal_error_of([&] { file.write(1, "y"); }).code(), ErrorCode::kPermissionDenied);
}

TEST(ByteFile, PositionsBelowOneAreBadRecordNumbers) {
  ScopedTempDir dir;
  write_file("DATA.BIN", "abc");
  ByteFile file("DATA.BIN");
  std::vector<char> buffer(4);
  // Each way of giving a position is covered: both forms of reading, writing and seeking. The
  // check has to come before any byte moves, which the unchanged content at the end confirms.
  const std::vector<std::function<void()>> actions = {
      [&] { file.read(0, 1); },    [&] { file.read(-5, 1); }, [&] { file.read_into(0, buffer); },
      [&] { file.write(0, "x"); }, [&] { file.seek(0); },
  };
  for (std::size_t i = 0; i < actions.size(); ++i) {
    SCOPED_TRACE(i);
    const FatalError error = fatal_error_of(actions[i]);
    EXPECT_EQ(error.code(), ErrorCode::kBadRecordNumber);
    EXPECT_EQ(error.file_name(), "DATA.BIN");
  }
  file.close();
  EXPECT_EQ(read_file("DATA.BIN"), "abc");
}

TEST(ByteFile, OpeningFailuresNameTheFile) {
  ScopedTempDir dir;
  fs::create_directory("sub");
  struct Case {
    std::string name;
    ErrorCode code;
  };
  // The backslash separates directories, so a missing NODIR is a path error and not a missing
  // file. SUB matches the directory sub regardless of case, and opening a directory as a file
  // counts as permission denied.
  const std::vector<Case> cases = {
      {"NODIR\\X.DAT", ErrorCode::kPathNotFound},
      {"SUB", ErrorCode::kPermissionDenied},
      {"", ErrorCode::kBadFileName},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FatalError error = fatal_error_of([&] { ByteFile file(c.name); });
    EXPECT_EQ(error.code(), c.code);
    EXPECT_EQ(error.file_name(), c.name);
  }
  EXPECT_FALSE(fs::exists("NODIR"));
}

TEST(ByteFile, WritingRefusedFallsBackToReadingOnly) {
  ScopedTempDir dir;
  write_file("LOCKED.DAT", "keep");
  fs::permissions("LOCKED.DAT", fs::perms(0444));
  // The superuser is not held back by mode 0444, so the check has to run as an ordinary user.
  // Opening still succeeds there; the refusal shows in read_only() and comes as an error only at
  // the first write.
  const std::string report =
      in_child([&] { become_ordinary_user(dir.path()); },
               [] {
                 ByteFile file("locked.dat");
                 if (!file.read_only()) return std::string("opened for writing");
                 if (file.read(1, 10) != "keep") return std::string("read wrong bytes");
                 return expect_fatal(ErrorCode::kPermissionDenied, "locked.dat",
                                     [&] { file.write(1, "x"); });
               });
  EXPECT_EQ(report, "");
  EXPECT_EQ(read_file("LOCKED.DAT"), "keep");
}

TEST(ByteFile, AFullDiskIsReportedWithTheName) {
  ScopedTempDir dir;
  const std::string report = in_child([] { limit_file_size(1000); },
                                      [] {
                                        ByteFile file("BIG.DAT");
                                        // These 900 bytes fit under the limit of 1000. The next
                                        // write starts at position 901 and would reach 1400, so
                                        // that is the one expected to fail.
                                        file.write(1, std::string(900, 'a'));
                                        return expect_fatal(ErrorCode::kDiskFull, "BIG.DAT", [&] {
                                          file.write(std::string(500, 'b'));
                                        });
                                      });
  EXPECT_EQ(report, "");
}

TEST(ByteFile, MovedFilesKeepTheirDescriptor) {
  ScopedTempDir dir;
  write_file("A.DAT", "aa");
  write_file("B.DAT", "bb");
  ByteFile a("A.DAT");
  ByteFile moved(std::move(a));
  EXPECT_EQ(moved.read(1, 2), "aa");
  ByteFile b("B.DAT");
  // The target already holds A.DAT when it is assigned to, so both its descriptor and its name
  // must change over to those of B.DAT.
  moved = std::move(b);
  EXPECT_EQ(moved.read(1, 2), "bb");
  EXPECT_EQ(moved.name(), "B.DAT");
}

// Small reads come from cached blocks; every mix of reads and writes must
// still see the file's bytes, across block ends and the end of the file.
// Writes straight to the file, or held in memory under the exclusive lock.
class ByteFileWrites : public ::testing::TestWithParam<bool> {};

INSTANTIATE_TEST_SUITE_P(HeldOrNot, ByteFileWrites, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Held" : "Direct"; });

// Runs the same random steps on the file and on a string that serves as the model of its content,
// then compares each read with the model. The generators have fixed seeds, so a failing step
// number can be reproduced with the same library.
TEST_P(ByteFileWrites, ReadsSeeEveryWriteBeforeThem) {
  ScopedTempDir dir;
  std::string model(150 * 1024, '\0');
  std::mt19937 random(8);
  for (char& byte : model) byte = static_cast<char>(random());
  write_file("DATA.BIN", model);
  ByteFile file("DATA.BIN");
  if (GetParam()) {
    file.lock(ByteFile::Lock::kExclusive);
    file.hold_writes();
  }
  // Positions go up to twice the starting size of 150 KiB, so some reads begin past the end and
  // some writes leave a gap.
  std::uniform_int_distribution<std::int64_t> where(1, 300 * 1024);
  std::uniform_int_distribution<std::size_t> small(0, 300);
  for (int step = 0; step < 4000; ++step) {
    SCOPED_TRACE(step);
    // Besides anywhere, the places of a table's appends: the head, the end
    // and the byte before it.
    const auto end = static_cast<std::int64_t>(model.size()) + 1;
    const std::int64_t places[] = {where(random), 1, end, end - 1};
    // Steps with a remainder of 0 or 1 by 5 use the random place; 2, 3 and 4 use the head, the end
    // and the byte before it. Step 13, for example, has remainder 3 and takes places[2], the end.
    const std::int64_t position = step % 5 < 2 ? places[0] : places[step % 5 - 1];
    // Now and then a count of a block or more, which bypasses the cache.
    const std::size_t count = step % 50 == 0 ? 70 * 1024 : small(random);
    // The remainder by 3 picks the operation: a write, a read through the cache, or a read past
    // it. As 3 and 5 share no factor, every operation meets every kind of place.
    if (step % 3 == 0) {
      const std::string bytes(count, static_cast<char>('a' + step % 26));
      file.write(position, bytes);
      const auto offset = static_cast<std::size_t>(position - 1);
      // Growing the model with zero bytes first mirrors the gap a file shows when it is written
      // beyond its end.
      if (model.size() < offset + count) model.resize(offset + count, '\0');
      model.replace(offset, count, bytes);
    } else if (step % 3 == 1) {
      // The offset is clamped to the model's size because substr throws when it starts beyond the
      // end, while the file simply returns nothing there.
      const auto offset = std::min(model.size(), static_cast<std::size_t>(position - 1));
      ASSERT_EQ(file.read(position, count), model.substr(offset, count));
      // The length has to count bytes that are still held in memory, not just those already in the
      // file.
      ASSERT_EQ(file.length(), static_cast<std::int64_t>(model.size()));
    } else {
      // The way the table routines read under their own lock, past the cache.
      std::string bytes(count, '?');
      bytes.resize(file.read_past_cache(position, bytes));
      const auto offset = std::min(model.size(), static_cast<std::size_t>(position - 1));
      ASSERT_EQ(bytes, model.substr(offset, count));
    }
    // Now and then the held writes go out, or the cache is dropped.
    if (step % 101 == 0) file.flush();
    // 101 and 89 are primes that do not divide 3 or 5, so flushing and dropping the cache fall
    // after all kinds of operation instead of always the same one.
    if (step % 89 == 0) file.forget_cached_bytes();
  }
  // Closing has to bring any writes still held to the file, since the next line reads it afresh.
  file.close();
  EXPECT_EQ(read_file("DATA.BIN"), model);
}

TEST(ByteFile, BytesAddedByAnotherHandleAfterTheEndAreSeen) {
  ScopedTempDir dir;
  write_file("DATA.BIN", "abc");
  ByteFile reader("DATA.BIN");
  // This read meets the end after three bytes. The reader must not take that end as settled, or
  // the later read would still return "abc" after the other handle has appended.
  EXPECT_EQ(reader.read(1, 10), "abc");
  ByteFile writer("DATA.BIN");
  writer.write(4, "def");
  EXPECT_EQ(reader.read(1, 10), "abcdef");
  EXPECT_EQ(reader.read(5, 1), "e");
}

TEST(DeleteFile, RemovesTheFileAndReportsAMissingOne) {
  ScopedTempDir dir;
  write_file("Old.Tmp", "x");
  delete_file("OLD.TMP");
  EXPECT_FALSE(fs::exists("Old.Tmp"));
  EXPECT_FALSE(file_exists("OLD.TMP"));
  const FatalError error = fatal_error_of([] { delete_file("OLD.TMP"); });
  EXPECT_EQ(error.code(), ErrorCode::kFileNotFound);
  EXPECT_EQ(error.file_name(), "OLD.TMP");
  EXPECT_EQ(fatal_error_of([] { delete_file("NODIR\\OLD.TMP"); }).code(), ErrorCode::kPathNotFound);
}

// --- NewFile ---

// Every behaviour holds whichever way the bytes wait for the commit.
class NewFileStaging : public ::testing::TestWithParam<NewFile::Staging> {
 protected:
  // Staging files that show in the directory while a file is written.
  std::size_t visible_while_writing() const {
    return GetParam() == NewFile::Staging::kHidden ? 1 : 0;
  }
};

INSTANTIATE_TEST_SUITE_P(Staging, NewFileStaging,
                         ::testing::Values(NewFile::Staging::kUnnamed, NewFile::Staging::kHidden),
                         [](const auto& info) {
                           return info.param == NewFile::Staging::kUnnamed ? "Unnamed" : "Hidden";
                         });

TEST_P(NewFileStaging, ReplacesTheTargetWhole) {
  ScopedTempDir dir;
  // The old content is longer than the new on purpose: if it were overwritten in place without
  // being cut, its tail would remain after "new text".
  write_file("OUT.HTM", "old content that is longer than the new one");
  {
    NewFile file("out.htm", GetParam());
    file.write("new");
    file.write(std::string_view(" text"));
    // The target stays as it was until the commit.
    EXPECT_EQ(read_file("OUT.HTM"), "old content that is longer than the new one");
    file.commit();
  }
  EXPECT_EQ(read_file("OUT.HTM"), "new text");
  // The commit replaces the file found under its existing spelling, OUT.HTM, rather than adding a
  // second one in lower case.
  EXPECT_FALSE(fs::exists("out.htm"));
  EXPECT_TRUE(staging_files().empty());
}

TEST_P(NewFileStaging, KeepsTheOrderOfSmallAndLargeWrites) {
  ScopedTempDir dir;
  std::string expected;
  {
    NewFile file("OUT.HTM", GetParam());
    for (int round = 0; round < 3; ++round) {
      const std::string small(1000, static_cast<char>('a' + round));
      // A large write must not overtake a small one still waiting in the buffer. Each round uses
      // its own letters, so swapped or lost pieces show up in the comparison.
      const std::string large(200 * 1024, static_cast<char>('A' + round));
      file.write(small);
      file.write(large);
      expected += small + large;
    }
    file.write("end");
    expected += "end";
    file.commit();
  }
  EXPECT_EQ(read_file("OUT.HTM"), expected);
}

TEST_P(NewFileStaging, WithoutACommitTheTargetStaysAndNothingIsLeft) {
  ScopedTempDir dir;
  write_file("OUT.HTM", "old");
  {
    NewFile file("OUT.HTM", GetParam());
    // Destroying the object without a commit is the way to abandon a file. The case is tried with
    // a target that must survive and, below, with one that must not come into being.
    file.write(std::string(300 * 1024, 'x'));
    EXPECT_EQ(staging_files().size(), visible_while_writing());
  }
  EXPECT_EQ(read_file("OUT.HTM"), "old");
  EXPECT_TRUE(staging_files().empty());
  {
    NewFile file("NEW.HTM", GetParam());
    file.write("x");
  }
  EXPECT_FALSE(fs::exists("NEW.HTM"));
  EXPECT_TRUE(staging_files().empty());
}

TEST_P(NewFileStaging, KeepsTheModeOfTheTargetAndUsesTheUmaskForANewOne) {
  ScopedTempDir dir;
  write_file("OUT.HTM", "old");
  fs::permissions("OUT.HTM", fs::perms(0640));
  // The umask belongs to the whole process, so the old value is kept and put back before the
  // checks. A new file gets 0666 less the umask: 027 leaves 0640, and 022 leaves 0644.
  const mode_t previous = ::umask(027);
  {
    NewFile replaced("OUT.HTM", GetParam());
    replaced.write("new");
    replaced.commit();
    NewFile created("NEW.HTM", GetParam());
    created.write("new");
    created.commit();
  }
  ::umask(022);
  {
    NewFile created("OTHER.HTM", GetParam());
    // A commit with nothing written still creates the file, with length zero.
    created.commit();
  }
  ::umask(previous);
  EXPECT_EQ(mode_of("OUT.HTM"), 0640u);
  EXPECT_EQ(mode_of("NEW.HTM"), 0640u);
  EXPECT_EQ(mode_of("OTHER.HTM"), 0644u);
  EXPECT_EQ(fs::file_size("OTHER.HTM"), 0u);
}

TEST_P(NewFileStaging, ALinkKeepsPointingAtTheReplacedFile) {
  ScopedTempDir dir;
  fs::create_directory("real");
  write_file("real/target.htm", "old");
  fs::create_symlink("real/target.htm", "LINK.HTM");
  {
    NewFile file("LINK.HTM", GetParam());
    file.write("new");
    file.commit();
  }
  EXPECT_TRUE(fs::is_symlink("LINK.HTM"));
  EXPECT_EQ(read_file("real/target.htm"), "new");
  EXPECT_TRUE(staging_files().empty());
  // staging_files looks only in the current directory, so this count shows that nothing was left
  // beside the link's real target either.
  EXPECT_EQ(std::distance(fs::directory_iterator("real"), fs::directory_iterator()), 1);
}

TEST_P(NewFileStaging, AReadOnlyTargetIsRefusedBeforeAnyWork) {
  ScopedTempDir dir;
  write_file("OUT.HTM", "keep");
  fs::permissions("OUT.HTM", fs::perms(0444));
  const NewFile::Staging staging = GetParam();
  // Only the constructor runs in the child, so the refusal has to come from there. Under POSIX,
  // renaming over a file needs write permission on its directory and not on the file, so mode 0444
  // alone would not prevent a replacement.
  const std::string report =
      in_child([&] { become_ordinary_user(dir.path()); },
               [&] {
                 return expect_fatal(ErrorCode::kPermissionDenied, "OUT.HTM",
                                     [&] { NewFile file("OUT.HTM", staging); });
               });
  EXPECT_EQ(report, "");
  EXPECT_EQ(read_file("OUT.HTM"), "keep");
  EXPECT_EQ(mode_of("OUT.HTM"), 0444u);
  EXPECT_TRUE(staging_files().empty());
}

TEST_P(NewFileStaging, AFullDiskLeavesTheTargetUnchanged) {
  ScopedTempDir dir;
  write_file("OUT.HTM", "old content");
  const NewFile::Staging staging = GetParam();
  const std::string report = in_child([] { limit_file_size(100 * 1024); },
                                      [&] {
                                        return expect_fatal(ErrorCode::kDiskFull, "OUT.HTM", [&] {
                                          NewFile file("OUT.HTM", staging);
                                          const std::string chunk(1000, 'x');
                                          // These writes add up to 300000 bytes against a limit of
                                          // 102400. The error may come from a write or from the
                                          // commit, so both are inside the checked action.
                                          for (int i = 0; i < 300; ++i) file.write(chunk);
                                          file.commit();
                                        });
                                      });
  EXPECT_EQ(report, "");
  EXPECT_EQ(read_file("OUT.HTM"), "old content");
  EXPECT_TRUE(staging_files().empty());
}

TEST_P(NewFileStaging, AMissingDirectoryIsPathNotFound) {
  ScopedTempDir dir;
  const FatalError error = fatal_error_of([&] { NewFile file("NODIR\\OUT.HTM", GetParam()); });
  EXPECT_EQ(error.code(), ErrorCode::kPathNotFound);
  EXPECT_EQ(error.file_name(), "NODIR\\OUT.HTM");
}

TEST_P(NewFileStaging, WritesIntoADirectoryOfTheName) {
  ScopedTempDir dir;
  fs::create_directory("Data");
  {
    NewFile file("DATA\\OUT.HTM", GetParam());
    file.write("x");
    file.commit();
  }
  EXPECT_EQ(read_file("Data/OUT.HTM"), "x");
  // One entry means that the output stands alone in Data, with no staging file next to it.
  EXPECT_EQ(std::distance(fs::directory_iterator("Data"), fs::directory_iterator()), 1);
}

std::vector<std::string> directory_names() {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(".")) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

// Ctrl-C, a hang-up or a kill ends the program in the middle of a pass: the
// bytes written so far must not stay behind in the directory.
TEST(NewFile, AProcessKilledWhileWritingLeavesNothingBehind) {
  ScopedTempDir dir;
  write_file("OUT.HTM", "old");
  int written[2];
  int hold[2];
  ASSERT_EQ(::pipe(written), 0);
  ASSERT_EQ(::pipe(hold), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(written[0]);
    ::close(hold[1]);
    // No exception may leave this block, or the child would carry on with its copy of the test
    // run. It leaves through _exit, which skips the exit handlers inherited from the parent.
    try {
      NewFile file("OUT.HTM");
      // More than the buffer holds, so that the bytes are in the file.
      file.write(std::string(300 * 1024, 'x'));
      const char byte = 'w';
      if (::write(written[1], &byte, 1) != 1) ::_exit(1);
      // Waits here until it is killed.
      char never = 0;
      [[maybe_unused]] const ssize_t ignored = ::read(hold[0], &never, 1);
    } catch (...) {
    }
    ::_exit(1);
  }
  ::close(written[1]);
  ::close(hold[0]);
  char byte = 0;
  // The parent has closed its own copy of the write end, so if the child dies early this read
  // returns 0 at end of file instead of blocking forever.
  const bool writing = ::read(written[0], &byte, 1) == 1;
  EXPECT_TRUE(writing) << "the child did not get to write";
  if (writing) {
    EXPECT_EQ(directory_names(), std::vector<std::string>{"OUT.HTM"});
  }
  ::kill(child, SIGKILL);
  int status = 0;
  // Waiting makes sure the child is gone before the directory is looked at again. The status then
  // tells a death by signal from an exit through one of the error paths.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ::close(written[0]);
  ::close(hold[1]);
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(directory_names(), std::vector<std::string>{"OUT.HTM"});
  EXPECT_EQ(read_file("OUT.HTM"), "old");
}

// --- TextReader ---

TEST(TextReader, LinesEndInLineFeedOrCarriageReturnLineFeed) {
  ScopedTempDir dir;
  // Only a line feed ends a line, and a carriage return directly before it is dropped. The lone
  // one stays in "lone\rcr", the empty line counts, and "last" is a line although nothing ends it.
  write_file("LIST.TXT", "one\r\ntwo\n\nlone\rcr\r\nlast");
  TextReader reader("list.txt");
  std::vector<std::string> lines;
  while (!reader.at_end()) lines.push_back(reader.read_line());
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "", "lone\rcr", "last"}));
  const FatalError error = fatal_error_of([&] { reader.read_line(); });
  EXPECT_EQ(error.code(), ErrorCode::kInputPastEnd);
  EXPECT_EQ(error.file_name(), "list.txt");
}

TEST(TextReader, LongLinesCrossTheBuffer) {
  ScopedTempDir dir;
  // The CR of the first line end falls at the end of a 64 KiB read.
  const std::string first(64 * 1024 - 1, 'a');
  // At 150 KiB this line cannot fit in one 64 KiB read and has to be put together from several.
  const std::string second(150 * 1024, 'b');
  write_file("LONG.TXT", first + "\r\n" + second + "\r\nz");
  TextReader reader("LONG.TXT");
  EXPECT_EQ(reader.read_line(), first);
  EXPECT_EQ(reader.read_line(), second);
  EXPECT_EQ(reader.read_line(), "z");
  EXPECT_TRUE(reader.at_end());
}

TEST(TextReader, ItemsAreSeparatedByCommasBlanksAndLineEnds) {
  ScopedTempDir dir;
  // A blank ends a number, as in "8 9", but not an unquoted text item: "text here" keeps its inner
  // blank and loses the outer ones. Quotes protect the comma in "a, b".
  write_file("ITEMS.TXT", "12, -3.5 ,\"a, b\",  text here  ,7\r\n8 9\n\"q\"\r\n");
  TextReader reader("ITEMS.TXT");
  EXPECT_EQ(reader.read_number(), 12.0);
  EXPECT_EQ(reader.read_number(), -3.5);
  EXPECT_EQ(reader.read_item(), "a, b");
  EXPECT_EQ(reader.read_item(), "text here");
  EXPECT_EQ(reader.read_number(), 7.0);
  EXPECT_EQ(reader.read_number(), 8.0);
  EXPECT_EQ(reader.read_number(), 9.0);
  EXPECT_FALSE(reader.at_end());
  EXPECT_EQ(reader.read_item(), "q");
  // The line end after the closing quote has been consumed along with the item; otherwise the
  // reader would not be at its end here.
  EXPECT_TRUE(reader.at_end());
  EXPECT_EQ(fatal_error_of([&] { reader.read_number(); }).code(), ErrorCode::kInputPastEnd);
  EXPECT_EQ(fatal_error_of([&] { reader.read_item(); }).code(), ErrorCode::kInputPastEnd);
}

TEST(TextReader, TheLineEndAfterANumberGoesWithIt) {
  ScopedTempDir dir;
  write_file("DRAW.TXT", "20, 1, 0, 0, 0\r\nabc\r\n*end\r\n5,6\r\n");
  TextReader reader("DRAW.TXT");
  // The fifth number takes the line end behind it. If it did not, the next read_line would return
  // an empty line instead of "abc".
  for (const double expected : {20.0, 1.0, 0.0, 0.0, 0.0})
    EXPECT_EQ(reader.read_number(), expected);
  EXPECT_EQ(reader.read_line(), "abc");
  EXPECT_EQ(reader.read_line(), "*end");
  EXPECT_EQ(reader.read_number(), 5.0);
  EXPECT_EQ(reader.read_number(), 6.0);
  EXPECT_TRUE(reader.at_end());
}

TEST(TextReader, NumbersReadAsFarAsTheyGo) {
  ScopedTempDir dir;
  // The longest valid beginning counts and the rest of the item is dropped, so "12abc" gives 12
  // and leaves nothing to read. No digits at all give 0, D works as an exponent letter like E, and
  // an exponent without digits is ignored, so "3E" is 3.
  const std::vector<std::pair<std::string, double>> cases = {
      {"1E3", 1000.0},  {".5", 0.5},      {"abc", 0.0}, {"+7", 7.0}, {"12abc", 12.0},
      {"-0.25", -0.25}, {"2.5D-1", 0.25}, {"3E", 3.0},  {"-", 0.0},  {"1.2.3", 1.2},
  };
  for (const auto& [text, value] : cases) {
    SCOPED_TRACE(text);
    write_file("N.TXT", text + "\r\n");
    TextReader reader("N.TXT");
    EXPECT_DOUBLE_EQ(reader.read_number(), value);
    EXPECT_TRUE(reader.at_end());
  }
}

// Numbers of every length and shape, many of them cut by the end of a 64 KiB
// read, each the value from_chars gives for its text, to the bit.
TEST(TextReader, NumbersAreFromCharsValuesWhereverTheBufferEnds) {
  ScopedTempDir dir;
  std::mt19937 random(5);
  // Chosen for the edges of double: 9007199254740993 is 2^53 + 1 and has no exact double, 4.9e-324
  // is about the smallest subnormal, and 179.76931348623157e306 is the largest finite value.
  const std::vector<std::string> fixed = {"0",
                                          "-0",
                                          "+7.",
                                          "9007199254740993",
                                          "123456789012345",
                                          "1234567890123456",
                                          "0.1",
                                          "0.000000000000000000000000001",
                                          "1e400",
                                          "-1e-400",
                                          "4.9e-324",
                                          "179.76931348623157e306",
                                          "12345678901234567890.123456789"};
  // Each of these counts as a single separator. A tab before a comma, or a blank before a line
  // end, must not produce an empty item that would shift all the numbers after it.
  const std::string separators[] = {",", "\r\n", "\n", " ", "\t,", " \r\n"};
  std::vector<std::string> texts = fixed;
  while (texts.size() < 60000) {
    std::string text = random() % 4 == 0 ? "-" : "";
    const int whole = 1 + static_cast<int>(random() % 18);
    for (int i = 0; i < whole; ++i) text += static_cast<char>('0' + random() % 10);
    if (random() % 3 != 0) {
      text += '.';
      for (int i = static_cast<int>(random() % 8); i > 0; --i)
        text += static_cast<char>('0' + random() % 10);
    }
    if (random() % 8 == 0) text += (random() % 2 ? "e" : "E-") + std::to_string(random() % 30);
    texts.push_back(text);
  }
  std::string file;
  for (const std::string& text : texts) file += text + separators[random() % std::size(separators)];
  write_file("MANY.TXT", file);
  TextReader reader("MANY.TXT");
  for (const std::string& text : texts) {
    const bool negative = text[0] == '-';
    // The sign is skipped and applied afterwards because from_chars does not accept a leading
    // plus.
    const std::size_t digits = text[0] == '-' || text[0] == '+' ? 1 : 0;
    // from_chars leaves its output alone when a value is out of range, so this 0.0 becomes the
    // expected result for 1e400, and its negation -0.0 the one for -1e-400.
    double expected = 0.0;
    std::from_chars(text.data() + digits, text.data() + text.size(), expected);
    if (negative) expected = -expected;
    const double value = reader.read_number();
    // Comparing the bits tells -0.0 from 0.0, which compare equal as doubles.
    ASSERT_EQ(std::bit_cast<std::uint64_t>(value), std::bit_cast<std::uint64_t>(expected)) << text;
  }
  EXPECT_TRUE(reader.at_end());
}

// A number cut by the end of a read, or its line end cut from it, is read
// whole and takes its whole line end with it.
TEST(TextReader, ANumberAtTheEndOfTheBufferTakesItsLineEnd) {
  ScopedTempDir dir;
  constexpr std::size_t kBuffer = 64 * 1024;
  // The number and its line end take 9 bytes, so the buffer's end moves across all of them. With 3
  // bytes before it the cut is "-12" and "3.25", with 7 it falls ahead of the carriage return,
  // with 8 between that and the line feed, and from 9 on everything fits.
  for (std::size_t before = 0; before <= 10; ++before) {
    SCOPED_TRACE(before);
    write_file("CUT.TXT", std::string(kBuffer - before, ' ') + "-123.25\r\nabc\r\n2.5D1 7");
    TextReader reader("CUT.TXT");
    EXPECT_EQ(reader.read_number(), -123.25);
    EXPECT_EQ(reader.read_line(), "abc");
    EXPECT_EQ(reader.read_number(), 25.0);
    EXPECT_EQ(reader.read_number(), 7.0);
    EXPECT_TRUE(reader.at_end());
  }
}

TEST(TextReader, AMissingFileIsFileNotFound) {
  ScopedTempDir dir;
  // Unlike a ByteFile with default access, a reader does not create the file it fails to find.
  const FatalError error = fatal_error_of([] { TextReader reader("DIR.TMP"); });
  EXPECT_EQ(error.code(), ErrorCode::kFileNotFound);
  EXPECT_EQ(error.file_name(), "DIR.TMP");
  EXPECT_FALSE(fs::exists("DIR.TMP"));
}

TEST(TextReader, AnEmptyFileIsAtItsEnd) {
  ScopedTempDir dir;
  write_file("EMPTY.TXT", "");
  TextReader reader("EMPTY.TXT");
  // The end has to be known before anything is read, since callers loop on at_end() and
  // read_line() at the end is a fatal error.
  EXPECT_TRUE(reader.at_end());
  reader.close();
}

}  // namespace
}  // namespace kalvent::platform
