/*
 * Checks the removal of attributes from link and heading tags, from whole files down to single
 * passes over a small window. In a normal run the link pass reads the input and the heading pass
 * reads its result, so tests that call CleanTags directly must keep that order. Results are
 * compared with written-out bytes and with two reference cleaners, one working by rules and one by
 * a window. One table of cases serves the file, window, stream and in-memory tests, which must all
 * agree. The screen is watched for the progress lines, and the folder for anything a run leaves
 * behind.
 */
#include "remover/strip_tags.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "fatal_error_of.h"
#include "in_child.h"
#include "piece_source.h"
#include "remover/byte_source.h"
#include "remover/input_window.h"
#include "remover/tag_pass.h"
#include "standing_things.h"
#include "strip_reference.h"
#include "temp_dir.h"
#include <kalvent/platform/headless.h>
#include <kalvent/platform/machine.h>
#include <kalvent/platform/text_screen.h>

namespace kalvent::remover {
namespace {

using testing::read_file;
using testing::write_file;

// Records rows 8 to 10 each time the screen changes.
class RowRecorder : public platform::ScreenListener {
 public:
  // The screen keeps a pointer to this object, so the destructor has to detach it while the screen
  // still exists.
  explicit RowRecorder(platform::TextScreen& screen) : screen_(screen) {
    screen_.set_listener(this);
  }
  ~RowRecorder() override { screen_.set_listener(nullptr); }
  void screen_written() override {
    for (int row = 8; row <= 10; ++row) {
      const std::string text = screen_.row_text(row - 1);
      auto& seen = rows_[row - 8];
      // A text is stored only when it differs from the one before it. The last element is thus the
      // final state of the row, and the one before it the previous different state, however often
      // the screen was written.
      if (seen.empty() || seen.back() != text) seen.push_back(text);
    }
  }
  // Takes the screen row as the tests count it, from 8 to 10 only; there is no check for other
  // values.
  const std::vector<std::string>& row(int row) const { return rows_[row - 8]; }

 private:
  platform::TextScreen& screen_;
  std::vector<std::string> rows_[3];
};

// Rows are read at the full 80 columns, so expected texts are filled with blanks to that width.
std::string padded(std::string text) {
  text.resize(80, ' ');
  return text;
}

class StripTags : public ::testing::Test {
 protected:
  // Runs both passes over files with fixed names. Each call replaces IN.HTM and OUT.HTM, so a test
  // that wants to compare two runs must keep the returned string.
  std::string clean(std::string_view input) {
    write_file("IN.HTM", input);
    StripTagAttributes("IN.HTM", "OUT.HTM");
    return read_file("OUT.HTM");
  }

