/*
 * Checks how a program's words are split into options, operands and requests for help or version,
 * and what is reported when they cannot be read. Most tests go through parse, which puts a program
 * name in front and applies kOptions; summary then flattens an accepted line into one string, so a
 * table row needs only words and text. The last test calls ReadCommandLine directly, so its rows
 * carry the program name themselves, and it compares captured output and status.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include <kalvent/platform/command_line.h>

namespace kalvent::platform {
namespace {

using Value = OptionSpec::Value;

// One option for each way of taking a value: none, required and optional.
constexpr std::array kOptions{
    OptionSpec{"quiet", 'q'},
    OptionSpec{"keep", 'k', Value::kRequired},
    OptionSpec{"in-place", 'i', Value::kOptional},
};

CommandLine parse(std::vector<const char*> words) {
  // words is a copy, so the insertion leaves the caller's table row as it was.
  words.insert(words.begin(), "prog");
  return ParseCommandLine(words, kOptions);
}

// "name" or "name=value" for each option given, then the operands.
std::string summary(const CommandLine& line) {
  std::string text;
  for (const GivenOption& option : line.options) {
    // An option without a value prints as its bare name, which keeps "-i .bak" ("in-place | .bak")
    // apart from "-i.bak" ("in-place=.bak |").
    text += option.name + (option.value ? "=" + *option.value : "") + " ";
  }
  text += "|";
  for (const std::string& operand : line.operands) text += " " + operand;
  if (line.help) text += " HELP";
  if (line.version) text += " VERSION";
  return text;
}

TEST(CommandLine, ReadsEveryFormAnywhereAmongTheOperands) {
  const struct {
    std::vector<const char*> words;
    const char* read;
  } cases[] = {
      {{"in", "out", "--quiet"}, "quiet | in out"},
      {{"-q", "in", "-q"}, "quiet quiet | in"},
      {{"--keep", "A,B", "in"}, "keep=A,B | in"},
      {{"--keep=A", "in"}, "keep=A | in"},
      {{"in", "-k", "A"}, "keep=A | in"},
      {{"-kA", "in"}, "keep=A | in"},
      {{"-qkA"}, "quiet keep=A |"},
      {{"--in-place", "f"}, "in-place | f"},
      {{"--in-place=.bak", "f"}, "in-place=.bak | f"},
      {{"-i.bak", "f"}, "in-place=.bak | f"},
      {{"-i", ".bak"}, "in-place | .bak"},
      {{"-", "--", "-q", "--keep"}, "| - -q --keep"},
      {{"--keep", "--", "x"}, "keep=-- | x"},
      {{"a", "-h"}, "| a HELP"},
      {{"--help"}, "| HELP"},
      {{"-V"}, "| VERSION"},
      {{"--version", "a"}, "| a VERSION"},
      {{"-qh"}, "quiet | HELP"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(summary(parse(c.words)), c.read) << c.words.size() << " words, " << c.read;
  }
}

TEST(CommandLine, NamesWhatIsWrong) {
  const struct {
    std::vector<const char*> words;
    const char* problem;
  } cases[] = {
      {{"--quite"}, "unknown option '--quite'"},
      {{"in", "-x"}, "unknown option '-x'"},
      {{"-qz"}, "unknown option '-z'"},
      {{"--keep"}, "option '--keep' needs a value"},
      {{"in", "-k"}, "option '-k' needs a value"},
      {{"--quiet=yes"}, "option '--quiet' takes no value"},
      {{"--help=me"}, "option '--help' takes no value"},
  };
  for (const auto& c : cases) {
    try {
      parse(c.words);
      // Reached only when parse returns; without it, wrongly accepted words would pass unnoticed.
      ADD_FAILURE() << "no usage error for " << c.problem;
    } catch (const UsageError& error) {
      EXPECT_STREQ(error.what(), c.problem);
    }
  }
}

TEST(CommandLine, AnswersForEachOptionByName) {
  const CommandLine line = parse({"--keep", "A", "-q", "--keep=B", "in"});
  EXPECT_TRUE(line.has("quiet"));
  EXPECT_FALSE(line.has("in-place"));
  // For a repeated option value gives the last one, B, while values keeps both in the order given.
  EXPECT_EQ(line.value("keep"), "B");
  EXPECT_EQ(line.values("keep"), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(line.value("quiet"), std::nullopt);
}

TEST(CommandLine, ReadCommandLineAnswersHelpVersionAndErrorsWithTheirStatuses) {
  const ProgramTexts texts{"9.9", "usage: prog FILE\n", "prog - does a thing\n", "more\n"};
  const struct {
    std::vector<const char*> words;
    bool work;
    int status;
    const char* out;
    const char* err;
  } cases[] = {
      {{"prog", "f"}, true, -1, "", ""},
      {{"prog", "-h"}, false, 0, "prog - does a thing\nusage: prog FILE\nmore\n", ""},
      {{"prog", "f", "--version"}, false, 0, " 9.9\n", ""},
      {{"prog", "--bad"}, false, 2, "", "unknown option '--bad'\nusage: prog FILE\nTry '"},
  };
  for (const auto& c : cases) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // The first row expects -1 back, so ReadCommandLine must leave status alone when there is work
    // to do.
    int status = -1;
    const auto line = ReadCommandLine(c.words, kOptions, texts, status);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(line.has_value(), c.work) << c.words.back();
    EXPECT_EQ(status, c.status) << c.words.back();
    // The program's own name starts the version and the error lines.
    EXPECT_NE(out.find(c.out), std::string::npos) << out;
    EXPECT_NE(err.find(c.err), std::string::npos) << err;
    // The program's name stands between "Try '" and " --help'", so the two ends of that line are
    // looked for separately.
    if (c.status == 2) {
      EXPECT_NE(err.find(" --help' for more information.\n"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace kalvent::platform
