// The program run from scripts: kalvent INPUT OUTPUT, and its other arguments.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dbf_peers.h"
#include "run_process.h"
#include "standing_things.h"
#include "strip_reference.h"
#include "temp_dir.h"

namespace kalvent {
namespace {

using testing::read_file;
using testing::run_process;
using testing::write_file;

const std::string kBookmarks =
    "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n"
    "<DT><H3 ADD_DATE=\"1\" LAST_MODIFIED=\"2\">Folder</H3>\n<DL><p>\n"
    "<DT><A HREF=\"http://a.example/\" ADD_DATE=\"3\" LAST_VISIT=\"4\">A</A>\n"
    "<DT><A HREF=\"http://b.example/\" ADD_DATE=\"5\">B</A>\n</DL><p>\n</DL><p>\n";

class Batch : public ::testing::Test {
 protected:
  testing::ScopedTempDir dir_;
  const std::string binary_ = KALVENT_BINARY;
};

TEST_F(Batch, CleansInputIntoOutputAndReportsTheCounts) {
  write_file("bookmarks.html", kBookmarks);
  const auto result = run_process({binary_, "bookmarks.html", "clean.html"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(read_file("clean.html"), testing::clean_by_rules(kBookmarks));
  EXPECT_EQ(
      result.err,
      "kalvent: cleaned 2 link tags and 1 heading tag; 2 links and 1 folder in, 2 and 1 out\n");
  EXPECT_EQ(result.out, "") << "nothing is drawn";
  EXPECT_EQ(read_file("bookmarks.html"), kBookmarks);
  EXPECT_FALSE(std::filesystem::exists("kalvent.$$$"));
}

TEST_F(Batch, HelpAndVersionPrintAndSucceed) {
  const auto help = run_process({binary_, "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("kalvent [OPTION]... INPUT OUTPUT"), std::string::npos);
  const auto version = run_process({binary_, "--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("kalvent ", 0), 0u);
}

TEST_F(Batch, OtherArgumentsNameWhatIsWrongBeforeTheUsageAndFail) {
  for (const auto& arguments :
       std::vector<std::vector<std::string>>{{binary_, "one"}, {binary_, "a", "b", "c"}}) {
    const auto result = run_process(arguments);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err.rfind("kalvent: ", 0), 0u) << result.err;
    EXPECT_NE(result.err.find("\nusage: kalvent"), std::string::npos) << result.err;
  }
}

TEST_F(Batch, AnUnknownOptionIsNamedBeforeTheUsage) {
  for (const auto& arguments : std::vector<std::vector<std::string>>{
           {binary_, "--bogus"}, {binary_, "--quiet", "--bogus", "IN.HTM", "OUT.HTM"}}) {
    const auto result = run_process(arguments);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err.rfind("kalvent: unknown option '--bogus'\nusage: kalvent", 0), 0u)
        << result.err;
  }
}

TEST_F(Batch, MissingInputIsAFatalErrorAndCreatesNothing) {
  const auto result = run_process({binary_, "NOPE.HTM", "OUT.HTM"});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err, "kalvent: File not found: 'NOPE.HTM'\n");
  EXPECT_FALSE(std::filesystem::exists("NOPE.HTM"));
  EXPECT_FALSE(std::filesystem::exists("OUT.HTM"));
}

// The run deletes its temporary file at the end; as input or output it would be lost.
TEST_F(Batch, TheTemporaryFileIsNeitherInputNorOutput) {
  write_file("IN.HTM", kBookmarks);
  for (const std::string output : {"kalvent.$$$", "KALVENT.$$$", "./kalvent.$$$"}) {
    const auto result = run_process({binary_, "IN.HTM", output});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "kalvent: Bad file name or number: '" + output + "'\n");
    EXPECT_EQ(read_file("IN.HTM"), kBookmarks);
  }
  write_file("kalvent.$$$", kBookmarks);
  const auto result = run_process({binary_, "KALVENT.$$$", "OUT.HTM"});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err, "kalvent: Bad file name or number: 'KALVENT.$$$'\n");
  EXPECT_EQ(read_file("kalvent.$$$"), kBookmarks);
  EXPECT_FALSE(std::filesystem::exists("OUT.HTM"));
}

TEST_F(Batch, ReadOnlyOutputIsRefusedAndNothingIsDamaged) {
  write_file("IN.HTM", kBookmarks);
  write_file("OUT.HTM", "old output");
  ::chmod("OUT.HTM", 0444);
  ::chmod(".", 0777);
  ::chmod("IN.HTM", 0644);
  const auto result = run_process({binary_, "IN.HTM", "OUT.HTM"}, {.as_nobody = true});
  ASSERT_NE(result.status, 125) << "could not drop root";
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err, "kalvent: Permission denied: 'OUT.HTM'\n");
  EXPECT_EQ(read_file("OUT.HTM"), "old output");
  EXPECT_EQ(read_file("IN.HTM"), kBookmarks);
}

TEST_F(Batch, FullDiskLeavesInputAndOldOutputWhole) {
  std::string big = kBookmarks;
  while (big.size() < 300000) big += kBookmarks;
  for (const bool same_name : {false, true}) {
    SCOPED_TRACE(same_name);
    write_file("IN.HTM", big);
    write_file("OUT.HTM", "old output");
    const std::string output = same_name ? "IN.HTM" : "OUT.HTM";
    const auto result = run_process({binary_, "IN.HTM", output}, {.file_size_limit = 100000});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err.rfind("kalvent: Disk full: '", 0), 0u) << result.err;
    EXPECT_EQ(read_file("IN.HTM"), big);
    EXPECT_EQ(read_file("OUT.HTM"), "old output");
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(name == "IN.HTM" || name == "OUT.HTM") << name;
    }
  }
}