  testing::ScopedTempDir dir_;
  platform::HeadlessMachine machine_ = platform::install_headless();
};

const std::string kExampleInput =
    "<DL><p>\r\n"
    "<DT><H3 ADD_DATE=\"941234567\">Papers</H3>\r\n"
    "<DL><p>\r\n"
    "<DT><A HREF=\"docs/page1.html\" ADD_DATE=\"123\" LAST_VISIT=\"456\">Page one</A>\r\n"
    "<DT><a href=\"docs/page2.html\" add_date=\"789\">Page two</a>\r\n"
    "</DL><p>\r\n"
    "</DL><p>\r\n";

TEST_F(StripTags, WorkedExampleByteForByteWithItsProgressLines) {
  // These offsets are the base of the positions expected below. The screen counts from 1, so 13,
  // 64 and 140 appear as 14, 65 and 141. Change the example and these lines fail first, before the
  // less obvious screen checks.
  ASSERT_EQ(kExampleInput.find("<H3"), 13u);
  ASSERT_EQ(kExampleInput.find("<A HREF"), 64u);
  ASSERT_EQ(kExampleInput.find('>', 64), 64u + 57);
  ASSERT_EQ(kExampleInput.find("<a href"), 140u);

  RowRecorder recorder(machine_.screen);
  const std::string output = clean(kExampleInput);

  EXPECT_EQ(output,
            "<DL><p>\r\n"
            "<DT><H3>Papers</H3>\r\n"
            "<DL><p>\r\n"
            "<DT><A HREF=\"docs/page1.html\">Page one</A>\r\n"
            "<DT><a href=\"docs/page2.html\">Page two</a>\r\n"
            "</DL><p>\r\n"
            "</DL><p>\r\n");
  bool ok = false;
  // The inner call is the link pass (true) and the outer one the heading pass (false), the same
  // order as in the code under test.
  EXPECT_EQ(output,
            testing::clean_by_window(testing::clean_by_window(kExampleInput, true, ok), false, ok));

  const auto& row8 = recorder.row(8);
  // Stops the test here if fewer than two texts were recorded, as size() - 2 would otherwise wrap
  // round to a huge index.
  ASSERT_GE(row8.size(), 2u);
  EXPECT_EQ(row8[row8.size() - 2], padded("  Href Tag On Position : 65 "));
  // The position counts bytes of the input, not of the output. The first link has lost 32 bytes by
  // now, yet the second is still shown at 141.
  EXPECT_EQ(row8.back(), padded("  Href Tag On Position : 141 "));
  // The kept part of the tag has 25 characters, and 31 blanks fill the 56 between the brackets.
  EXPECT_EQ(recorder.row(9).back(),
            padded("  [<a href=\"docs/page2.html\"" + std::string(31, ' ') + "]"));
  EXPECT_EQ(recorder.row(9)[recorder.row(9).size() - 2],
            padded("  [<A HREF=\"docs/page1.html\"" + std::string(31, ' ') + "]"));
  EXPECT_EQ(recorder.row(10).back(), padded("  H3 Tag On Position : 14 "));

  // The last positions stay on the screen, in the colour that was current.
  EXPECT_EQ(machine_.screen.row_text(7), padded("  Href Tag On Position : 141 "));
  EXPECT_EQ(machine_.screen.attribute_at(2, 7), 0x07);
  EXPECT_FALSE(std::filesystem::exists(kTemporaryFile));
}

TEST_F(StripTags, PositionsCountFromOneAndHeadingsCountInTheLinkPassResult) {
  // The heading lies at 31 in the input, at 18 once the link is cleaned.
  clean("<A HREF=\"a\" ADD_DATE=\"1\">x</A><H3 X>y</H3>");
  // The link pass cuts the 13 bytes of the blank and ADD_DATE="1", which moves the heading from
  // position 31 to 18. The link starts at offset 0 and is shown as 1.
  EXPECT_EQ(machine_.screen.row_text(7), padded("  Href Tag On Position : 1 "));
  EXPECT_EQ(machine_.screen.row_text(9), padded("  H3 Tag On Position : 18 "));
}

TEST_F(StripTags, TagDisplayIsAlways58Characters) {
  const std::string long_address(70, 'x');
  clean("<A HREF=\"" + long_address + "\" ADD_DATE=\"1\">x</A>");
  const std::string row9 = machine_.screen.row_text(8);
  // The opening up to the quote takes 9 of the 56 characters, so 47 of the address's 70 fit and
  // its closing quote is not shown. With the brackets this makes 58.
  EXPECT_EQ(row9.substr(2, 58), "[<A HREF=\"" + std::string(47, 'x') + "]");
  EXPECT_EQ(row9.substr(60), std::string(20, ' '));
}

// The expected text is what stands after both passes, so an input with links and headings has to
// list the changes to both.
struct Case {
  const char* name;
  std::string input;
  std::string expected;
};

std::vector<Case> Cases() {
  // The lengths put tags farther apart than the windows used further down, the largest of which is
  // 4000 bytes. The icon makes a single tag of more than 6000 bytes, which does not fit such a
  // window whole.
  const std::string far4000(4000, 'x');
  const std::string far100k(100000, 'y');
  const std::string icon = "data:image/png;base64," + std::string(6000, 'Q');
  // The cases fix the rules. A link counts only with one blank between A and HREF and a quoted
  // address; the cut runs from behind the closing quote to the >. A heading is cut from behind its
  // H3 to the >. If a < or the end of the text comes before that >, the tag stays as it is, and
  // the search goes on behind it: of two links run together only the second is cleaned. A > inside
  // the quotes does not end the tag.
  return {
      {"begins with a tag", "<A HREF=\"a.html\" ADD_DATE=\"1\">a</A>\n",
       "<A HREF=\"a.html\">a</A>\n"},
      {"lower and mixed case keep their own letters",
       "<a hReF=\"x.html\" add_date=\"1\">x</a><h3 folded>F</h3><H3 Folded>G</H3>",
       "<a hReF=\"x.html\">x</a><h3>F</h3><H3>G</H3>"},
      {"two blanks before HREF", "<A  HREF=\"a\" ADD_DATE=\"1\">",
       "<A  HREF=\"a\" ADD_DATE=\"1\">"},
      {"another attribute before HREF", "<A ID=\"1\" HREF=\"a\" ADD_DATE=\"1\">",
       "<A ID=\"1\" HREF=\"a\" ADD_DATE=\"1\">"},
      {"every byte up to the > goes, blanks included",
       "<A HREF=\"page.html\"   ADD_DATE=\"1\"  \t ><H3 X  >", "<A HREF=\"page.html\"><H3>"},
      {"the final CR LF is kept", "<DT><A HREF=\"a\" LAST_VISIT=\"2\">a</A>\r\n",
       "<DT><A HREF=\"a\">a</A>\r\n"},
      {"tags 4000 bytes apart",
       "<A HREF=\"a\" X=\"1\">" + far4000 + "<A HREF=\"b\" X=\"2\">" + far4000 + "<H3 X>" +
           far4000 + "<H3 Y>",
       "<A HREF=\"a\">" + far4000 + "<A HREF=\"b\">" + far4000 + "<H3>" + far4000 + "<H3>"},
      {"tags 100000 bytes apart",
       far100k + "<A HREF=\"a\" X=\"1\">" + far100k + "<A HREF=\"b\" X=\"2\">" + far100k +
           "<H3 X>" + far100k,
       far100k + "<A HREF=\"a\">" + far100k + "<A HREF=\"b\">" + far100k + "<H3>" + far100k},
      {"a tag longer than 4000 bytes (ICON data)",
       "<A HREF=\"http://a/\" ADD_DATE=\"1\" ICON=\"" + icon + "\">A</A>\n<A HREF=\"b\" X=\"2\">",
       "<A HREF=\"http://a/\">A</A>\n<A HREF=\"b\">"},
      {"no headings", "<A HREF=\"a\" X=\"1\">a</A>", "<A HREF=\"a\">a</A>"},
      {"no tag at all", "<HTML><BODY>plain</BODY></HTML>\r\n",
       "<HTML><BODY>plain</BODY></HTML>\r\n"},
      {"empty file", "", ""},
      {"heading without attributes keeps its name", "<DT><H3>Name</H3>", "<DT><H3>Name</H3>"},
      {"address of 0 characters", "<A HREF=\"\" ADD_DATE=\"1\">x</A>", "<A HREF=\"\">x</A>"},
      {"address of 1 character", "<A HREF=\"x\" ADD_DATE=\"1\">x</A>", "<A HREF=\"x\">x</A>"},
      {"link without > before the end", "<A HREF=\"a\" ADD_DATE=\"1\"",
       "<A HREF=\"a\" ADD_DATE=\"1\""},
      {"heading without > before the end", "<H3 ADD_DATE=\"1\"", "<H3 ADD_DATE=\"1\""},
      {"a < before the > leaves the tag alone", "<A HREF=\"a\" X=\"1\"<A HREF=\"b\" Y=\"2\">",
       "<A HREF=\"a\" X=\"1\"<A HREF=\"b\">"},
      {"unquoted address", "<A HREF=a ADD_DATE=\"1\">", "<A HREF=a ADD_DATE=\"1\">"},
      {"address with > before its quote", "<A HREF=\"a>b\" X=\"1\">", "<A HREF=\"a>b\">"},
      {"pattern cut by the end of the file", "text <A HRE", "text <A HRE"},
      {"attributes over several lines", "<A HREF=\"a\"\n  ADD_DATE=\"1\"\n>a</A>",
       "<A HREF=\"a\">a</A>"},
      {"bytes above 127 pass unchanged", "\xEF\xBB\xBF<H3 X=\"\xE9\">\xE9t\xE9</H3>",
       "\xEF\xBB\xBF<H3>\xE9t\xE9</H3>"},
  };
}

TEST_F(StripTags, TableOfCases) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    const std::string output = clean(c.input);
    EXPECT_EQ(output, c.expected);
    // The rule-based reference must agree with the written-out result, so a wrong reference shows
    // up here before other tests rely on it.
    EXPECT_EQ(output, testing::clean_by_rules(c.input));
    // Cleaned tags still match the patterns, so the second run finds them again and must have
    // nothing left to cut.
    EXPECT_EQ(clean(output), output) << "cleaning twice changes nothing";
    EXPECT_FALSE(std::filesystem::exists(kTemporaryFile));
  }
}

