// Every program's command line as a shell user meets it: options anywhere,
// "--", -h, -V, an unknown option or a missing operand named before a short
// usage with status 2, a folder where a file is wanted said to be one.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "run_process.h"
#include "temp_dir.h"

namespace kalvent {
namespace {

using testing::read_file;
using testing::run_process;
using testing::write_file;

// Runs the built programs as child processes and compares exit status and the start of both output
// streams with tables of expected results. Each test fills a temporary folder with small inputs,
// including files whose names look like options, and hands its table to one shared checker. Rows
// run in order in the same folder, so what one row writes is still there for the next. The last
// test works apart from the tables and starts two programs without a terminal.
struct Case {
  std::vector<std::string> arguments;
  int status;
  // Left out, a prefix is empty and matches whatever the program printed, so such a row makes no
  // demand on that stream.
  std::string err_starts = {};  // standard error begins with this
  std::string out_starts = {};  // and standard output with this
};

// The checks are EXPECT, not ASSERT, so a failing row is reported and the rows after it still run.
void check(const std::string& binary, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    std::vector<std::string> arguments{binary};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const auto result = run_process(arguments);
    std::string shown;
    for (const std::string& argument : c.arguments) shown += argument + " ";
    // Names the row's arguments in any failure below; without it every failure would point at the
    // same few lines of this loop.
    SCOPED_TRACE(shown);
    EXPECT_EQ(result.status, c.status) << result.err;
    // With a start position of 0, rfind can match only at index 0, so a result of 0 means "begins
    // with" and later text is left unchecked.
    EXPECT_EQ(result.err.rfind(c.err_starts, 0), 0u) << result.err;
    EXPECT_EQ(result.out.rfind(c.out_starts, 0), 0u) << result.out;
    // Status 2 alone does not call for a usage: "Is a directory: 'FOLDER'" ends with 2 as well.
    // Only output that holds a usage is measured, and the limit of 13 newlines counts the error
    // line too.
    if (c.status == 2 && result.err.find("usage:") != std::string::npos) {
      // The usage after an error is short, and says where the rest is.
      EXPECT_LE(std::count(result.err.begin(), result.err.end(), '\n'), 13) << result.err;
      // Searched from "--help'" on, so the same check serves each binary whatever stands before
      // it.
      EXPECT_NE(result.err.find("--help' for more information."), std::string::npos);
    }
  }
}

// One heading and one link, each with a date: this gives the "1 link tag and 1 heading tag" in the
// expected report. Changing the number of tags here means changing that text as well.
const std::string kBookmarks =
    "<DT><H3 ADD_DATE=\"1\">F</H3>\n<DT><A HREF=\"u\" ADD_DATE=\"2\">A</A>\n";

TEST(ProgramOptions, Kalvent) {
  // The object is never used by name, but it must live to the end of the test: the relative names
  // below count on its folder being the current one.
  const testing::ScopedTempDir dir;
  write_file("IN.HTM", kBookmarks);
  // A real file named like the quiet option. Before "--" the word "-q" is the option, after it the
  // input file, and that row expects the counts report again.
  write_file("-q", kBookmarks);
  std::filesystem::create_directory("FOLDER");
  // Expected on standard error, which leaves standard output to the cleaned text when the output
  // operand is "-".
  const std::string counts = "kalvent: cleaned 1 link tag and 1 heading tag";
  // The first four rows all write OUT.HTM, so from the second on they also expect an existing
  // output to be replaced with status 0.
  check(KALVENT_BINARY,
        {
            {{"IN.HTM", "OUT.HTM", "--quiet"}, 0, "", ""},
            {{"-q", "IN.HTM", "OUT.HTM"}, 0, "", ""},
            {{"IN.HTM", "OUT.HTM"}, 0, counts, ""},
            {{"--", "-q", "OUT.HTM"}, 0, counts, ""},
            {{"IN.HTM", "-"}, 0, counts, "<DT><H3>F</H3>"},
            {{"-h"}, 0, "", "kalvent - cleans a Netscape bookmark file"},
            {{"IN.HTM", "--help", "B"}, 0, "", "kalvent - "},
            {{"-V"}, 0, "", "kalvent 1."},
            {{"--version"}, 0, "", "kalvent 1."},
            {{"--bogus", "IN.HTM", "OUT.HTM"},
             2,
             "kalvent: unknown option '--bogus'\nusage: kalvent"},
            {{"IN.HTM", "OUT.HTM", "-x"}, 2, "kalvent: unknown option '-x'\nusage: kalvent"},
            {{"IN.HTM"}, 2, "kalvent: missing OUTPUT operand after 'IN.HTM'\nusage: kalvent"},
            {{"--quiet"}, 2, "kalvent: missing INPUT and OUTPUT operands\nusage: kalvent"},
            {{"IN.HTM", "A", "B"}, 2, "kalvent: extra operand 'B'\nusage: kalvent"},
            {{"--in-place"}, 2, "kalvent: --in-place needs at least one FILE\nusage: kalvent"},
            {{"IN.HTM", "--keep"}, 2, "kalvent: option '--keep' needs a value\nusage: kalvent"},
            {{"--quiet=1", "IN.HTM", "OUT.HTM"}, 2, "kalvent: option '--quiet' takes no value\n"},
            {{"FOLDER", "OUT.HTM"}, 2, "kalvent: Is a directory: 'FOLDER'\n"},
            {{"IN.HTM", "FOLDER"}, 2, "kalvent: Is a directory: 'FOLDER'\n"},
        });
  EXPECT_EQ(read_file("IN.HTM"), kBookmarks) << "the input is only read";
}

TEST(ProgramOptions, KalventTour) {
  const testing::ScopedTempDir dir;
  std::filesystem::create_directory("FOLDER");
  // After "--" even "--version" is a file name, hence "File not found" instead of the version
  // text.
  check(KALVENT_TOUR_BINARY,
        {
            {{"-h"}, 0, "", "kalvent-tour - "},
            {{"--help"}, 0, "", "kalvent-tour - "},
            {{"-V"}, 0, "", "kalvent-tour 1."},
            {{"--keys", "{Esc}", "--picture", "P.png", "--", "--version"},
             2,
             "kalvent-tour: File not found: '--version'\n"},
            {{"--bogus"}, 2, "kalvent-tour: unknown option '--bogus'\nusage: kalvent-tour"},
            {{"--picture"}, 2, "kalvent-tour: option '--picture' needs a value\nusage:"},
            {{"A.DBF", "B.DBF"}, 2, "kalvent-tour: extra operand 'B.DBF'\nusage: kalvent-tour"},
            {{"FOLDER"}, 2, "kalvent-tour: Is a directory: 'FOLDER'\n"},
            {{"MISSING.DBF"}, 2, "kalvent-tour: File not found: 'MISSING.DBF'\n"},
            {{"--keys", "{Bogus}", "--picture", "P.png"}, 2, "kalvent-tour: a key name in braces"},
            {{"--picture", "P.png", "--keys", "{Esc}"}, 0, "", ""},
        });
  // Earlier rows name P.png too but are expected to fail with status 2; the last row is the one
  // meant to write it.
  EXPECT_TRUE(std::filesystem::exists("P.png"));
}

TEST(ProgramOptions, KalventDraw) {
  const testing::ScopedTempDir dir;
  const std::string drawing = "0,0,100,100,1\n1,2,0,0,0\n0,5,100,5\n";
  write_file("D.DRW", drawing);
  // Shares its first two characters with the unknown option "-x" in the table, and is reached as a
  // drawing through "--".
  write_file("-x.drw", drawing);
  std::filesystem::create_directory("FOLDER");
  // Starts with the newline that ends the error line, so a match also proves that nothing follows
  // the message on that line. Being a std::string, it can be joined to the literals with +.
  const std::string usage = "\nusage: kalvent-draw";
  check(KALVENT_DRAW_BINARY,
        {
            {{"D.DRW", "--png", "A.png"}, 0, "", ""},
            {{"--png=B.png", "D.DRW", "--svg", "B.svg"}, 0, "", ""},
            {{"--png", "C.png", "--", "-x.drw"}, 0, "", ""},
            {{"--codepage", "850", "--png-pixels", "E.png", "D.DRW"}, 0, "", ""},
            {{"-h"}, 0, "", "usage: kalvent-draw"},
            {{"D.DRW", "--help"}, 0, "", "usage: kalvent-draw"},
            {{"-V"}, 0, "", "kalvent-draw 1."},
            {{"--version"}, 0, "", "kalvent-draw 1."},
            {{"--bogus", "D.DRW"}, 2, "kalvent-draw: unknown option '--bogus'" + usage},
            {{"D.DRW", "-x"}, 2, "kalvent-draw: unknown option '-x'" + usage},
            {{"--png", "F.png"}, 2, "kalvent-draw: missing DRAWING, MAP or FOLDER operand" + usage},
            {{"D.DRW", "--png"}, 2, "kalvent-draw: option '--png' needs a value" + usage},
            {{"D.DRW", "E.DRW"}, 2, "kalvent-draw: extra operand 'E.DRW'" + usage},
            {{"--codepage", "12", "D.DRW"},
             2,
             "kalvent-draw: --codepage takes a DOS code page: '12'" + usage},
            {{"--png", "G.png", "FOLDER"}, 2, "kalvent-draw: Is a directory: 'FOLDER'\n"},
            {{"--png", "FOLDER", "D.DRW"}, 2, "kalvent-draw: Is a directory: 'FOLDER'\n"},
            {{"--png", "G.png", "MISSING.DRW"}, 2, "kalvent-draw: File not found: 'MISSING.DRW'\n"},
        });
  // One name for each output option in the rows that expect status 0; the "--png=B.png" row asks
  // for two files in one run.
  for (const char* written : {"A.png", "B.png", "B.svg", "C.png", "E.png"}) {
    EXPECT_TRUE(std::filesystem::exists(written)) << written;
  }
  // F.png was asked for without a drawing and G.png with a folder or a missing file as the
  // drawing: a refused run must leave no picture behind.
  EXPECT_FALSE(std::filesystem::exists("F.png"));
  EXPECT_FALSE(std::filesystem::exists("G.png"));
}

TEST(ProgramOptions, KalventDbf) {
  const testing::ScopedTempDir dir;
  std::filesystem::copy(KALVENT_FIXTURES_DIR "/dbf/PYACFL.DBF", "T.DBF");
  // The name begins with the option "-d", so only the row with "--" before it can open it as a
  // table.
  std::filesystem::copy(KALVENT_FIXTURES_DIR "/dbf/PYACFL.DBF", "-d.dbf");
  std::filesystem::create_directory("FOLDER");
  const std::string usage = "\nusage: kalvent-dbf";
  // The command has to come first, so "T.DBF info" reports T.DBF as an unknown command. Options
  // may stand on either side of the table, and "-eCP866" carries its value without a space.
  check(KALVENT_DBF_BINARY,
        {
            {{"info", "T.DBF"}, 0, "", "version: 0x03\n"},
            {{"T.DBF", "info"}, 2, "kalvent-dbf: unknown command 'T.DBF'" + usage},
            {{"csv", "T.DBF", "--encoding", "CP866", "-d"}, 0, "", "AFACCD,"},
            {{"csv", "-eCP866", "T.DBF"}, 0, "", "AFACCD,"},
            {{"info", "--", "-d.dbf"}, 0, "", "version: 0x03\n"},
            {{"-h"}, 0, "", "kalvent-dbf - "},
            {{"check", "--help", "T.DBF"}, 0, "", "kalvent-dbf - "},
            {{"-V"}, 0, "", "kalvent-dbf 1."},
            {{"--version"}, 0, "", "kalvent-dbf 1."},
            {{"info", "--bogus", "T.DBF"}, 2, "kalvent-dbf: unknown option '--bogus'" + usage},
            {{"info", "T.DBF", "-x"}, 2, "kalvent-dbf: unknown option '-x'" + usage},
            {{}, 2, "kalvent-dbf: missing command (info, csv or check)" + usage},
            {{"csv"}, 2, "kalvent-dbf: missing TABLE operand after 'csv'" + usage},
            {{"info", "T.DBF", "U.DBF"}, 2, "kalvent-dbf: extra operand 'U.DBF'" + usage},
            {{"csv", "T.DBF", "-e"}, 2, "kalvent-dbf: option '-e' needs a value" + usage},
            {{"check", "-d", "T.DBF"},
             2,
             "kalvent-dbf: check takes no --deleted or --encoding" + usage},
            {{"info", "FOLDER"}, 2, "kalvent-dbf: Is a directory: 'FOLDER'"},
            {{"check", "MISSING.DBF"}, 2, "kalvent-dbf: File not found: 'MISSING.DBF'"},
        });
}

// No controlling terminal (a service, a job under setsid): said in words.
TEST(ProgramOptions, NoTerminalIsSaidInWords) {
  const testing::ScopedTempDir dir;
  const struct {
    std::string binary;
    std::string err;
  } cases[] = {
      {KALVENT_BINARY,
       "kalvent: no terminal: run it in a terminal, or give files for the batch mode\n"},
      {KALVENT_TOUR_BINARY, "kalvent-tour: No terminal: run it in a terminal\n"},
  };
  for (const auto& c : cases) {
    // setsid starts the program in a new session, which has no controlling terminal. With -w it
    // waits and passes on the program's own exit status, which the check for 2 needs.
    const auto result = run_process({"/usr/bin/setsid", "-w", c.binary});
    EXPECT_EQ(result.status, 2) << c.binary;
    // The whole text is compared here, not just its start, so any extra line on standard error
    // fails the test.
    EXPECT_EQ(result.err, c.err);
  }
}

}  // namespace
}  // namespace kalvent