std::string bookmarks_of(int number) {
  const std::string n = std::to_string(number);
  return "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n<DT><H3 ADD_DATE=\"" + n + "\">Folder " +
         n + "</H3>\n<DL><p>\n" + std::string(static_cast<std::size_t>(number) * 50000, ' ') +
         "<DT><A HREF=\"http://" + n + ".example/\" ADD_DATE=\"" + n + "\">" + n +
         "</A>\n</DL><p>\n</DL><p>\n";
}

// Runs side by side in one folder share no file: each output is its own
// input, cleaned.
TEST_F(Batch, RunsSideBySideInOneFolderKeepToTheirOwnFiles) {
  constexpr int kRuns = 12;
  std::vector<pid_t> children;
  for (int i = 0; i < kRuns; ++i) write_file("F" + std::to_string(i) + ".HTM", bookmarks_of(i));
  for (int i = 0; i < kRuns; ++i) {
    const std::string input = "F" + std::to_string(i) + ".HTM";
    const std::string output = "O" + std::to_string(i) + ".HTM";
    const pid_t child = testing::fork_test_child();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::execl(binary_.c_str(), binary_.c_str(), "--quiet", input.c_str(), output.c_str(),
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    children.push_back(child);
  }
  for (const pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  for (int i = 0; i < kRuns; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(read_file("O" + std::to_string(i) + ".HTM"),
              testing::clean_by_rules(bookmarks_of(i)));
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."),
                          std::filesystem::directory_iterator()),
            2 * kRuns);
}

// Input that can be read only once is read to its end: a pipe on standard
// input, a process substitution, a FIFO in the folder.
TEST_F(Batch, APipeOrFifoIsCleanedWhole) {
  std::string big;
  for (int i = 0; big.size() < 400000; ++i) big += bookmarks_of(i % 3);
  write_file("IN.HTM", big);
  const std::string expected = testing::clean_by_rules(big);
  const std::string run = "\"" + binary_ + "\"";
  const std::vector<std::string> commands = {
      "cat IN.HTM | " + run + " /dev/stdin OUT.HTM",
      run + " <(cat IN.HTM) OUT.HTM",
      "mkfifo PIPE.HTM && { cat IN.HTM > PIPE.HTM & } && " + run +
          " PIPE.HTM OUT.HTM; "
          "s=$?; rm -f PIPE.HTM; exit $s",
  };
  for (const std::string& command : commands) {
    SCOPED_TRACE(command);
    write_file("OUT.HTM", "old output");
    const auto result = run_process({"/bin/bash", "-c", command});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(read_file("OUT.HTM"), expected);
    EXPECT_NE(result.err.find("cleaned "), std::string::npos);
    EXPECT_EQ(result.err.find("cleaned 0 link tags"), std::string::npos) << result.err;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."),
                            std::filesystem::directory_iterator()),
              2);
  }
}