TEST_F(StripTags, CountsTheTagsItCleaned) {
  // The example has two links and one heading. The added link has no quotes and is not counted,
  // while the bare H3 is counted although nothing is cut from it, which gives two of each.
  write_file("IN.HTM", kExampleInput + "<A HREF=x><H3>");
  const TagCounts counts = StripTagAttributes("IN.HTM", "OUT.HTM");
  EXPECT_EQ(counts.link_tags, 2);
  EXPECT_EQ(counts.heading_tags, 2);
}

TEST_F(StripTags, OldContentOfOutputIsGone) {
  // The old file is far longer than the five bytes of the result, so a write over it in place
  // would leave a tail.
  write_file("OUT.HTM", std::string(50000, 'o'));
  EXPECT_EQ(clean("<H3 A>x"), "<H3>x");
  EXPECT_FALSE(std::filesystem::exists(kTemporaryFile));
}

// Whatever stands under the work file's name (a file left by a killed run,
// a user's own, a link to somewhere else) is neither written nor deleted.
TEST_F(StripTags, AnythingUnderTheWorkFileNameStopsThePassesUntouched) {
  write_file("IN.HTM", kExampleInput);
  write_file("OUT.HTM", "old output");
  for (const char* name : {"kalvent.$$$", "KALVENT.$$$"}) {
    for (const testing::Thing thing : testing::kEveryThing) {
      SCOPED_TRACE(std::string(name) + " as " + testing::thing_name(thing));
      testing::make_thing(thing, std::filesystem::current_path() / name);
      const std::string before = testing::record_of(name);
      const auto error = testing::fatal_error_of([] { StripTagAttributes("IN.HTM", "OUT.HTM"); });
      EXPECT_EQ(error.code(), platform::ErrorCode::kWorkFileNameInUse);
      // The error gives the program's own spelling of the name, whichever spelling stood in the
      // folder.
      EXPECT_EQ(error.file_name(), kTemporaryFile);
      EXPECT_EQ(testing::record_of(name), before);
      // The passes must stop before the output is touched, not only before the work file is made.
      EXPECT_EQ(read_file("OUT.HTM"), "old output");
      std::filesystem::remove_all(name);
      std::filesystem::remove_all("elsewhere");
    }
  }
}

