// The passes with kept attributes (--keep, --dates-only): a table of tags
// against the model, through windows of any size, over files and streams.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "piece_source.h"
#include "remover/input_window.h"
#include "remover/strip_tags.h"
#include "remover/tag_pass.h"
#include "strip_reference.h"
#include "temp_dir.h"
#include <kalvent/platform/headless.h>

namespace kalvent::remover {
namespace {

using testing::read_file;
using testing::write_file;

// In capitals for the model, while kept_for gives the program the same names in mixed case, so the
// table also shows that the case of an option's names does not matter.
const std::vector<std::string> kKeptNames = {"TAGS", "SHORTCUTURL"};

// One input with the output expected under each option. The outputs are written out by hand, so
// they check the model as well as the passes.
struct Case {
  std::string name;
  std::string input;
  std::string keep;        // with --keep TAGS,SHORTCUTURL
  std::string dates_only;  // with --dates-only
};

std::string icon(std::size_t size) {
  std::string value = "data:image/png;base64,";
  // The 13 characters repeat until the value has the size asked for. They hold '>' and '<' but
  // neither quote, so only a reader that minds quotes finds the tag's true end.
  for (std::size_t i = 0; value.size() < size; ++i) value += "iVBOR>w0KG<go"[i % 13];
  return value;
}

// The address stays although --keep does not name it. A dropped attribute takes the blanks before
// it along, and blanks before the closing '>' go too: in the second row the two blanks before
// add_date vanish, the newline and blanks before Tags stay, and "x" > becomes "x">. A tag that
// cannot be read to its end is left whole, dates included.
std::vector<Case> Cases() {
  // Longer than the file windows of 16 to 4000 bytes and than the stream bounds of 64 and 4096,
  // yet it fits in the 256 KiB window, so both ways are taken.
  const std::string big = icon(70000);
  return {
      {"today's link",
       R"(<DT><A HREF="http://a/" ADD_DATE="1" LAST_MODIFIED="2" ICON_URI="http://a/i.ico" ICON="data:x" TAGS="t,u" SHORTCUTURL="k" LAST_CHARSET="UTF-8">A</A>)",
       R"(<DT><A HREF="http://a/" TAGS="t,u" SHORTCUTURL="k">A</A>)",
       R"(<DT><A HREF="http://a/" ICON_URI="http://a/i.ico" ICON="data:x" TAGS="t,u" SHORTCUTURL="k" LAST_CHARSET="UTF-8">A</A>)"},
      {"kept ones in another order and letter case, blanks as written",
       "<a href=\"u\"\tshortcutURL = 'k'  add_date=\"1\"\n  Tags=\"x\" >t</a>",
       "<a href=\"u\"\tshortcutURL = 'k'\n  Tags=\"x\">t</a>",
       "<a href=\"u\"\tshortcutURL = 'k'\n  Tags=\"x\">t</a>"},
      {"folders",
       R"(<DT><H3 ADD_DATE="1" LAST_MODIFIED="2" PERSONAL_TOOLBAR_FOLDER="true">Bar</H3><H3 UNFILED_BOOKMARKS_FOLDER="true" TAGS="x">O</H3><h3>N</h3>)",
       R"(<DT><H3>Bar</H3><H3 TAGS="x">O</H3><h3>N</h3>)",
       R"(<DT><H3 PERSONAL_TOOLBAR_FOLDER="true">Bar</H3><H3 UNFILED_BOOKMARKS_FOLDER="true" TAGS="x">O</H3><h3>N</h3>)"},
      {"> and < inside either quotes",
       R"(<A HREF="a>b" TAGS='1>2' ICON="<svg>" ADD_DATE="3">x</A><H3 X=">" ADD_DATE='<'>h</H3>)",
       R"(<A HREF="a>b" TAGS='1>2'>x</A><H3>h</H3>)",
       R"(<A HREF="a>b" TAGS='1>2' ICON="<svg>">x</A><H3 X=">">h</H3>)"},
      {"names of 15 and 16 bytes, empty values, a value ending at a tag's end",
       R"(<A HREF="u" ADD_DATE_OF_TODAY="1" ADD_DATE_OF_TODA="2" TAGS="" A="" LAST_VISIT="3" SHORTCUTURL="k>">x</A>)",
       R"(<A HREF="u" TAGS="" SHORTCUTURL="k>">x</A>)",
       R"(<A HREF="u" ADD_DATE_OF_TODAY="1" ADD_DATE_OF_TODA="2" TAGS="" A="" SHORTCUTURL="k>">x</A>)"},
      {"attributes without a value, and unquoted ones",
       R"(<A HREF="u" PRIVATE TAGS=a,b SHORTCUTURL ADD_DATE=5 FOLDED>x</A>)",
       R"(<A HREF="u" TAGS=a,b SHORTCUTURL>x</A>)",
       R"(<A HREF="u" PRIVATE TAGS=a,b SHORTCUTURL FOLDED>x</A>)"},
      {"names that only begin like a kept one, and a name like TAGS=",
       R"(<A HREF="u" TAGSX="1" XTAGS="2" TAGS="3" TAGS= "4">x</A>)",
       R"(<A HREF="u" TAGS="3" TAGS= "4">x</A>)",
       R"(<A HREF="u" TAGSX="1" XTAGS="2" TAGS="3" TAGS= "4">x</A>)"},
      {"an icon of 70 KB with > inside, across every window",
       "<P><A HREF=\"u\" ICON=\"" + big + "\" TAGS=\"t\" ADD_DATE=\"1\">x</A><A HREF=\"v\">y</A>",
       "<P><A HREF=\"u\" TAGS=\"t\">x</A><A HREF=\"v\">y</A>",
       "<P><A HREF=\"u\" ICON=\"" + big + "\" TAGS=\"t\">x</A><A HREF=\"v\">y</A>"},
      {"a value that never closes stays as it stands, the next tag is cleaned",
       R"(<A HREF="u" ADD_DATE="1">a</A><A HREF="v" TAGS="t" ICON='x>y</A><H3 ADD_DATE="2">h</H3>)",
       R"(<A HREF="u">a</A><A HREF="v" TAGS="t" ICON='x>y</A><H3>h</H3>)",
       R"(<A HREF="u">a</A><A HREF="v" TAGS="t" ICON='x>y</A><H3>h</H3>)"},
      {"a < outside quotes, or a tag without an end, stays as it stands",
       R"(<A HREF="u" TAGS="t" <B>x</B>> <H3 ADD_DATE="1" <A HREF="w" ADD_DATE="2">)",
       R"(<A HREF="u" TAGS="t" <B>x</B>> <H3 ADD_DATE="1" <A HREF="w">)",
       R"(<A HREF="u" TAGS="t" <B>x</B>> <H3 ADD_DATE="1" <A HREF="w">)"},
      {"an address that never closes", R"(<A HREF="u ADD_DATE=1>x)", R"(<A HREF="u ADD_DATE=1>x)",
       R"(<A HREF="u ADD_DATE=1>x)"},
      {"the input ends inside a kept value", R"(<H3>a</H3><A HREF="u" TAGS="t)",
       R"(<H3>a</H3><A HREF="u" TAGS="t)", R"(<H3>a</H3><A HREF="u" TAGS="t)"},
      {"no tag at all", "plain text > with \" and ' <p>", "plain text > with \" and ' <p>",
       "plain text > with \" and ' <p>"},
  };
}

// Alternating dates and others: more kept stretches than one tag remembers.
Case ManyStretches() {
  // All three texts start with the same open tag; the loop then adds to each what its option would
  // leave.
  Case c{"thousands of kept stretches in one tag", "<A HREF=\"u\"", "<A HREF=\"u\"",
         "<A HREF=\"u\""};
  for (int i = 0; i < 3000; ++i) {
    const std::string n = std::to_string(i);
    // For i = 7 the input gains " ADD_DATE=7 TAGS=7 X=7", of which --keep leaves " TAGS=7" and
    // --dates-only " TAGS=7 X=7". Something dropped stands before each kept stretch, so no two of
    // them join and 3000 are left in the one tag.
    c.input += " ADD_DATE=" + n + " TAGS=" + n + " X=" + n;
    c.keep += " TAGS=" + n;
    c.dates_only += " TAGS=" + n + " X=" + n;
  }
  for (std::string* text : {&c.input, &c.keep, &c.dates_only}) *text += ">x</A>";
  return c;
}

// The result has one filter for links and one for headings, and each pass must be given its own.
KeptAttributes kept_for(bool dates_only) {
  return dates_only ? DroppingOnlyDates() : KeepingNamed({"tags", "ShortcutUrl"});
}

// Cleans as two passes over files, links first and then headings, with MID.HTM between them. The
// window size is the caller's, so tags can be made to straddle its edge anywhere.
std::string clean_file(std::string_view input, bool dates_only, std::size_t window_size) {
  const KeptAttributes kept = kept_for(dates_only);
  write_file("IN.HTM", input);
  {
    platform::ByteFile in("IN.HTM", platform::ByteFile::Access::kReadOnly);
    InputWindow window(in, window_size);
    platform::NewFile out("MID.HTM");
    CleanTags(window, out, PassKind::kLink, Progress::kNotShown, kept.link);
    // The second pass opens MID.HTM by name, so the first one's output has to be committed, and
    // its files closed by the end of the block, before that.
    out.commit();
  }
  platform::ByteFile in("MID.HTM", platform::ByteFile::Access::kReadOnly);
  InputWindow window(in, window_size);
  testing::StringSink out;
  CleanTags(window, out, PassKind::kHeading, Progress::kNotShown, kept.heading);
  return out.text;
}

// The same two passes in the same order, but fed in pieces of a given length and joined in memory.
// A stream cannot be read again from its start, so what the window must keep beyond most_held goes
// to the spill file.
std::string clean_stream(std::string_view input, bool dates_only, std::size_t piece,
                         std::size_t window_size, std::size_t most_held) {
  const KeptAttributes kept = kept_for(dates_only);
  testing::PieceSource link_input(input, piece);
  InputWindow link_window(link_input, window_size, most_held);
  testing::StringSink between;
  CleanTags(link_window, between, PassKind::kLink, Progress::kNotShown, kept.link);
  testing::PieceSource heading_input(between.text, piece);
  InputWindow heading_window(heading_input, window_size, most_held);
  testing::StringSink out;
  CleanTags(heading_window, out, PassKind::kHeading, Progress::kNotShown, kept.heading);
  // The room the window took is checked, not just the bytes in it at the end: with a size of 16
  // and a bound of 64 it may never have grown past 64.
  EXPECT_LE(heading_window.capacity(), std::max(window_size, most_held));
  return out.text;
}

// Members are destroyed in reverse order, so the temporary folder outlasts machine_.
class KeptAttributesTest : public ::testing::Test {
 protected:
  testing::ScopedTempDir dir_;
  platform::HeadlessMachine machine_ = platform::install_headless();
};

TEST_F(KeptAttributesTest, TableOfTagsAgainstTheModelThroughAnyWindow) {
  std::vector<Case> cases = Cases();
  cases.push_back(ManyStretches());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool dates_only : {false, true}) {
      SCOPED_TRACE(dates_only ? "--dates-only" : "--keep TAGS,SHORTCUTURL");
      const std::string& expected = dates_only ? c.dates_only : c.keep;
      const std::string model = dates_only ? testing::clean_dates_only(c.input)
                                           : testing::clean_keeping_names(c.input, kKeptNames);
      // Table and model must agree before the passes are judged, so a failure further down points
      // at the passes and not at a wrong expectation.
      ASSERT_EQ(model, expected) << "the model";
      // The smallest windows are shorter than nearly every tag here, and 16, 17 and 23 put their
      // edges at different bytes of it.
      for (const std::size_t size : {16u, 17u, 23u, 4000u, 256u * 1024}) {
        EXPECT_EQ(clean_file(c.input, dates_only, size), expected) << "file, window " << size;
      }
      // Pieces of every size, and a stream window that spills past 4 KiB.
      for (const auto& [piece, size, most] :
           std::vector<std::tuple<std::size_t, std::size_t, std::size_t>>{
               {1, 16, 64}, {3, 17, 4096}, {4096, 16, 4096}, {100000, 4000, 2u << 20}}) {
        EXPECT_EQ(clean_stream(c.input, dates_only, piece, size, most), expected)
            << "stream, pieces " << piece << ", window " << size << ", most " << most;
      }
      // Cleaned text is a fixed point: given as input again, it must come out byte for byte the
      // same.
      EXPECT_EQ(clean_file(expected, dates_only, 4000), expected) << "a second run";
    }
  }
}