// One rule for outputs, the dialogue's too: a link to a file replaces that
// file and stays a link; a link to nothing, a FIFO or a directory is refused
// before anything is written, and nothing is made where the link points.
TEST_F(Batch, OutputsThatAreNoFileAreRefusedUntouched) {
  write_file("IN.HTM", kBookmarks);
  struct Case {
    testing::Thing thing;
    int status;
    std::string error;
  };
  const std::vector<Case> cases = {
      {testing::Thing::kLinkToFile, 0, ""},
      {testing::Thing::kEmptyFile, 0, ""},
      {testing::Thing::kDanglingLink, 2, "kalvent: Link to a missing file: 'OUT.HTM'\n"},
      {testing::Thing::kFifo, 2, "kalvent: Not a regular file: 'OUT.HTM'\n"},
      {testing::Thing::kDirectory, 2, "kalvent: Is a directory: 'OUT.HTM'\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::thing_name(c.thing));
    testing::make_thing(c.thing, dir_.path() / "OUT.HTM");
    const std::string before = testing::record_of("OUT.HTM");
    const auto result = run_process({binary_, "IN.HTM", "OUT.HTM"});
    EXPECT_EQ(result.status, c.status) << result.err;
    if (c.status == 0) {
      const std::filesystem::path written =
          c.thing == testing::Thing::kLinkToFile ? "elsewhere/precious.txt" : "OUT.HTM";
      EXPECT_EQ(read_file(written), testing::clean_by_rules(kBookmarks));
      EXPECT_EQ(std::filesystem::is_symlink("OUT.HTM"), c.thing == testing::Thing::kLinkToFile);
    } else {
      EXPECT_EQ(result.err, c.error);
      EXPECT_EQ(testing::record_of("OUT.HTM"), before);
    }
    std::filesystem::remove_all("OUT.HTM");
    std::filesystem::remove_all("elsewhere");
  }
}

// "-" is standard input or output, each way and both: the bytes are those of
// the file mode, and nothing else is left in the folder.
TEST_F(Batch, StandardInputAndOutputGiveTheFileModesBytes) {
  std::string big;
  for (int i = 0; big.size() < 3 * 1024 * 1024; ++i) big += bookmarks_of(i % 3);
  write_file("IN.HTM", big);
  const std::string expected = testing::clean_by_rules(big);
  const std::string run = "\"" + binary_ + "\"";
  const std::vector<std::string> commands = {
      run + " - - < IN.HTM > OUT.HTM",
      "cat IN.HTM | " + run + " - - | cat > OUT.HTM",
      run + " IN.HTM - > OUT.HTM",
      "cat IN.HTM | " + run + " - OUT.HTM",
  };
  for (const std::string& command : commands) {
    SCOPED_TRACE(command);
    std::filesystem::remove("OUT.HTM");
    const auto result = run_process({"/bin/bash", "-c", command});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(read_file("OUT.HTM"), expected);
    EXPECT_NE(result.err.find("kalvent: cleaned "), std::string::npos) << result.err;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."),
                            std::filesystem::directory_iterator()),
              2);
  }
}