// After a failure once the work file was made, it is gone too; so is any
// staging file, and the old output stays.
TEST_F(StripTags, NoWorkFileIsLeftAfterAFailure) {
  write_file("IN.HTM", kExampleInput);
  write_file("OLD.HTM", "old output");
  std::filesystem::create_directory("ADIR.HTM");
  ::mkfifo("PIPE.HTM", 0644);
  struct Case {
    const char* output;
    platform::ErrorCode error;
  };
  // Three outputs that cannot be written: one in a folder that does not exist, with a backslash as
  // separator, one that is a directory and one that is a pipe.
  const Case cases[] = {
      {"NODIR\\OUT.HTM", platform::ErrorCode::kPathNotFound},
      {"ADIR.HTM", platform::ErrorCode::kIsADirectory},
      {"PIPE.HTM", platform::ErrorCode::kNotAFile},
  };
  const auto names_here = [] {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
      names.push_back(entry.path().filename().string());
    }
    // Sorted because the order of a directory listing is not fixed and the lists are compared as a
    // whole.
    std::sort(names.begin(), names.end());
    return names;
  };
  // Taken after the directory and the pipe are made, so any difference later comes from the run
  // itself.
  const std::vector<std::string> before = names_here();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    const auto error = testing::fatal_error_of([&] { StripTagAttributes("IN.HTM", c.output); });
    EXPECT_EQ(error.code(), c.error);
    EXPECT_EQ(names_here(), before);
  }
  // A pass that fails half way, at the size limit.
  const std::string big = [] {
    // Repeats the 215 bytes of the example 1396 times, which gives 300,140 bytes. The link pass
    // cuts 47 from each copy and leaves 234,528, still over the limit of 200,000 set below, so the
    // failure comes while a pass is writing.
    std::string text;
    while (text.size() < 300000) text += kExampleInput;
    return text;
  }();
  write_file("BIG.HTM", big);
  // A second listing, since BIG.HTM is new in the folder and would make the first one differ.
  const std::vector<std::string> with_big = names_here();
  // The limit is set in a child process, so it does not hold for this test's own writes. The child
  // reports back by text: empty for the expected error, otherwise the message of what happened
  // instead.
  const std::string report = testing::in_child(
      [] { testing::limit_file_size(200000); },
      [] {
        try {
          StripTagAttributes("BIG.HTM", "OLD.HTM");
        } catch (const platform::FatalError& error) {
          return error.code() == platform::ErrorCode::kDiskFull ? std::string()
                                                                : std::string(error.what());
        }
        return std::string("no failure");
      });
  EXPECT_EQ(report, "");
  EXPECT_EQ(names_here(), with_big);
  // The name given as output keeps its old content, so a failed run must not have put a partial
  // result in its place.
  EXPECT_EQ(read_file("OLD.HTM"), "old output");
}

