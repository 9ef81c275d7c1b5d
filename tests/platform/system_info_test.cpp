/*
 * Checks the command line as programs get it, the machine's date, and the wording of fatal errors.
 * The date test works on the installed machine, which the whole process shares, so it installs a
 * new headless one before and after its change.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>

#include <kalvent/platform/fatal_error.h>
#include <kalvent/platform/headless.h>
#include <kalvent/platform/machine.h>
#include <kalvent/platform/system_info.h>

namespace kalvent::platform {
namespace {

// Leading blanks go and trailing ones stay; a carriage return or a NUL ends the line. The NUL case
// passes its length, 5, because the literal alone would stop at "ab".
TEST(CommandLine, PreparedAsDosDid) {
  const std::pair<std::string, std::string> cases[] = {
      {"  input.htm out", "INPUT.HTM OUT"},
      {"MiXeD 12 \xE9t\xE9", "MIXED 12 \xE9T\xE9"},  // only a-z change
      {"first\rsecond", "FIRST"},
      {std::string("ab\0cd", 5), "AB"},
      {"   ", ""},
      {"", ""},
      {"trailing  ", "TRAILING  "},
  };
  for (const auto& [raw, prepared] : cases) EXPECT_EQ(prepare_command_line(raw), prepared) << raw;
}

TEST(CommandLine, ArgumentsJoinedBySingleBlanks) {
  const std::array<const char*, 3> arguments = {"one", "Two", "c:\\x.dbf"};
  EXPECT_EQ(prepare_command_line(arguments), "ONE TWO C:\\X.DBF");
}

TEST(SystemDate, TheMachineGivesASettableDate) {
  install_headless();
  const Date today = machine().today();
  EXPECT_GE(today.year, 2024);
  EXPECT_GE(today.month, 1);
  EXPECT_LE(today.month, 12);
  machine().set_date({1997, 10, 17});
  EXPECT_EQ(machine().today().year, 1997);
  EXPECT_EQ(machine().today().day, 17);
  // A new machine forgets the date set on the old one.
  install_headless();
  EXPECT_EQ(machine().today().year, today.year);
}

TEST(FatalError, NamesTheErrorInPlainWordsWithTheFile) {
  EXPECT_STREQ(FatalError(ErrorCode::kBadFileName, "X").what(), "Bad file name or number: 'X'");
  // With an empty name the colon and the quotes are left out too.
  EXPECT_STREQ(FatalError(ErrorCode::kBadRecordNumber, "").what(), "Bad record number");
  const std::pair<int, const char*> errors[] = {
      {ENOENT, "File not found"},   {ENOTDIR, "Path not found"}, {EACCES, "Permission denied"},
      {EROFS, "Permission denied"}, {ENOSPC, "Disk full"},       {EFBIG, "Disk full"},
      {EMFILE, "Too many files"},
  };
  // Several system errors share one name, so the number is printed to tell which failed.
  for (const auto& [number, name] : errors) {
    EXPECT_EQ(error_name(error_from_errno(number)), name) << number;
  }
}

}  // namespace
}  // namespace kalvent::platform