// A pass that fails ends the run with its report, also while the other pass
// waits, and leaves the output as it was.
TEST_F(Batch, AFailureInEitherPassIsReportedAndWritesNothing) {
  std::string big;
  for (int i = 0; big.size() < 4 * 1024 * 1024; ++i) big += bookmarks_of(i % 3);
  write_file("IN.HTM", big);
  write_file("OUT.HTM", "old output");
  const std::string run = "\"" + binary_ + "\"";
  struct Case {
    std::string command;
    std::string error;
  };
  const std::vector<Case> cases = {
      // The heading pass's output is full while the link pass has more.
      {run + " IN.HTM - > /dev/full", "kalvent: Disk full: '-'\n"},
      // The link pass cannot read its input.
      {run + " - OUT.HTM < /", "kalvent: Bad file name or number: '-'\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    const auto result = run_process({"/bin/bash", "-c", c.command});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, c.error);
    EXPECT_EQ(read_file("OUT.HTM"), "old output");
  }
}

// Each file where it lies, replaced only when complete; one that fails
// stops only itself, and the status says that one did.
TEST_F(Batch, InPlaceCleansEachFileAndGoesOnPastOneThatFails) {
  write_file("A.HTM", bookmarks_of(1));
  write_file("B.HTM", bookmarks_of(2));
  std::filesystem::create_directory("DIR.HTM");
  const auto result =
      run_process({binary_, "--in-place", "A.HTM", "MISSING.HTM", "DIR.HTM", "B.HTM"});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(read_file("A.HTM"), testing::clean_by_rules(bookmarks_of(1)));
  EXPECT_EQ(read_file("B.HTM"), testing::clean_by_rules(bookmarks_of(2)));
  EXPECT_EQ(
      result.err,
      "kalvent: A.HTM: cleaned 1 link tag and 1 heading tag; 1 link and 1 folder in, 1 and 1 out\n"
      "kalvent: File not found: 'MISSING.HTM'\n"
      "kalvent: Is a directory: 'DIR.HTM'\n"
      "kalvent: B.HTM: cleaned 1 link tag and 1 heading tag; 1 link and 1 folder in, 1 and 1 "
      "out\n");

  write_file("A.HTM", bookmarks_of(1));
  const auto quiet = run_process({binary_, "--quiet", "--in-place", "A.HTM"});
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.err, "");
  EXPECT_EQ(read_file("A.HTM"), testing::clean_by_rules(bookmarks_of(1)));
  const auto quiet_pair = run_process({binary_, "--quiet", "B.HTM", "C.HTM"});
  EXPECT_EQ(quiet_pair.status, 0);
  EXPECT_EQ(quiet_pair.err, "");
  EXPECT_EQ(run_process({binary_, "--in-place"}).status, 2) << "no file is a usage error";
}