TEST_F(StripTags, OutputNamedLikeInputReplacesIt) {
  write_file("BOOK.HTM", kExampleInput);
  // The input is read to its end before it is replaced; otherwise the bytes compared below would
  // be cut short or mixed.
  StripTagAttributes("BOOK.HTM", "BOOK.HTM");
  EXPECT_EQ(read_file("BOOK.HTM"), testing::clean_by_rules(kExampleInput));
  EXPECT_FALSE(std::filesystem::exists(kTemporaryFile));
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(".")) ++files;
  EXPECT_EQ(files, 1u) << "no staging or temporary file is left";
}

// Bookmark-like text whose tags all lie within the old window's reach.
std::string GenerateNearTags(std::mt19937& random) {
  // Mixes names that are cleaned with near misses: two blanks before HREF, an ID in a link and a
  // plain DT. Both algorithms must leave the near misses alone.
  const char* names[] = {"<A HREF=\"",  "<a href=\"", "<H3",     "<h3",
                         "<A  HREF=\"", "<DT>",       "<A ID=\""};
  std::string text = "<DL><p>\r\n";
  for (int i = 0; i < 40; ++i) {
    const char* name = names[random() % std::size(names)];
    text += "<DT>";
    text += name;
    // Only names with an HREF get an address, of 2 to 201 letters after the host, and the closing
    // quote that belongs to it.
    if (std::string_view(name).find("REF") != std::string_view::npos ||
        std::string_view(name).find("ref") != std::string_view::npos) {
      text += "http://example.org/" + std::string(random() % 200 + 2, 'p') + "\"";
    }
    // Headings always carry an attribute: the old window looked for their
    // ">" only from the twelfth byte on.
    const bool heading = std::string_view(name).find('3') != std::string_view::npos;
    // Gives 0 to 3 attributes, or 1 to 4 for a heading.
    const int attributes = static_cast<int>(random() % 4) + (heading ? 1 : 0);
    for (int a = 0; a < attributes; ++a) text += " ADD_DATE=\"" + std::to_string(random()) + "\"";
    text += ">Item " + std::to_string(i) + "</A>\r\n";
  }
  return text + "</DL><p>\r\n";
}

TEST_F(StripTags, SameBytesAsTheWindowAlgorithmWhereItsLimitsHold) {
  // A fixed seed makes the same texts in each run, so a failure can be repeated.
  std::mt19937 random(1997);
  int compared = 0;
  for (int round = 0; round < 50; ++round) {
    const std::string input = "<H3 ADD_DATE=\"0\">Top</H3>" + GenerateNearTags(random);
    bool link_ok = false;
    bool heading_ok = false;
    const std::string linked = testing::clean_by_window(input, true, link_ok);
    const std::string expected = testing::clean_by_window(linked, false, heading_ok);
    // The window reference reports when a text goes beyond its limits, and its result then cannot
    // be used. The count at the end demands that this happens in none of the 50 rounds, so the
    // generator cannot drift out of range unnoticed.
    if (!link_ok || !heading_ok) continue;
    ASSERT_EQ(clean(input), expected) << input;
    ++compared;
  }
  EXPECT_EQ(compared, 50);
}

