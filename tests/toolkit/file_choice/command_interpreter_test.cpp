/*
 * Checks how a DOS-style command line is split into its text and its output redirections, how a
 * DIR listing is laid out in columns, and what running such lines does to files and to the
 * terminal. The parsing and layout tests work on tables of cases; the running tests share a
 * fixture that fills a temporary directory. Most listings are redirected into a file, read back,
 * and turned into names by the toolkit's own column reader. Terminal hand-over is followed through
 * displays that log suspend and resume into a vector the test owns. Cases that change standard
 * output or the environment for good run in a child process.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fatal_error_of.h"
#include "in_child.h"
#include "platform/dos/command_syntax.h"
#include "platform/dos/dir_listing.h"
#include "temp_dir.h"
#include "toolkit/file_choice/listing_lines.h"
#include <kalvent/platform/dos/command_interpreter.h>
#include <kalvent/platform/fatal_error.h>
#include <kalvent/platform/headless.h>
#include <kalvent/platform/machine.h>
#include <kalvent/toolkit/file_choice.h>

namespace kalvent::platform {
namespace {

namespace fs = std::filesystem;
using testing::fatal_error_of;
using testing::read_file;
using testing::write_file;

// Splits at CR LF pairs. A final CR LF adds no empty line, while text after the last pair is kept,
// so "a\r\n\r\nb" gives "a", "" and "b". A bare LF stays inside its line.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// The names a listing shows, read by columns the way programs read it back.
std::vector<std::string> listed_names(const std::string& listing) {
  std::vector<std::string> names;
  for (const std::string& line : lines_of(listing)) {
    // Headers, totals and directories yield no name and drop out here, so an empty result means
    // that no file was listed.
    if (auto name = toolkit::name_from_listing_line(line)) names.push_back(*name);
  }
  return names;
}

// Compares from the first column, so the blanks inside and after the given start check the column
// positions too.
bool lists_line_starting(const std::string& listing, std::string_view start) {
  for (const std::string& line : lines_of(listing)) {
    if (line.starts_with(start)) return true;
  }
  return false;
}

// Builds a file time from local clock time, because the expected lines show local hours and must
// hold in whatever time zone the test runs.
fs::file_time_type local_time(int year, int month, int day, int hour, int minute) {
  std::tm local{};
  // tm counts years from 1900 and months from 0, so May 1994 is stored as 94 and 4.
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  // A negative value makes mktime work out for itself whether summer time applied on that date.
  local.tm_isdst = -1;
  const auto system_time = std::chrono::system_clock::from_time_t(std::mktime(&local));
  // The file clock may tick in another unit than the system clock, hence the cast to the duration
  // that file times use.
  return std::chrono::time_point_cast<fs::file_time_type::duration>(
      std::chrono::file_clock::from_sys(system_time));
}

// ---- reading the command line ----

struct ParseCase {
  std::string line;
  // What is left of the line once the redirections are cut out.
  std::string text;
  std::vector<OutputRedirection> redirections;
};

TEST(CommandSyntax, SplitsOffOutputRedirections) {
  // The flag beside each name means append: ">" gives false and ">>" gives true. A redirection may
  // stand in the middle, and what follows its name closes up, so "echo a>f b" leaves "echo a b".
  const std::vector<ParseCase> cases = {
      {"DIR *.HTM>DIR.TMP", "DIR *.HTM", {{"DIR.TMP", false}}},
      {"DIR *.HTM", "DIR *.HTM", {}},
      {"DIR *.HTM>>LOG.TXT", "DIR *.HTM", {{"LOG.TXT", true}}},
      {"dir > OUT.TXT", "dir", {{"OUT.TXT", false}}},
      // Only the last ">" of a DIR line redirects: a ">" in its path or mask is part of it.
      {"DIR x>IMPORTANT.TXT y*.HTM>DIR.TMP", "DIR x>IMPORTANT.TXT y*.HTM", {{"DIR.TMP", false}}},
      {"echo hi>OUT.TXT", "echo hi", {{"OUT.TXT", false}}},
      {"echo a>f b", "echo a b", {{"f", false}}},
      {"echo a>f|sort", "echo a|sort", {{"f", false}}},
      {"echo 'a>b' \"c>d\" > OUT.TXT", "echo 'a>b' \"c>d\"", {{"OUT.TXT", false}}},
      {"echo a>\"my file.txt\"", "echo a", {{"my file.txt", false}}},
      {"cmd >A.TXT >>B.TXT", "cmd", {{"A.TXT", false}, {"B.TXT", true}}},
      // The shell's numbered forms stay with the shell.
      {"ls 2>ERR.TXT >OUT.TXT", "ls 2>ERR.TXT", {{"OUT.TXT", false}}},
      {"ls 2>>ERR.TXT", "ls 2>>ERR.TXT", {}},
      {"ls x 2>&1 >OUT.TXT", "ls x 2>&1", {{"OUT.TXT", false}}},
      {"echo >&2 hi", "echo >&2 hi", {}},
      {">EMPTY.TXT", "", {{"EMPTY.TXT", false}}},
      {"   ", "", {}},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.line);
    const ParsedCommand parsed = parse_command_line(c.line);
    EXPECT_EQ(parsed.text, c.text);
    EXPECT_EQ(parsed.redirections, c.redirections);
  }
}

TEST(CommandSyntax, RedirectionWithoutANameIsABadFileName) {
  // The name is missing in four ways: the line ends, only blanks follow, an operator comes next,
  // or the quotes are empty.
  for (const std::string line : {"echo hi>", "echo hi >  ", "DIR *.HTM>", "echo >|x", "ls >\"\""}) {
    SCOPED_TRACE(line);
    EXPECT_EQ(fatal_error_of([&] { parse_command_line(line); }).code(), ErrorCode::kBadFileName);
  }
}

TEST(CommandSyntax, DirIsRecognisedWithoutRegardToCase) {
  // nullopt means that the line is no DIR command, while an empty string means DIR without an
  // argument. Outer blanks and quotes are removed, and a semicolon stays part of the argument
  // instead of starting a second command.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"DIR *.HTM", "*.HTM"},
      {"dir", ""},
      {"  Dir   DATA\\*.DBF  ", "DATA\\*.DBF"},
      {"dIr \"My Docs\\*.HTM\"", "My Docs\\*.HTM"},
      {"DIR x;rm -rf y*.HTM", "x;rm -rf y*.HTM"},
      {"DIRECTORY x", std::nullopt},
      {"echo dir", std::nullopt},
      {"ls", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, argument] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(dir_argument(text), argument);
  }
  // The command word ends at a ">" as well as at a blank, and keeps the case it was typed in.
  EXPECT_EQ(command_word("  dir>X"), "dir");
  EXPECT_EQ(command_word("echo hi"), "echo");
}

// ---- the listing layout ----

TEST(DirListing, EntryLinesKeepTheColumns) {
  const fs::file_time_type morning = local_time(1994, 5, 31, 6, 22);
  // Each line is 43 characters: the name in 8, a blank, the extension in 3, the size ending at
  // column 26, then date and time. Directories show <DIR> in place of their size. Hour 0 prints as
  // 12 with "a" and hour 12 as 12 with "p".
  const std::vector<std::pair<DirectoryEntry, std::string>> cases = {
      {{"INDEX.HTM", "index.htm", false, 1234, morning},
       "INDEX    HTM         1,234 05-31-94   6:22a"},
      {{"BOOKMA~1.HTM", "bookmarks.html", false, 1234567890, morning},
       "BOOKMA~1 HTM 1,234,567,890 05-31-94   6:22a"},
      {{"README", "README", false, 0, local_time(2003, 12, 1, 12, 5)},
       "README                   0 12-01-03  12:05p"},
      {{"DATA", "data", true, 4096, local_time(2024, 1, 9, 0, 0)},
       "DATA         <DIR>         01-09-24  12:00a"},
      {{".", ".", true, 4096, local_time(2024, 1, 9, 23, 59)},
       ".            <DIR>         01-09-24  11:59p"},
      {{"..", "..", true, 4096, morning}, "..           <DIR>         05-31-94   6:22a"},
  };
  for (const auto& [entry, line] : cases) {
    SCOPED_TRACE(entry.host_name);
    EXPECT_EQ(listing_entry_line(entry), line);
  }
}

TEST(DirListing, ThousandsSeparators) {
  // 999 and 1000 lie on either side of the first comma.
  const std::vector<std::pair<std::uintmax_t, std::string>> cases = {
      {0, "0"}, {999, "999"}, {1000, "1,000"}, {123456, "123,456"}, {1234567, "1,234,567"}};
  for (const auto& [value, text] : cases) EXPECT_EQ(with_thousands_separators(value), text);
}

// ---- running command lines ----

class RecordingDisplay : public Display {
 public:
  explicit RecordingDisplay(std::vector<std::string>& events) : events_(events) {}
  void refresh() override {}
  void restore() override {}
  void suspend() override { events_.push_back("suspend"); }
  void resume() override { events_.push_back("resume"); }

 private:
  // Refers to the test's vector, since the display itself is handed over to the machine. The
  // vector must outlive the display.
  std::vector<std::string>& events_;
};

// A terminal that hung up while another program had it: taking it back fails.
class HungUpDisplay : public RecordingDisplay {
 public:
  using RecordingDisplay::RecordingDisplay;
  // Logs the call before failing, so a test can tell a failed attempt to take the terminal back
  // from no attempt.
  void resume() override {
    RecordingDisplay::resume();
    fail(ErrorCode::kDeviceError, "/dev/tty");
  }
};

class CommandInterpreter : public ::testing::Test {
 protected:
  // The member directory_ is built before this body runs, so the relative paths below are written
  // with the temporary directory in place. The visible files hold 6, 1500, 5 and 0 bytes, and
  // DirLinesEndInCrLfAndOthersBeginWithABlank counts on their sum of 1,511.
  CommandInterpreter() {
    install_headless();
    write_file("index.htm", "<html>");
    write_file("bookmarks.html", std::string(1500, 'x'));
    write_file("notes.txt", "notes");
    write_file("readme", "");
    write_file(".hidden.htm", "");
    fs::create_directory("data");
    write_file("data/table.dbf", "dbf");
  }

  // Runs DIR into a file and returns its bytes.
  std::string listing_of(const std::string& argument) {
    run_command("DIR " + argument + ">LISTING.OUT");
    std::string listing = read_file("LISTING.OUT");
    // Removed so that the next listing in the same test does not show it.
    fs::remove("LISTING.OUT");
    return listing;
  }

  testing::ScopedTempDir directory_;
};

TEST_F(CommandInterpreter, DirListsMatchingFilesUnderTheirDosNames) {
  const std::string listing = listing_of("*.HTM");
  std::vector<std::string> names = listed_names(listing);
  // Sorted because the test does not fix the order in which the directory is read.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"BOOKMA~1.HTM", "INDEX.HTM"}));
  // The blank after 1,500 pins the end of the size column.
  EXPECT_TRUE(lists_line_starting(listing, "BOOKMA~1 HTM         1,500 "));
  EXPECT_FALSE(lists_line_starting(listing, ".")) << listing;
}

TEST_F(CommandInterpreter, DirLinesEndInCrLfAndOthersBeginWithABlank) {
  const std::string listing = listing_of("*.*");
  ASSERT_TRUE(listing.ends_with("\r\n"));
  std::size_t line_ends = 0;
  for (std::size_t i = 0; i < listing.size(); ++i) {
    if (listing[i] == '\n') {
      ++line_ends;
      EXPECT_TRUE(i > 0 && listing[i - 1] == '\r') << "bare LF at " << i;
    }
  }
  // One LF for each split line means that no line is left without its ending.
  EXPECT_EQ(line_ends, lines_of(listing).size());
  const std::vector<std::string> lines = lines_of(listing);
  EXPECT_EQ(lines.front(), " Volume in drive C has no label");
  EXPECT_TRUE(lines[1].starts_with(" Directory of C:\\")) << lines[1];
  // 6 + 1500 + 5 + 0 bytes; directories add nothing to the sum.
  EXPECT_TRUE(lines[lines.size() - 2].ends_with(" file(s)          1,511 bytes")) << listing;
  EXPECT_TRUE(lines.back().ends_with(" bytes free"));
  for (const std::string& line : lines) {
    // Headers and totals begin with a blank, and that is how a reader by columns tells them from
    // entries. What remains must have its separators at fixed places.
    if (line.empty() || line[0] == ' ') continue;
    EXPECT_TRUE(line.size() == 43 && line[8] == ' ' && line[12] == ' ' && line[26] == ' ') << line;
  }
}

TEST_F(CommandInterpreter, DirShowsDirectoriesWithTheirDotEntries) {
  const std::string listing = listing_of("*.*");
  EXPECT_TRUE(lists_line_starting(listing, ".            <DIR>")) << listing;
  EXPECT_TRUE(lists_line_starting(listing, "..           <DIR>")) << listing;
  EXPECT_TRUE(lists_line_starting(listing, "DATA         <DIR>")) << listing;
  std::vector<std::string> names = listed_names(listing);
  std::sort(names.begin(), names.end());
  // Directories are skipped by column; a hidden host name is not listed, and
  // neither is the listing's own output file.
  EXPECT_EQ(names, (std::vector<std::string>{"BOOKMA~1.HTM", "INDEX.HTM", "NOTES.TXT", "README"}));
}

TEST_F(CommandInterpreter, DirMatchesTheMaskWithoutRegardToCase) {
  // bookmarks.html has "~1" only in its DOS name, so these masks show that matching goes by that
  // name. The six question marks stand for BOOKMA.
  for (const std::string mask : {"*.htm", "*.Htm", "BOOKMA~1.*", "bookma~1.htm", "??????~1.HTM"}) {
    SCOPED_TRACE(mask);
    EXPECT_TRUE(lists_line_starting(listing_of(mask), "BOOKMA~1 HTM"));
  }
  EXPECT_EQ(listed_names(listing_of("readme")), std::vector<std::string>{"README"});
  // A mask without an extension still finds NOTES.TXT, so "n*" is not held to names that have
  // none.
  EXPECT_EQ(listed_names(listing_of("n*")), std::vector<std::string>{"NOTES.TXT"});
}

TEST_F(CommandInterpreter, DirTakesAPathBeforeTheMaskAndIgnoresTheDrive) {
  // A bare directory name lists its contents, and the drive letter makes no difference. A missing
  // directory gives a listing without names instead of a fatal error.
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"DATA\\*.DBF", {"TABLE.DBF"}},     {"data\\*.dbf", {"TABLE.DBF"}},
      {"data/*.*", {"TABLE.DBF"}},        {"DATA", {"TABLE.DBF"}},
      {"C:DATA\\", {"TABLE.DBF"}},        {"A:*.TXT", {"NOTES.TXT"}},
      {"DATA\\..\\*.TXT", {"NOTES.TXT"}}, {"NOWHERE\\*.*", {}},
      {"NOWHERE\\DEEPER\\*.*", {}},       {"*.XYZ", {}},
  };
  for (const auto& [argument, names] : cases) {
    SCOPED_TRACE(argument);
    EXPECT_EQ(listed_names(listing_of(argument)), names);
  }
}

TEST_F(CommandInterpreter, DirWithNoMatchSaysFileNotFoundOnABlankLedLine) {
  const std::string listing = listing_of("*.XYZ");
  EXPECT_NE(listing.find("\r\n File not found\r\n"), std::string::npos) << listing;
  // With each line empty or led by a blank, "File not found" cannot be read back as a file name.
  for (const std::string& line : lines_of(listing)) EXPECT_TRUE(line.empty() || line[0] == ' ');
}

TEST_F(CommandInterpreter, RedirectionCreatesOrReplacesTheFile) {
  run_command("DIR *.XYZ>LISTING.TXT");
  const std::string listing = read_file("LISTING.TXT");
  ASSERT_NE(listing.find("File not found"), std::string::npos);

  // Longer than the listing, so old bytes would remain at the end if the file were overwritten
  // without being cut.
  write_file("LISTING.TXT", std::string(10000, '#'));
  run_command("DIR *.XYZ>LISTING.TXT");
  EXPECT_EQ(read_file("LISTING.TXT"), listing);

  run_command("DIR *.XYZ>>LISTING.TXT");
  EXPECT_EQ(read_file("LISTING.TXT"), listing + listing);
}

TEST_F(CommandInterpreter, AListingNeverNamesItsOwnOutputFile) {
  // The last line leans on the LISTING.TXT that the first two leave behind: its lower-case name
  // then leads to that existing file.
  for (const std::string line :
       {"DIR *.*>LISTING.TXT", "DIR *.*>>LISTING.TXT", "dir>listing.txt"}) {
    SCOPED_TRACE(line);
    run_command(line);
    const std::string listing = read_file("LISTING.TXT");
    EXPECT_TRUE(lists_line_starting(listing, "NOTES    TXT")) << listing;
    EXPECT_FALSE(lists_line_starting(listing, "LISTING  TXT")) << listing;
  }
}

TEST_F(CommandInterpreter, RedirectionFindsAnExistingFileWithoutRegardToCase) {
  write_file("out.txt", "old");
  run_command("DIR *.TXT>OUT.TXT");
  // The output went into the existing out.txt, with no second file made beside it.
  EXPECT_FALSE(fs::exists(directory_.path() / "OUT.TXT"));
  EXPECT_TRUE(lists_line_starting(read_file("out.txt"), "NOTES    TXT"));
}

TEST_F(CommandInterpreter, RedirectionIntoNulWritesNoFile) {
  run_command("DIR *.*>NUL");
  run_command("dir >nul");
  EXPECT_FALSE(fs::exists("NUL"));
  EXPECT_FALSE(fs::exists("nul"));
}

TEST_F(CommandInterpreter, RedirectionIntoAMissingDirectoryIsFatal) {
  EXPECT_EQ(fatal_error_of([] { run_command("DIR *.*>NOWHERE\\OUT.TXT"); }).code(),
            ErrorCode::kPathNotFound);
}

TEST_F(CommandInterpreter, CommandLinesOverTheLimitAreFatal) {
  // "DIR " takes 4 characters and ">OUT.TXT" takes 8, so the question marks bring the line to
  // exactly the limit.
  std::string line = "DIR " + std::string(kMaxCommandLine - 4 - 8, '?') + ">OUT.TXT";
  ASSERT_EQ(line.size(), kMaxCommandLine);
  run_command(line);
  EXPECT_TRUE(fs::exists("OUT.TXT"));
  // Removed so that the last check can tell whether the longer line made it again.
  fs::remove("OUT.TXT");

  // One more question mark in the mask puts the line one character over. The length must be
  // refused before the redirection creates its file.
  line.insert(4, "?");
  EXPECT_EQ(fatal_error_of([&] { run_command(line); }).code(), ErrorCode::kCommandTooLong);
  EXPECT_FALSE(fs::exists("OUT.TXT"));
}

TEST_F(CommandInterpreter, OtherCommandsRunThroughTheShell) {
  run_command("echo hi>OUT.TXT");
  // The shell's output arrives as it is, with a bare LF, unlike the CR LF lines of a listing.
  EXPECT_EQ(read_file("OUT.TXT"), "hi\n");

  run_command("echo 'a>b' \"c>d\" | tr a-z A-Z >SHOUT.TXT");
  EXPECT_EQ(read_file("SHOUT.TXT"), "A>B C>D\n");
  // A file of this name would appear if the quoted ">" had been taken for a redirection.
  EXPECT_FALSE(fs::exists("b'"));

  run_command("printf x >> OUT.TXT");
  EXPECT_EQ(read_file("OUT.TXT"), "hi\nx");
}

TEST_F(CommandInterpreter, TheLineEndsAtItsCarriageReturn) {
  run_command(std::string_view("echo hi>OUT.TXT\recho no>CR.TXT"));
  // The length is given because a view made from the bare literal would stop at the embedded zero.
  // 33 counts 16 characters, the zero, 15 more and the literal's terminator.
  run_command(std::string_view("echo hi>>OUT.TXT\0echo no>NUL.TXT", 33));
  EXPECT_EQ(read_file("OUT.TXT"), "hi\nhi\n");
  EXPECT_FALSE(fs::exists("CR.TXT"));
  EXPECT_FALSE(fs::exists("NUL.TXT"));
}

TEST_F(CommandInterpreter, AFailingCommandIsNotAnError) {
  // The exit status is not turned into an error, nor is a command the shell cannot find. The "2>"
  // below stays with the shell and keeps its message out of the test output.
  EXPECT_NO_THROW(run_command("exit 3"));
  EXPECT_NO_THROW(run_command("no-such-command-here 2>/dev/null"));
}

TEST_F(CommandInterpreter, ShellCommandsGetTheTerminalAndGiveItBack) {
  std::vector<std::string> events;
  machine().install(std::make_unique<RecordingDisplay>(events));
  run_command("true");
  EXPECT_EQ(events, (std::vector<std::string>{"suspend", "resume"}));

  events.clear();
  run_command("DIR *.*>LISTING.TXT");
  EXPECT_TRUE(events.empty()) << "a listing into a file leaves the terminal alone";
  // Done while events is still alive, because the installed display refers to it.
  machine().reset();
}

// Each case runs in a child: a failure thrown over another one would end
// the whole process.
TEST_F(CommandInterpreter, ATerminalThatCannotBeTakenBackIsReportedNotThrownOverAnotherFailure) {
  struct Case {
    // Names the case in the trace if its check fails.
    const char* what;
    std::function<void()> action;
    ErrorCode expected;
  };
  const std::vector<Case> cases = {
      // The program ran; taking the terminal back is the failure to report.
      {"shell command", [] { run_command("true"); }, ErrorCode::kDeviceError},
      {"listing on the screen",
       [] {
         const int nowhere = ::open("/dev/null", O_WRONLY);
         ::dup2(nowhere, STDOUT_FILENO);
         // The listing itself succeeds, as /dev/null takes all output, so the first failure is the
         // one from resume().
         run_command("DIR *.TXT");
       },
       ErrorCode::kDeviceError},
      // Something failed first: that is the failure reported.
      {"program that cannot start",
       [] {
         ::setenv("SHELL", "/no/such/shell", 1);
         // An empty line starts the program named by SHELL, which does not exist here. That error
         // comes before the one from resume() and must win.
         run_command("");
       },
       ErrorCode::kFileNotFound},
      {"listing into a closed screen",
       [] {
         // Standard output becomes a descriptor open for reading only, so writing the listing
         // fails before the terminal is taken back.
         const int read_only = ::open("/dev/null", O_RDONLY);
         ::dup2(read_only, STDOUT_FILENO);
         run_command("DIR *.TXT");
       },
       ErrorCode::kBadFileName},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The actions replace SHELL or standard output without restoring them; the change ends with
    // the child.
    const std::string report =
        testing::in_child([] {},
                          [&]() -> std::string {
                            std::vector<std::string> events;
                            machine().install(std::make_unique<HungUpDisplay>(events));
                            const ErrorCode error = fatal_error_of(c.action).code();
                            if (error != c.expected) return "wrong or no fatal error";
                            // Both events are required even where the action failed first: an
                            // earlier error does not excuse leaving the terminal suspended.
                            if (events != std::vector<std::string>{"suspend", "resume"})
                              return "terminal not taken back";
                            return "";
                          });
    EXPECT_EQ(report, "");
  }
}

// Standard output sent to a file for as long as the object lives.
class CapturedOutput {
 public:
  // Keeps a duplicate of the old standard output before replacing it. Close-on-exec applies to
  // file_ alone, since dup2 clears it on the copy, so programs started meanwhile still write to
  // the file.
  explicit CapturedOutput(const fs::path& file)
      : saved_(::dup(STDOUT_FILENO)),
        file_(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)) {
    ::dup2(file_, STDOUT_FILENO);
  }
  // Puts the old output back before closing the duplicate it comes from.
  ~CapturedOutput() {
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
    ::close(file_);
  }
  // A copy would restore and close the same descriptors a second time.
  CapturedOutput(const CapturedOutput&) = delete;
  CapturedOutput& operator=(const CapturedOutput&) = delete;

 private:
  // Declared before file_, so the old output is duplicated first.
  int saved_;
  int file_;
};

TEST_F(CommandInterpreter, DirWithoutRedirectionOrIntoConWritesToTheTerminalItWasHanded) {
  std::vector<std::string> events;
  machine().install(std::make_unique<RecordingDisplay>(events));
  const fs::path captured = directory_.path() / ".captured";
  {
    // The inner block gives standard output back before the checks, so their messages do not end
    // up in the captured file.
    const CapturedOutput output(captured);
    run_command("DIR *.TXT");
    run_command("DIR *.TXT>con");
  }
  // Each listing takes and returns the terminal by itself, with "con" treated like no redirection
  // at all.
  EXPECT_EQ(events, (std::vector<std::string>{"suspend", "resume", "suspend", "resume"}));
  EXPECT_EQ(listed_names(read_file(captured)),
            (std::vector<std::string>{"NOTES.TXT", "NOTES.TXT"}));
  EXPECT_FALSE(fs::exists("con"));
  machine().reset();
}

// Sets SHELL for as long as the object lives and then puts back what was there, so that later
// tests see the environment unchanged.
class ShellVariable {
 public:
  explicit ShellVariable(const std::string& value) {
    // Copied into a string, because the pointer from getenv may no longer hold the old value after
    // setenv.
    if (const char* old = std::getenv("SHELL")) saved_ = old;
    ::setenv("SHELL", value.c_str(), 1);
  }
  ~ShellVariable() {
    if (saved_) {
      ::setenv("SHELL", saved_->c_str(), 1);
    } else {
      ::unsetenv("SHELL");
    }
  }
  ShellVariable(const ShellVariable&) = delete;
  ShellVariable& operator=(const ShellVariable&) = delete;

 private:
  // Empty when SHELL was not set at all, which the destructor answers by unsetting it; a SHELL set
  // to "" is kept as a value.
  std::optional<std::string> saved_;
};

TEST_F(CommandInterpreter, AnEmptyLineStartsTheUsersShellAndARedirectionAloneOnlyMakesItsFile) {
  const fs::path shell = directory_.path() / "fake-shell";
  // The script appends one line for each start, so STARTED.TXT shows whether it ran and how often.
  write_file(shell, "#!/bin/sh\necho started >> STARTED.TXT\n");
  // Without execute permission the file could not be started as a program.
  fs::permissions(shell, fs::perms::owner_all);
  const ShellVariable variable(shell.string());

  run_command(">EMPTY.TXT");
  EXPECT_TRUE(fs::exists("EMPTY.TXT"));
  EXPECT_EQ(fs::file_size("EMPTY.TXT"), 0u);
  // The text left beside the redirection is empty too, yet it must not count as the empty line
  // that starts a shell.
  EXPECT_FALSE(fs::exists("STARTED.TXT"));

  run_command("");
  EXPECT_EQ(read_file("STARTED.TXT"), "started\n");
}

}  // namespace
}  // namespace kalvent::platform