// Small files are committed in groups: each is still told of in its turn,
// a file named twice or through a hard link is cleaned as one file after
// another would clean it, and one that fails inside a group stops only itself.
TEST_F(Batch, InPlaceFilesCommittedTogetherKeepTheirOrderAndTheirFailures) {
  const std::string counts =
      ": cleaned 1 link tag and 1 heading tag; 1 link and 1 folder in, 1 and 1 out\n";
  write_file("A.HTM", bookmarks_of(1));
  write_file("B.HTM", bookmarks_of(2));
  write_file("BIG.HTM", bookmarks_of(6));  // past one window: read as a stream
  std::filesystem::create_hard_link("B.HTM", "LINK.HTM");
  const auto result = run_process(
      {binary_, "--in-place", "A.HTM", "BIG.HTM", "A.HTM", "LINK.HTM", "B.HTM", "./A.HTM"});
  EXPECT_EQ(result.status, 0);
  // Named again, A.HTM is clean already and left as it is.
  const std::string unchanged =
      ": unchanged, nothing to clean; 1 link and 1 folder in, 1 and 1 out\n";
  EXPECT_EQ(result.err, "kalvent: A.HTM" + counts + "kalvent: BIG.HTM" + counts + "kalvent: A.HTM" +
                            unchanged + "kalvent: LINK.HTM" + counts + "kalvent: B.HTM" + counts +
                            "kalvent: ./A.HTM" + unchanged);
  for (const auto& [file, number] :
       {std::pair{"A.HTM", 1}, {"BIG.HTM", 6}, {"LINK.HTM", 2}, {"B.HTM", 2}}) {
    EXPECT_EQ(read_file(file), testing::clean_by_rules(bookmarks_of(number))) << file;
  }

  // B's new bytes pass the file size limit.
  for (const auto& [file, number] : {std::pair{"A.HTM", 1}, {"B.HTM", 2}, {"C.HTM", 1}}) {
    write_file(file, bookmarks_of(number));
  }
  const auto limited =
      run_process({binary_, "--in-place", "A.HTM", "B.HTM", "C.HTM"}, {.file_size_limit = 80000});
  EXPECT_EQ(limited.status, 2);
  EXPECT_EQ(limited.err, "kalvent: A.HTM" + counts + "kalvent: Disk full: 'B.HTM'\n" +
                             "kalvent: C.HTM" + counts);
  EXPECT_EQ(read_file("A.HTM"), testing::clean_by_rules(bookmarks_of(1)));
  EXPECT_EQ(read_file("B.HTM"), bookmarks_of(2));
  EXPECT_EQ(read_file("C.HTM"), testing::clean_by_rules(bookmarks_of(1)));
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name.ends_with(".HTM")) << name << " left behind";
  }
}