// The text of every link and heading tag of a file, from its "<" to its ">".
std::vector<std::string> TagsOf(const std::string& text) {
  // Tags are found and returned in capitals, so the caller can look for attribute names in one
  // spelling only.
  std::string upper = text;
  for (char& c : upper) c = testing::upper_ascii(c);
  std::vector<std::string> tags;
  for (const char* pattern : {"<A HREF", "<H3"}) {
    for (std::size_t at = upper.find(pattern); at != std::string::npos;
         at = upper.find(pattern, at + 1)) {
      // For a tag without a > the search gives npos. The length is then larger than what is left,
      // and substr takes everything up to the end of the text.
      tags.push_back(upper.substr(at, upper.find('>', at) - at));
    }
  }
  return tags;
}

TEST_F(StripTags, RealBrowserExportsLoseEveryDateAndNothingElse) {
  const std::filesystem::path fixtures = std::filesystem::path(KALVENT_FIXTURES_DIR) / "bookmarks";
  std::size_t tags_seen = 0;
  for (const auto& entry : std::filesystem::directory_iterator(fixtures)) {
    if (entry.path().extension() == ".md") continue;
    SCOPED_TRACE(entry.path().filename().string());
    const std::string input = read_file(entry.path());
    ASSERT_FALSE(input.empty());
    const std::string output = clean(input);
    EXPECT_EQ(output, testing::clean_by_rules(input));
    EXPECT_EQ(clean(output), output);
    // A pass only removes bytes, so the output may be as long as the input but not longer.
    EXPECT_LT(output.size(), input.size() + 1);
    for (const std::string& tag : TagsOf(output)) {
      ++tags_seen;
      for (const char* attribute : {"ADD_DATE", "LAST_VISIT", "LAST_MODIFIED", "LAST_CHARSET"}) {
        EXPECT_EQ(tag.find(attribute), std::string::npos) << tag;
      }
    }
  }
  // Guards against a test that passes because it looked at nothing, for instance when the folder
  // is empty or no tag is recognised.
  EXPECT_GT(tags_seen, 300u);
}

}  // namespace
}  // namespace kalvent::remover

