/*
 * Holds the command line's option table and texts, and turns a parsed line into RemoverOptions.
 * ReadRemoverOptions goes through the options in the order given, then refuses combinations that
 * cannot hold, and last checks the number of operands, which depends on whether --in-place was
 * among them. Faults are thrown as UsageError. RemoverOptions::kept() later translates the result
 * into the KeptAttributes that the cleaning takes.
 */
#include "remover/options.h"

#include <array>
#include <string_view>

#include "remover/backup_link.h"
#include "remover/version.h"

namespace kalvent::remover {

namespace {

using platform::OptionSpec;
using platform::UsageError;
using Value = OptionSpec::Value;

// The long names are matched again as text in ReadRemoverOptions, which passes over a name it has
// no branch for: an option added here alone would have no effect.
constexpr std::array kSpecs{
    OptionSpec{"quiet", 'q'},
    OptionSpec{"in-place", 'i', Value::kOptional},
    OptionSpec{"keep", 'k', Value::kRequired},
    OptionSpec{"dates-only"},
    OptionSpec{"to-html"},
};

constexpr std::string_view kHelp =
    "kalvent - cleans a Netscape bookmark file: every link tag loses the attributes\n"
    "after its address (dates, icons, tags and the rest) and every folder heading\n"
    "all of its attributes; the options keep some of them. Given files, it also\n"
    "cleans a Chromium Bookmarks file or a Firefox backup (.json, .jsonlz4) of\n"
    "their dates, each kind known by its content.\n\n";

// Nothing ties this text to kSpecs, so a new or renamed option has to be changed in both by hand.
constexpr std::string_view kUsage =
    "usage: kalvent                     pick a *.HTM bookmark file here and clean it\n"
    "       kalvent [OPTION]... INPUT OUTPUT   clean INPUT into OUTPUT (- is standard\n"
    "                                          input or output)\n"
    "       kalvent [OPTION]... --in-place[=SUFFIX] FILE...   clean each FILE where\n"
    "                                          it lies, the original kept as FILE+SUFFIX\n"
    "  -q, --quiet              no line of counts on standard error\n"
    "  -k, --keep NAME[,NAME...]  links keep the attributes so named\n"
    "      --dates-only         links and headings lose only their dates\n"
    "      --to-html            write a browser's JSON bookmarks as an HTML export\n"
    "  -h, --help               this text; -V, --version: the version\n";

// What --help adds: what each way removes, a line before and after.
constexpr std::string_view kDetails =
    "\nWithout an option, a link keeps nothing after its address and a heading no\n"
    "attribute at all:\n"
    "  <A HREF=\"u\" ADD_DATE=\"1\" ICON=\"data:..\" TAGS=\"a,b\" SHORTCUTURL=\"k\">\n"
    "  <A HREF=\"u\">\n"
    "  <H3 ADD_DATE=\"1\" LAST_MODIFIED=\"2\" PERSONAL_TOOLBAR_FOLDER=\"true\">\n"
    "  <H3>\n"
    "--keep NAME[,NAME...]: a link or heading keeps the attributes of those names\n"
    "(in any letter case) after its address, as written, each with the blanks\n"
    "before it, in their order; every other one goes:\n"
    "  --keep TAGS,SHORTCUTURL\n"
    "  <A HREF=\"u\" ADD_DATE=\"1\" ICON=\"data:..\" TAGS=\"a,b\" SHORTCUTURL=\"k\">\n"
    "  <A HREF=\"u\" TAGS=\"a,b\" SHORTCUTURL=\"k\">\n"
    "--dates-only: links and headings lose ADD_DATE, LAST_VISIT and LAST_MODIFIED\n"
    "and keep every other attribute as written:\n"
    "  <H3 ADD_DATE=\"1\" LAST_MODIFIED=\"2\" PERSONAL_TOOLBAR_FOLDER=\"true\">\n"
    "  <H3 PERSONAL_TOOLBAR_FOLDER=\"true\">\n"
    "With either option a tag ends at its first > outside quotes; a tag whose\n"
    "value never closes is copied as it stands. The two cannot be combined.\n"
    "A Chromium Bookmarks file loses date_added, date_modified, date_last_used and\n"
    "meta_info's last_visited_desktop, its checksums made to hold again; a Firefox\n"
    "backup loses dateAdded and lastModified, a .jsonlz4 packed again. Every other\n"
    "byte stays; --keep NAME keeps the member of exactly that name. --to-html\n"
    "writes either as an HTML export, cleaned as the options say.\n"
    "The line on standard error counts what was cleaned and the links and folders\n"
    "in and out, which must agree or nothing is written:\n"
    "  kalvent: cleaned 120 link tags and 8 heading tags; 120 links and 8 folders\n"
    "  in, 120 and 8 out\n"
    "--in-place leaves a file whose clean copy would be the same bytes as it is,\n"
    "with no backup.\n\n"
    "Exit status: 0 done, 1 declined (Esc, or no overwrite), 2 an error.\n";

// "TAGS,SHORTCUTURL" as its names; nothing when one of them is empty.
std::optional<std::vector<std::string>> names_of(std::string_view list) {
  // For TAGS,SHORTCUTURL the first round takes 4 bytes and drops 5, and the second finds no comma
  // and takes the rest. An empty list, a comma at either end or two commas together leave an empty
  // name and so give nothing. Blanks are not trimmed; they stay part of the name.
  std::vector<std::string> names;
  for (;;) {
    const std::size_t comma = list.find(',');
    // With no comma found the count is npos, which takes all that is left.
    const std::string_view name = list.substr(0, comma);
    if (name.empty()) return std::nullopt;
    names.emplace_back(name);
    if (comma == std::string_view::npos) return names;
    list.remove_prefix(comma + 1);
  }
}

// In place, one file or more will do; otherwise there must be exactly two. The empty case is
// tested first, so that files[0] exists when the message for a single operand names it.
void check_files(const RemoverOptions& options) {
  const auto& files = options.files;
  if (options.in_place) {
    if (files.empty()) throw UsageError("--in-place needs at least one FILE");
    return;
  }
  if (files.empty()) throw UsageError("missing INPUT and OUTPUT operands");
  if (files.size() == 1) throw UsageError("missing OUTPUT operand after '" + files[0] + "'");
  if (files.size() > 2) throw UsageError("extra operand '" + files[2] + "'");
}

}  // namespace

const platform::ProgramTexts kRemoverTexts{kVersion, kUsage, kHelp, kDetails};

// The array lives as long as the program, so the span stays valid for whoever keeps it.
std::span<const OptionSpec> RemoverOptionSpecs() { return kSpecs; }

KeptAttributes RemoverOptions::kept() const {
  KeptAttributes kept;
  // Both assignments replace the whole value, so to_html has to be set after them. If both options
  // were set, dates_only would win; ReadRemoverOptions refuses that pair, but options filled in by
  // other means are not checked here. With neither set, the default KeptAttributes stands.
  if (kept_names) kept = KeepingNamed(*kept_names);
  if (dates_only) kept = DroppingOnlyDates();
  kept.to_html = to_html;
  return kept;
}

RemoverOptions ReadRemoverOptions(const platform::CommandLine& line) {
  RemoverOptions options;
  // A repeated --keep adds to the names before it, while a repeated --in-place replaces the
  // suffix: --in-place=.bak followed by a bare --in-place ends with no suffix.
  for (const platform::GivenOption& given : line.options) {
    const std::string& name = given.name;
    if (name == "quiet") {
      options.quiet = true;
    } else if (name == "in-place") {
      options.in_place = true;
      // Without a value the suffix is empty, which CleanFilesInPlace takes to mean that no backup
      // is kept.
      options.backup_suffix = given.value.value_or("");
      // Only a suffix that was written out is put to SuffixFault; the bare option skips the test.
      if (given.value) {
        if (const char* fault = SuffixFault(*given.value)) throw UsageError(fault);
      }
    } else if (name == "dates-only") {
      options.dates_only = true;
    } else if (name == "to-html") {
      options.to_html = true;
    } else if (name == "keep") {
      // Read without a test because kSpecs marks keep as kRequired; making it optional there would
      // make this unsound.
      const auto names = names_of(*given.value);
      if (!names) throw UsageError("--keep needs the names of attributes, without an empty one");
      // kept_names comes into being only here, so its presence tells that --keep was given; the
      // check after the loop and kept() both depend on that.
      if (!options.kept_names) options.kept_names.emplace();
      options.kept_names->insert(options.kept_names->end(), names->begin(), names->end());
    }
  }
  // Tested after the loop, so that the pair is refused in whichever order it was given.
  if (options.kept_names && options.dates_only) {
    throw UsageError("--keep and --dates-only cannot be used together");
  }
  // The operands come last because their number is judged by in_place; a fault in an option is
  // therefore reported before a missing or extra file.
  options.files = line.operands;
  check_files(options);
  return options;
}

}  // namespace kalvent::remover