// The old rule stays where no option is given: the same tags, cleaned
// without a filter, give what they gave before.
TEST_F(KeptAttributesTest, WithoutAFilterTheOldRuleHolds) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    write_file("IN.HTM", c.input);
    // This call takes no filter, so TAGS and the other attributes kept above are judged by the
    // plain rules, and the model without names is the one to compare with.
    StripTagAttributesForBatch("IN.HTM", "OUT.HTM");
    EXPECT_EQ(read_file("OUT.HTM"), testing::clean_by_rules(c.input));
  }
}

// A value that never closes, megabytes long, read from a stream: the window
// holds no more than its bound, the rest waits in the spill file, and the
// tag comes out as it stands.
TEST_F(KeptAttributesTest, AnUnclosedValueOfMegabytesKeepsTheStreamWindowBounded) {
  // ICON opens a single quote that nothing closes, so over 6 MiB belong to one unfinished value,
  // about six times the window's bound.
  const std::string input = "<H3 ADD_DATE=\"1\">F</H3><A HREF=\"u\" TAGS=\"t\" ICON='" +
                            icon(6u << 20) + "<A HREF=\"v\" ADD_DATE=\"2\">";
  for (const bool dates_only : {false, true}) {
    const std::string expected = dates_only ? testing::clean_dates_only(input)
                                            : testing::clean_keeping_names(input, kKeptNames);
    // These 37 characters show both outcomes: the finished H3 has lost its date, while the
    // unfinished link keeps ICON even under --keep, which does not name it.
    ASSERT_EQ(expected.substr(0, 37), "<H3>F</H3><A HREF=\"u\" TAGS=\"t\" ICON='");
    // The value runs to the end, as a browser reads it: no later tag is one.
    ASSERT_TRUE(expected.ends_with("<A HREF=\"v\" ADD_DATE=\"2\">"));
    testing::PieceSource source(input, 65536);
    InputWindow window(source, 4096, 1u << 20);
    testing::StringSink out;
    // Only the link pass runs here, so the H3 still has its date and the output cannot be compared
    // with expected, which has been through both.
    CleanTags(window, out, PassKind::kLink, Progress::kNotShown, kept_for(dates_only).link);
    // EXPECT_TRUE on the comparison, as EXPECT_EQ would print both texts of 6 MiB when they
    // differ.
    EXPECT_TRUE(out.text == testing::clean_keeping(input, true, [&](const std::string& name) {
                  return dates_only ? name != "ADD_DATE" : name == "TAGS";
                }));
    EXPECT_LE(window.capacity(), 1u << 20);
  }
}

}  // namespace
}  // namespace kalvent::remover
