/*
 * Checks the mapping between host file names and DOS 8.3 names in both directions: dos_names_of
 * and list_dos_directory make short names and aliases from host names, and resolve_dos_name leads
 * from a DOS name back to the host file. Tests that touch the disk first create a ScopedTempDir,
 * and their relative names then refer to it. The code page is state that outlives a test, so tests
 * that set one reset the machine at the end. Several tests keep two names that differ only in case
 * in one directory, which needs a case-sensitive file system.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "fatal_error_of.h"
#include "platform/dos/name_lookup.h"
#include "temp_dir.h"
#include <kalvent/platform/code_page.h>
#include <kalvent/platform/dos/files.h>
#include <kalvent/platform/dos/names.h>
#include <kalvent/platform/fatal_error.h>
#include <kalvent/platform/machine.h>

namespace kalvent::platform {
namespace {

namespace fs = std::filesystem;
using testing::fatal_error_of;
using testing::read_file;
using testing::ScopedTempDir;
using testing::write_file;

TEST(Fits83, ShortNamesFitWhateverTheirCase) {
  // The stem may have eight characters and the extension three, so LONGNAMES fails with nine and
  // A.HTML with four. A dot needs something on both sides of it. The last name is short enough,
  // five bytes before the dot, and fails because of its non-ASCII letter.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"BOOKMARK.HTM", true},     {"bookmark.htm", true}, {"README", true},
      {"kalvent.$$$", true},      {"A~1.B", true},        {"DIR.TMP", true},
      {"bookmarks.html", false},  {"LONGNAMES", false},   {"A.HTML", false},
      {".bashrc", false},         {"A.B.C", false},       {"A B.TXT", false},
      {"A+B.TXT", false},         {"ABC.", false},        {"", false},
      {"caf\xc3\xa9.txt", false},
  };
  for (const auto& [name, fits] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(fits_8_3(name), fits);
  }
}

TEST(DosNamesOf, ShortNamesInCapitalsAndAliasesForLongOnes) {
  struct Case {
    std::vector<std::string> host_names;  // in host name order
    std::vector<std::string> dos_names;
  };
  // Each alias stands at the index of its host name, and the numbers depend on the order of the
  // input. bookmarks.html and bookmarks.txt2 both get ~1, because their extensions HTM and TXT
  // already tell them apart.
  const std::vector<Case> cases = {
      {{"bookmarks.html"}, {"BOOKMA~1.HTM"}},
      {{"index.htm", "notes.TXT"}, {"INDEX.HTM", "NOTES.TXT"}},
      // The number counts in host name order among names with the same stem.
      {{"bookmarks.html", "bookmarksOld.html", "other.html"},
       {"BOOKMA~1.HTM", "BOOKMA~2.HTM", "OTHER~1.HTM"}},
      {{"bookmarks.html", "bookmarks.txt2"}, {"BOOKMA~1.HTM", "BOOKMA~1.TXT"}},
      // An alias never takes a name that a short host name has.
      {{"BOOKMA~1.HTM", "bookmarks.html"}, {"BOOKMA~1.HTM", "BOOKMA~2.HTM"}},
      // Blanks, dots and other invalid characters are left out; the
      // extension comes after the last dot.
      {{"a b+c.d.html", "archive.tar.gz", "longfilename"},
       {"ABCD~1.HTM", "ARCHIV~1.GZ", "LONGFI~1"}},
      // Of two short names that differ only in case, the first keeps it.
      {{"README.TXT", "readme.txt"}, {"README.TXT", "README~1.TXT"}},
      {{".", "..", "a.htm"}, {".", "..", "A.HTM"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host_names.front());
    EXPECT_EQ(dos_names_of(c.host_names), c.dos_names);
  }
}

TEST(DosNamesOf, TheTenthAliasShortensItsStem) {
  std::vector<std::string> names;
  // Eleven names, from a to k. The one at index 9 is the tenth and needs "~10", three characters,
  // so the stem drops from six letters to five to stay within eight.
  for (char c = 'a'; c <= 'k'; ++c) names.push_back(std::string("bookmarks_") + c + ".html");
  const std::vector<std::string> dos_names = dos_names_of(names);
  EXPECT_EQ(dos_names[0], "BOOKMA~1.HTM");
  EXPECT_EQ(dos_names[8], "BOOKMA~9.HTM");
  EXPECT_EQ(dos_names[9], "BOOKM~10.HTM");
  EXPECT_EQ(dos_names[10], "BOOKM~11.HTM");
}

TEST(DosNamesOf, HiddenHostNamesDoNotShiftTheAliasesOfOthers) {
  const std::vector<std::string> dos_names =
      dos_names_of({".bookmarks.html", ".kalvent-a1b2c3", "bookmarks.html"});
  // A dot sorts before letters, so the hidden .bookmarks.html comes first in the input, yet the
  // visible name gets ~1 and the hidden one ~2. Otherwise a hidden file that comes and goes would
  // change the alias of a visible one.
  EXPECT_EQ(dos_names[2], "BOOKMA~1.HTM");
  EXPECT_EQ(dos_names[0], "BOOKMA~2.HTM");
  // The leading dot does not start an extension: the rest of the name is all stem.
  EXPECT_EQ(dos_names[1], "KALVEN~1");
}

TEST(ListDosDirectory, DotEntriesFirstThenHostOrderWithSizes) {
  ScopedTempDir dir;
  write_file("bookmarks.html", "12345");
  write_file("INDEX.HTM", "");
  fs::create_directory("data");
  const std::vector<DirectoryEntry> entries = list_dos_directory(".");
  // An assertion that stops the test, since the checks below index up to entries[4].
  ASSERT_EQ(entries.size(), 5u);
  std::vector<std::string> dos_names;
  for (const DirectoryEntry& entry : entries) dos_names.push_back(entry.dos_name);
  // The order is that of the host names, not of the short ones: capitals sort before small
  // letters, so INDEX.HTM precedes bookmarks.html although BOOKMA~1.HTM would come first by
  // alphabet.
  EXPECT_EQ(dos_names, (std::vector<std::string>{".", "..", "INDEX.HTM", "BOOKMA~1.HTM", "DATA"}));
  EXPECT_TRUE(entries[0].is_directory);
  EXPECT_TRUE(entries[1].is_directory);
  EXPECT_EQ(entries[3].host_name, "bookmarks.html");
  EXPECT_EQ(entries[3].size, 5u);
  EXPECT_FALSE(entries[3].is_directory);
  EXPECT_TRUE(entries[4].is_directory);
  EXPECT_EQ(entries[4].host_name, "data");
}

TEST(ListDosDirectory, AMissingDirectoryIsPathNotFound) {
  ScopedTempDir dir;
  EXPECT_EQ(fatal_error_of([] { list_dos_directory("nothing"); }).code(), ErrorCode::kPathNotFound);
}

TEST(ResolveDosName, MatchesHostNamesWithoutRegardToCase) {
  ScopedTempDir dir;
  write_file("Bookmark.htm", "x");
  // The result has the spelling found on disk, not the one asked for.
  EXPECT_EQ(resolve_dos_name("BOOKMARK.HTM"), fs::path("Bookmark.htm"));
  EXPECT_EQ(resolve_dos_name("bookmark.HTM"), fs::path("Bookmark.htm"));
  EXPECT_EQ(resolve_dos_name("Bookmark.htm"), fs::path("Bookmark.htm"));
  EXPECT_TRUE(file_exists("BOOKMARK.HTM"));
}

TEST(ResolveDosName, NamesOfFewLettersMatchInEveryCase) {
  ScopedTempDir dir;
  for (const char* name : {"Dir.Tmp", "x9", "kalvent.$$$"}) write_file(name, name);
  // The last pair has no file on disk, so the name comes back as given; kalvent.$$$ must not be
  // taken for it.
  const std::pair<const char*, const char*> cases[] = {{"DIR.TMP", "Dir.Tmp"},
                                                       {"dIR.tMP", "Dir.Tmp"},
                                                       {"X9", "x9"},
                                                       {"KALVENT.$$$", "kalvent.$$$"},
                                                       {"KALVENT.TMP", "KALVENT.TMP"}};
  for (const auto& [dos_name, host_name] : cases) {
    EXPECT_EQ(resolve_dos_name(dos_name), fs::path(host_name)) << dos_name;
  }
}

TEST(ResolveDosName, AnExactMatchWinsOverOneThatDiffersInCase) {
  ScopedTempDir dir;
  write_file("notes.txt", "lower");
  write_file("NOTES.TXT", "upper");
  EXPECT_EQ(resolve_dos_name("notes.txt"), fs::path("notes.txt"));
  EXPECT_EQ(resolve_dos_name("NOTES.TXT"), fs::path("NOTES.TXT"));
  // Not exact, and two case-insensitive matches: the one that shows as
  // NOTES.TXT is meant; the other shows under an alias.
  EXPECT_EQ(resolve_dos_name("Notes.Txt"), fs::path("NOTES.TXT"));
  // Capitals sort first, so NOTES.TXT keeps the plain short name and notes.txt, second in host
  // name order, gets the number.
  EXPECT_EQ(resolve_dos_name("NOTES~1.TXT"), fs::path("notes.txt"));
}

TEST(ResolveDosName, AnAmbiguousLongNameIsRefused) {
  ScopedTempDir dir;
  write_file("bookmarks.html", "a");
  write_file("BOOKMARKS.HTML", "b");
  // Neither file fits 8.3, so neither shows under the plain name and nothing decides between them,
  // unlike Notes.Txt in the test above.
  const FatalError error = fatal_error_of([] { resolve_dos_name("Bookmarks.Html"); });
  EXPECT_EQ(error.code(), ErrorCode::kBadFileName);
  EXPECT_EQ(error.file_name(), "Bookmarks.Html");
  EXPECT_EQ(fatal_error_of([] { ByteFile file("Bookmarks.Html"); }).code(),
            ErrorCode::kBadFileName);
  // Creating is refused as well, as it would add a third file with the same letters; the last
  // check of this test confirms that none appeared.
  EXPECT_EQ(fatal_error_of([] { NewFile file("Bookmarks.Html"); }).code(), ErrorCode::kBadFileName);
  // Asking whether the file exists does not need a choice between the two, so it answers yes
  // instead of failing.
  EXPECT_TRUE(file_exists("Bookmarks.Html"));
  // Both stay reachable: by their exact names and by their aliases.
  EXPECT_EQ(read_file(resolve_dos_name("BOOKMA~1.HTM")), "b");
  EXPECT_EQ(read_file(resolve_dos_name("BOOKMA~2.HTM")), "a");
  EXPECT_EQ(fs::directory_entry("Bookmarks.Html").exists(), false);
}

TEST(ResolveDosName, SeparatorsDirectoriesAndDrives) {
  ScopedTempDir dir;
  fs::create_directories("Data/sub");
  write_file("Data/sub/Table.dbf", "t");
  // Five spellings of one path: backslashes, slashes, a drive before a relative path, a doubled
  // separator, and dot parts that lead out of SUB and back in.
  const std::vector<std::string> names = {"DATA\\SUB\\TABLE.DBF", "data/sub/table.dbf",
                                          "C:DATA\\SUB\\TABLE.DBF", "c:data\\\\sub\\TABLE.DBF",
                                          "DATA\\.\\SUB\\..\\SUB\\TABLE.DBF"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    EXPECT_EQ(read_file(resolve_dos_name(name)), "t");
    EXPECT_TRUE(file_exists(name));
  }
  EXPECT_EQ(resolve_dos_name("DATA\\SUB\\TABLE.DBF"), fs::path("Data/sub/Table.dbf"));

  // Behind the drive stands a full host path. The temporary directory keeps its own spelling and
  // only the parts below it are in the wrong case.
  std::string absolute = "C:" + (dir.path() / "DATA" / "SUB" / "TABLE.DBF").string();
  std::replace(absolute.begin(), absolute.end(), '/', '\\');
  EXPECT_EQ(read_file(resolve_dos_name(absolute)), "t");
}

TEST(ResolveDosName, ANewNameStaysAsGivenAndAMissingDirectoryIsPathNotFound) {
  ScopedTempDir dir;
  fs::create_directory("data");
  EXPECT_EQ(resolve_dos_name("New.Htm"), fs::path("New.Htm"));
  // The directory exists and takes its host spelling, data; the last part is new and keeps the
  // case it was given.
  EXPECT_EQ(resolve_dos_name("DATA\\New.Htm"), fs::path("data/New.Htm"));
  EXPECT_FALSE(file_exists("DATA\\NEW.HTM"));
  // A missing directory is a plain no here, while resolve_dos_name below raises an error for the
  // same name.
  EXPECT_FALSE(file_exists("NOWHERE\\NEW.HTM"));
  for (const std::string name : {"NOWHERE\\NEW.HTM", "DATA\\NOWHERE\\NEW.HTM"}) {
    SCOPED_TRACE(name);
    const FatalError error = fatal_error_of([&] { resolve_dos_name(name); });
    EXPECT_EQ(error.code(), ErrorCode::kPathNotFound);
    // The error carries the whole name as the caller wrote it, not just the part that was missing.
    EXPECT_EQ(error.file_name(), name);
  }
  // A file is no directory.
  write_file("plain", "");
  EXPECT_EQ(fatal_error_of([] { resolve_dos_name("PLAIN\\X"); }).code(), ErrorCode::kPathNotFound);
}

TEST(ResolveDosName, AnAliasOpensTheHostFile) {
  ScopedTempDir dir;
  write_file("bookmarks.html", "first");
  write_file("bookmarks-old.html", "second");
  fs::create_directory("long directory");
  write_file("long directory/x.txt", "inside");
  // Host name order: "bookmarks-old.html" before "bookmarks.html".
  ByteFile first("BOOKMA~1.HTM", ByteFile::Access::kReadOnly);
  // A hyphen sorts before a dot, which is why the -old file has ~1. Reading starts at position 1,
  // and asking for 100 bytes returns the six there are.
  EXPECT_EQ(first.read(1, 100), "second");
  ByteFile second("bookma~2.htm", ByteFile::Access::kReadOnly);
  EXPECT_EQ(second.read(1, 100), "first");
  // An alias works for a directory in the middle of a path too; the blank is left out before the
  // stem is cut to LONGDI.
  EXPECT_EQ(resolve_dos_name("LONGDI~1\\X.TXT"), fs::path("long directory/x.txt"));
}

// A long name's characters the page holds stay in its short name, in the
// page's capitals; the ~N rule when it does not fit 8.3.
TEST(DosNamesOf, LongNamesKeepTheLettersThePageHolds) {
  // Length counts in bytes of the page, not of UTF-8: the five letters of книга fit as they are. A
  // letter the page lacks is left out and forces a number, as in CAF~1, and a stem with nothing
  // left becomes an underscore.
  const struct {
    int page;
    std::vector<std::string> host_names;
    std::vector<std::string> dos_names;
  } cases[] = {
      {866, {"книга.htm"}, {"\x8A\x8D\x88\x83\x80.HTM"}},  // КНИГА.HTM
      {437, {"café.htm"}, {"CAF\x90.HTM"}},                // CAFÉ.HTM
      {850, {"café.htm"}, {"CAF\x90.HTM"}},
      {850, {"Café.htm", "café.htm"}, {"CAF\x90.HTM", "CAF\x90~1.HTM"}},
      {866, {"закладки.html"}, {"\x87\x80\x8A\x8B\x80\x84~1.HTM"}},  // ЗАКЛАД~1.HTM
      {437, {"книга.htm"}, {"_~1.HTM"}},
      {866, {"café.htm"}, {"CAF~1.HTM"}},                       // 866 has no é
      {737, {"βιβλίο.txt"}, {"\x81\x88\x81\x8A\xED\x8E.TXT"}},  // ΒΙΒΛΊΟ.TXT
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.page) + " " + c.host_names.front());
    // dos_names_of takes no page argument; it works with the page set here, so this must come
    // before the call.
    set_code_page(c.page);
    EXPECT_EQ(dos_names_of(c.host_names), c.dos_names);
  }
  // Without this the last page would stay set for later tests in the same process, and those that
  // expect code page 437 set none themselves.
  machine().reset();
}

TEST(ResolveDosName, AShortNameInThePageFindsItsLongName) {
  ScopedTempDir dir;
  write_file("книга.htm", "k");
  write_file("café.htm", "c");
  set_code_page(866);
  EXPECT_EQ(resolve_dos_name("\x8A\x8D\x88\x83\x80.HTM"), fs::path("книга.htm"));
  EXPECT_EQ(resolve_dos_name("\xAA\xAD\xA8\xA3\xA0.htm"), fs::path("книга.htm"));  // in lower case
  // Page 866 has no é, so the file is known by its alias here; under page 850 below, the same file
  // has a plain short name.
  EXPECT_EQ(read_file(resolve_dos_name("CAF~1.HTM")), "c");
  set_code_page(850);
  EXPECT_EQ(resolve_dos_name("CAF\x90.HTM"), fs::path("café.htm"));
  // A new name in the page becomes its UTF-8.
  EXPECT_EQ(resolve_dos_name("\x9D\x88.TXT"), fs::path("Øê.TXT"));
  machine().reset();
}

TEST(ResolveDosName, NamesInCodePage437BecomeUtf8HostNames) {
  ScopedTempDir dir;
  {
    NewFile file("CAF\x82.TXT");  // é in code page 437
    file.write("x");
    file.commit();
  }
  // The byte 0x82 was turned into the two UTF-8 bytes of é, and the other letters kept the
  // capitals they were given in.
  EXPECT_EQ(read_file("CAF\xc3\xa9.TXT"), "x");
  EXPECT_TRUE(file_exists("caf\x82.txt"));
}

// A new name given in UTF-8 (a command line's) is the host name itself;
// converted as CP437 it became another name. Found by the fault tests.
TEST(ResolveDosName, ANewNameInUtf8StaysAsGiven) {
  ScopedTempDir dir;
  // Bytes that form valid UTF-8 stay as they are; otherwise the name is converted from code page
  // 437. In the fourth row 0xC3 announces a second byte but "(" is none, so it becomes the box
  // character that 437 has at that place.
  const std::pair<std::string, std::string> cases[] = {
      {"\xc3\xa9t\xc3\xa9.htm", "\xc3\xa9t\xc3\xa9.htm"},                // été
      {"\xe6\x97\xa5\xe6\x9c\xac.htm", "\xe6\x97\xa5\xe6\x9c\xac.htm"},  // 日本
      {"\x82t\x82.htm", "\xc3\xa9t\xc3\xa9.htm"},            // CP437 é alone is no UTF-8
      {"\xc3(.htm", "\xe2\x94\x9c(.htm"},                    // a lead byte cut short
      {"\xe0\x80\x80.htm", "\xce\xb1\xc3\x87\xc3\x87.htm"},  // an overlong form
  };
  for (const auto& [given, host] : cases) {
    EXPECT_EQ(resolve_dos_name(given), fs::path(host)) << given;
  }
}

TEST(MatchesDosMask, WildcardsAgainstShortNamesWithoutRegardToCase) {
  struct Case {
    std::string name;
    std::string mask;
    bool matches;
  };
  // A question mark may match nothing at the end of a stem, so AB?.TXT takes AB.TXT, but in A?C it
  // uses up the C of AC and the mask's own C finds nothing. What follows a star within the same
  // part is ignored, so INDEX*X takes INDEX. A name without an extension matches *.* but not
  // *.HTM.
  const std::vector<Case> cases = {
      {"BOOKMARK.HTM", "*.HTM", true},  {"BOOKMARK.HTM", "*.htm", true},
      {"BOOKMA~1.HTM", "*.HTM", true},  {"INDEX.HT", "*.HTM", false},
      {"README", "*.HTM", false},       {"README", "*.*", true},
      {"README.TXT", "*.*", true},      {"ABC.TXT", "A?C.*", true},
      {"AC.TXT", "A?C.*", false},       {"AB.TXT", "AB?.TXT", true},
      {"ABCD.TXT", "AB?.TXT", false},   {"NOTES.TXT", "N*.T*", true},
      {"NOTES.TXT", "NOTES.TXT", true}, {"NOTES.TXT", "NOTES", false},
      {"NOTES", "NOTES", true},         {"INDEX.HTM", "INDEX*X.HTM", true},
      {"DIR.TMP", "d*.tmp", true},      {"INDEX.HTM", "IN*.H", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " " + c.mask);
    EXPECT_EQ(matches_dos_mask(c.name, c.mask), c.matches);
  }
}

}  // namespace
}  // namespace kalvent::platform