TEST_F(Batch, AnEmptyInputNamedAsItsOwnOutputStaysAndIsCleaned) {
  write_file("EMPTY.HTM", "");
  const auto result = run_process({binary_, "EMPTY.HTM", "empty.htm"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(std::filesystem::exists("EMPTY.HTM"));
  EXPECT_EQ(read_file("EMPTY.HTM"), "");
}

// A run whose standard output is a stream of bytes known beforehand: some
// bytes, then zero bytes. It is compared as it comes, and the run's peak
// memory is the kernel's count for the child.
struct MeasuredRun {
  int status = -1;
  std::int64_t bytes_out = 0;
  std::int64_t first_difference = -1;  // -1: none
  long peak_kib = 0;
  long start_kib = 0;  // what it had as a copy of the test process
};

// The pages this process holds now: a forked child starts with them, and
// the kernel counts them into the child's peak even after it runs another
// program.
long resident_kib() {
  std::ifstream statm("/proc/self/statm");
  long size = 0;
  long resident = 0;
  statm >> size >> resident;
  return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

MeasuredRun run_measuring(const std::vector<std::string>& arguments, const char* standard_input,
                          std::string_view head) {
  int out[2];
  if (::pipe(out) != 0) return {};
  MeasuredRun run;
  run.start_kib = resident_kib();
  const pid_t child = testing::fork_test_child();
  if (child == 0) {
    ::dup2(out[1], 1);
    ::close(out[0]);
    ::close(out[1]);
    const int in = ::open(standard_input, O_RDONLY);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(in, 0);
    ::dup2(null, 2);
    std::vector<char*> argv;
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  // Fewer, larger reads: the pipe holds a whole chunk.
  ::fcntl(out[0], F_SETPIPE_SZ, 1 << 20);
  std::vector<char> chunk(1 << 20);
  const std::vector<char> zeros(chunk.size(), '\0');
  ssize_t n = 0;
  while ((n = ::read(out[0], chunk.data(), chunk.size())) != 0) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    const char* const end = chunk.data() + n;
    const auto done = static_cast<std::size_t>(run.bytes_out);
    const std::size_t in_head =
        done < head.size() ? std::min(head.size() - done, static_cast<std::size_t>(n)) : 0;
    const char* differs = std::mismatch(chunk.data(), chunk.data() + in_head,
                                        head.data() + std::min(done, head.size()))
                              .first;
    if (differs == chunk.data() + in_head) {
      const bool zero =
          std::memcmp(differs, zeros.data(), static_cast<std::size_t>(end - differs)) == 0;
      differs = zero ? end : std::find_if(differs, end, [](char c) { return c != '\0'; });
    }
    if (differs != end && run.first_difference < 0)
      run.first_difference = run.bytes_out + (differs - chunk.data());
    run.bytes_out += n;
  }
  ::close(out[0]);
  int status = 0;
  rusage usage{};
  while (::wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.peak_kib = usage.ru_maxrss;
  return run;
}

// A tag that never ends, near the start of a 300 MiB file: its bytes are
// kept until the end shows that the tag is copied as it stands, yet the
// program's memory stays that of any file, read from a file or a stream.
TEST_F(Batch, ATagThatNeverEndsTakesNoMoreMemoryThanAnyFile) {
  constexpr std::int64_t kSize = 300LL * 1024 * 1024;
  constexpr long kMostKib = 64 * 1024;
  const std::string start =
      "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n"
      "<DT><A HREF=\"http://a.example/\" ADD_DATE=\"3\">A</A>\n"
      "<DT><H3 ADD_DATE=\"1\">Folder</H3>\n<DL><p>\n";
  struct Case {
    const char* name;
    std::string head;  // then zero bytes to the end of the file
  };
  const std::vector<Case> cases = {
      {"heading", start + "<DT><H3 ADD_DATE=\"2\" "},
      {"link address", start + "<DT><A HREF=\"http://b.example/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The rules put nothing of the tag's end in the tail: the output is the
    // cleaned head and the tail as it stands.
    const std::string expected_head = testing::clean_by_rules(c.head);
    const std::string tail(4096, '\0');
    ASSERT_EQ(testing::clean_by_rules(c.head + tail), expected_head + tail);
    write_file("IN.HTM", c.head);
    std::filesystem::resize_file("IN.HTM", kSize);
    const std::int64_t size_out =
        kSize - static_cast<std::int64_t>(c.head.size() - expected_head.size());
    for (const bool from_stream : {false, true}) {
      SCOPED_TRACE(from_stream ? "kalvent - - < IN.HTM" : "kalvent IN.HTM -");
      const std::vector<std::string> arguments = {binary_, from_stream ? "-" : "IN.HTM", "-"};
      const MeasuredRun run = run_measuring(arguments, "IN.HTM", expected_head);
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(run.bytes_out, size_out);
      EXPECT_EQ(run.first_difference, -1);
      EXPECT_LT(run.peak_kib, run.start_kib + kMostKib) << "KiB, from " << run.start_kib;
    }
  }
}

// A bookmark export as browsers write them today: icons of tens of
// kilobytes, tags, keywords, folder flags.
std::string todays_export() {
  std::string text =
      "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"
      "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\n"
      "<TITLE>Bookmarks</TITLE>\n<H1>Bookmarks Menu</H1>\n<DL><p>\n"
      "    <DT><H3 ADD_DATE=\"1\" LAST_MODIFIED=\"2\" PERSONAL_TOOLBAR_FOLDER=\"true\">Bar</H3>\n"
      "    <DL><p>\n";
  std::string icon = "data:image/png;base64,";
  while (icon.size() < 30000) icon += "iVBORw0KGgoAAAANSUhEUgAAABAAAAAQ";
  for (int i = 0; i < 40; ++i) {
    const std::string n = std::to_string(i);
    text += "        <DT><A HREF=\"https://site" + n + ".example/?a=1&amp;b=2\" ADD_DATE=\"" + n +
            "\" LAST_MODIFIED=\"" + n + "\"" +
            (i % 3 == 0 ? " ICON_URI=\"https://s/f.ico\" ICON=\"" + icon + "\"" : "") +
            (i % 2 == 0 ? " SHORTCUTURL=\"k" + n + "\"" : "") + " TAGS=\"tag " + n +
            ",a&gt;b\" LAST_CHARSET=\"UTF-8\"" + (i % 5 == 0 ? " PRIVATE=\"1\"" : "") + ">Site " +
            n + "</A>\n";
  }
  return text +
         "    </DL><p>\n    <DT><H3 ADD_DATE=\"3\" LAST_MODIFIED=\"4\" "
         "UNFILED_BOOKMARKS_FOLDER=\"true\">Other</H3>\n    <DL><p>\n    </DL><p>\n</DL>\n";
}

std::string clean_with(const std::vector<std::string>& option, std::string_view text) {
  return option[0] == "--dates-only" ? testing::clean_dates_only(text)
                                     : testing::clean_keeping_names(text, {"TAGS", "SHORTCUTURL"});
}

// Each option in every batch mode: a file, standard input and output, in place.
TEST_F(Batch, KeepAndDatesOnlyInEveryMode) {
  const std::string text = todays_export() + kBookmarks;
  write_file("IN.HTM", text);
  const std::string run = "\"" + binary_ + "\"";
  for (const std::vector<std::string>& option :
       std::vector<std::vector<std::string>>{{"--keep", "TAGS,SHORTCUTURL"},
                                             {"--keep=tags", "--keep", "ShortcutURL"},
                                             {"--dates-only"}}) {
    const std::string options = option.size() == 1 ? option[0]
                                                   : option[0] + " " + option[1] +
                                                         (option.size() > 2 ? " " + option[2] : "");
    SCOPED_TRACE(options);
    const std::string expected = clean_with(option, text);
    ASSERT_NE(expected, testing::clean_by_rules(text));
    for (const std::string& command :
         {run + " " + options + " IN.HTM OUT.HTM",
          "cat IN.HTM | " + run + " " + options + " - - > OUT.HTM",
          "cp IN.HTM OUT.HTM && " + run + " --quiet " + options + " --in-place OUT.HTM"}) {
      SCOPED_TRACE(command);
      std::filesystem::remove("OUT.HTM");
      const auto result = run_process({"/bin/bash", "-c", command});
      EXPECT_EQ(result.status, 0) << result.err;
      EXPECT_EQ(read_file("OUT.HTM"), expected);
    }
  }
}

// Both options, or a --keep without names, is a usage error: nothing is read or written.
TEST_F(Batch, OptionsThatCannotBeMetPrintTheUsageAndFail) {
  write_file("IN.HTM", kBookmarks);
  const std::string both = "kalvent: --keep and --dates-only cannot be used together\n";
  const std::string no_names = "kalvent: --keep needs the names of attributes";
  struct Case {
    std::vector<std::string> options;
    std::string error;
  };
  for (const Case& c : std::vector<Case>{
           {{"--keep", "TAGS", "--dates-only"}, both},
           {{"--dates-only", "--quiet", "--keep=TAGS"}, both},
           {{"--keep", "TAGS,,SHORTCUTURL"}, no_names},
           {{"--keep", ",TAGS"}, no_names},
           {{"--keep="}, no_names},
           {{"--dates-only", "--keep"}, "kalvent: option '--keep' needs a value\n"},
       }) {
    std::vector<std::string> arguments = {binary_};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    if (c.options.back() != "--keep") {
      arguments.push_back("IN.HTM");
      arguments.push_back("OUT.HTM");
    }
    SCOPED_TRACE(arguments.size());
    const auto result = run_process(arguments);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err.rfind(c.error, 0), 0u) << result.err;
    EXPECT_NE(result.err.find("\nusage: kalvent"), std::string::npos) << result.err;
    EXPECT_FALSE(std::filesystem::exists("OUT.HTM"));
  }
}

TEST_F(Batch, HelpSaysWhatEachOptionKeepsWithABeforeAndAfterLine) {
  const auto help = run_process({binary_, "--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* line : {
           "  -k, --keep NAME[,NAME...]  links keep the attributes so named\n",
           "      --dates-only         links and headings lose only their dates\n",
           "  --keep TAGS,SHORTCUTURL\n"
           "  <A HREF=\"u\" ADD_DATE=\"1\" ICON=\"data:..\" TAGS=\"a,b\" SHORTCUTURL=\"k\">\n"
           "  <A HREF=\"u\" TAGS=\"a,b\" SHORTCUTURL=\"k\">\n",
           "  <H3 ADD_DATE=\"1\" LAST_MODIFIED=\"2\" PERSONAL_TOOLBAR_FOLDER=\"true\">\n"
           "  <H3 PERSONAL_TOOLBAR_FOLDER=\"true\">\n",
       }) {
    EXPECT_NE(help.out.find(line), std::string::npos) << line;
  }
  // The lines shown are what the program does.
  write_file("IN.HTM",
             "<A HREF=\"u\" ADD_DATE=\"1\" ICON=\"data:..\" TAGS=\"a,b\" SHORTCUTURL=\"k\">\n"
             "<H3 ADD_DATE=\"1\" LAST_MODIFIED=\"2\" PERSONAL_TOOLBAR_FOLDER=\"true\">\n");
  EXPECT_EQ(run_process({binary_, "--keep", "TAGS,SHORTCUTURL", "IN.HTM", "-"}).out,
            "<A HREF=\"u\" TAGS=\"a,b\" SHORTCUTURL=\"k\">\n<H3>\n");
  EXPECT_EQ(run_process({binary_, "--dates-only", "IN.HTM", "-"}).out,
            "<A HREF=\"u\" ICON=\"data:..\" TAGS=\"a,b\" SHORTCUTURL=\"k\">\n"
            "<H3 PERSONAL_TOOLBAR_FOLDER=\"true\">\n");
}

// The real exports, and one as browsers write today, cleaned with each
// option and read back by Python's html.parser: every tag the passes clean
// has what the option keeps, with its value, and no date; every other tag
// reads as before.
TEST_F(Batch, ExportsCleanedWithAnOptionReadBackByAnHtmlParser) {
  if (const std::string missing = testing::missing_python_module("html.parser"); !missing.empty())
    GTEST_SKIP() << missing;
  std::vector<std::filesystem::path> exports;
  for (const auto& entry : std::filesystem::directory_iterator(
           std::filesystem::path(KALVENT_FIXTURES_DIR) / "bookmarks")) {
    if (entry.path().extension() != ".md") exports.push_back(entry.path());
  }
  write_file("TODAY.HTM", todays_export());
  exports.push_back(dir_.path() / "TODAY.HTM");
  for (const std::filesystem::path& input : exports) {
    SCOPED_TRACE(input.filename().string());
    for (const auto& [option, mode] : std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"--keep", "TAGS,SHORTCUTURL"}, "keep:TAGS,SHORTCUTURL"},
             {{"--dates-only"}, "dates-only"}}) {
      SCOPED_TRACE(mode);
      std::vector<std::string> arguments = {binary_, "--quiet"};
      arguments.insert(arguments.end(), option.begin(), option.end());
      arguments.push_back(input.string());
      arguments.push_back("OUT.HTM");
      ASSERT_EQ(run_process(arguments).status, 0);
      EXPECT_EQ(read_file("OUT.HTM"), clean_with(option, read_file(input)));
      const auto peer = run_process({testing::kDebianPython,
                                     KALVENT_SOURCE_DIR "/tests/support/bookmark_attributes.py",
                                     input.string(), "OUT.HTM", mode});
      EXPECT_EQ(peer.status, 0) << peer.out << peer.err;
      if (input.filename() == "TODAY.HTM") {
        // 40 links with TAGS, 20 with SHORTCUTURL; with dates-only also 14 icons with
        // their addresses, 40 charsets, 8 private marks and both folder flags.
        EXPECT_NE(peer.out.find(mode == "dates-only" ? "links 40 headings 2 kept 138\n"
                                                     : "links 40 headings 2 kept 60\n"),
                  std::string::npos)
            << peer.out;
      }
    }
  }
}

}  // namespace
}  // namespace kalvent