namespace kalvent::remover {
namespace {

// Small windows put tags, quotes and patterns across every window edge.
TEST_F(StripTags, AnyWindowSizeGivesTheSameBytes) {
  for (const Case& c : Cases()) {
    // Leaves out the case with tags 100,000 bytes apart; the other inputs stay below this size.
    if (c.input.size() > 20000) continue;
    SCOPED_TRACE(c.name);
    write_file("IN.HTM", c.input);
    // A window of 16 bytes barely holds the start of a link, so an address or a run of attributes
    // has to be followed over many refills.
    for (const std::size_t size : {16u, 17u, 23u, 64u, 4000u}) {
      SCOPED_TRACE(size);
      {
        platform::ByteFile in("IN.HTM", platform::ByteFile::Access::kReadOnly);
        InputWindow window(in, size);
        platform::NewFile out("MID.HTM");
        CleanTags(window, out, PassKind::kLink);
        // The result has to be in place under its name before the block ends, because the second
        // pass opens MID.HTM by that name.
        out.commit();
      }
      {
        platform::ByteFile in("MID.HTM", platform::ByteFile::Access::kReadOnly);
        InputWindow window(in, size);
        platform::NewFile out("OUT.HTM");
        CleanTags(window, out, PassKind::kHeading);
        out.commit();
      }
      EXPECT_EQ(read_file("OUT.HTM"), c.expected);
    }
  }
}

using testing::PieceSource;
using testing::StringSink;

// The same two passes without files. The second source is made only after the first pass has
// finished, since it reads the text collected in between. The piece size is how much the source
// hands over at once and is independent of the window size.
std::string clean_as_streams(std::string_view input, std::size_t piece, std::size_t window_size) {
  PieceSource link_input(input, piece);
  InputWindow link_window(link_input, window_size);
  StringSink between;
  CleanTags(link_window, between, PassKind::kLink, Progress::kNotShown);
  PieceSource heading_input(between.text, piece);
  InputWindow heading_window(heading_input, window_size);
  StringSink output;
  CleanTags(heading_window, output, PassKind::kHeading, Progress::kNotShown);
  return output.text;
}

// Read once from start to end, in pieces of any size, the passes give the
// bytes they give over a file, and show nothing.
TEST_F(StripTags, AStreamInAnyPiecesGivesTheSameBytes) {
  for (const Case& c : Cases()) {
    if (c.input.size() > 20000) continue;
    SCOPED_TRACE(c.name);
    // Pieces range from one byte, so that a window takes many reads to fill, to 100,000, which
    // holds each of these inputs whole.
    for (const auto& [piece, size] : std::vector<std::pair<std::size_t, std::size_t>>{
             {1, 16}, {3, 17}, {7, 64}, {4096, 16}, {100000, 4000}}) {
      SCOPED_TRACE(std::to_string(piece) + " / " + std::to_string(size));
      EXPECT_EQ(clean_as_streams(c.input, piece, size), c.expected);
    }
  }
  EXPECT_EQ(machine_.screen.row_text(7), std::string(80, ' ')) << "no progress on the screen";
}

// What a stream keeps is what is not yet written: many "<" that start no
// tag do not make the window grow, one long tag does only while it lasts.
TEST_F(StripTags, AStreamWindowGrowsOnlyForALongTag) {
  // Two MiB of short tags that match no pattern. Each < could start a tag and must be looked at,
  // but its bytes have to be given up as soon as it is ruled out. A window that kept them would
  // grow to the size of the input, eight times the limit of 256 KiB checked below.
  std::string many_brackets;
  while (many_brackets.size() < 2 * 1024 * 1024) many_brackets += "<p>x</p><DT>";
  PieceSource brackets(many_brackets, 65536);
  InputWindow window(brackets, 4096);
  StringSink out;
  CleanTags(window, out, PassKind::kLink, Progress::kNotShown);
  EXPECT_EQ(out.text, many_brackets);
  EXPECT_LE(window.capacity(), 256u * 1024);

  const std::string long_tag =
      "<A HREF=\"http://x/\" ICON=\"" + std::string(1024 * 1024, 'i') + "\">x</A>";
  PieceSource tag(long_tag, 65536);
  InputWindow tag_window(tag, 4096);
  StringSink tag_out;
  CleanTags(tag_window, tag_out, PassKind::kLink, Progress::kNotShown);
  EXPECT_EQ(tag_out.text, "<A HREF=\"http://x/\">x</A>");
  // Whether the long tag is cut depends on finding its > before another <. Until then its bytes
  // cannot be dropped, because they might have to be written unchanged, so the window must have
  // grown to hold the whole MiB.
  EXPECT_GE(tag_window.capacity(), 1024u * 1024);
}

TEST_F(StripTags, AFileCutShortWhileItIsReadIsAnError) {
  write_file("IN.HTM", std::string(100, 'x') + "<H3 A>");
  platform::ByteFile in("IN.HTM", platform::ByteFile::Access::kReadOnly);
  InputWindow window(in, 16);
  // The file has 106 bytes when the window is set up and 10 when the pass runs. The pass must fail
  // and not take the early end for the normal one, which would give a short output without any
  // notice.
  std::filesystem::resize_file("IN.HTM", 10);
  platform::NewFile out("OUT.HTM");
  const auto error = testing::fatal_error_of([&] { CleanTags(window, out, PassKind::kHeading); });
  EXPECT_EQ(error.code(), platform::ErrorCode::kInputPastEnd);
}

// Both passes in memory, one after the other, give the files' bytes and counts.
TEST_F(StripTags, PassesInMemoryGiveTheSameBytesAndCounts) {
  std::vector<Case> cases = Cases();
  // The expected text stays empty because this test does not use it: each case is compared with
  // the result of the file run. That lets a large real export join the table without its output
  // being written out.
  cases.push_back({"export",
                   read_file(std::filesystem::path(KALVENT_FIXTURES_DIR) /
                             "bookmarks/mozilla-suite-2002-nc-ids.html"),
                   ""});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file("IN.HTM", c.input);
    const TagCounts expected = StripTagAttributes("IN.HTM", "OUT.HTM");
    StringSink output;
    // Runs on the same bytes that were written to the file. The counts are compared too, since
    // equal output alone would not show a tag that was found but had nothing to lose.
    const TagCounts counts = StripTagAttributesInMemory(c.input, "IN.HTM", output);
    EXPECT_EQ(output.text, read_file("OUT.HTM"));
    EXPECT_EQ(counts.link_tags, expected.link_tags);
    EXPECT_EQ(counts.heading_tags, expected.heading_tags);
  }
}

}  // namespace
}  // namespace kalvent::remover
