#include "remover/batch.h"

#include <csignal>
#include <cstdio>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "remover/in_place.h"
#include "remover/json_text.h"
#include "remover/strip_tags.h"
#include "remover/version.h"
#include <kalvent/platform/fatal_error.h>

namespace kalvent::remover {

namespace {

constexpr const char* kUsage =
    "usage: kalvent                     pick a *.HTM bookmark file here and clean it\n"
    "       kalvent INPUT OUTPUT        clean INPUT into OUTPUT without the screen\n"
    "                                   (- is standard input or output)\n"
    "       kalvent --in-place FILE...  clean each FILE where it lies\n"
    "       kalvent --help | --version\n"
    "  before the files:\n"
    "  --quiet                no line of counts on standard error\n"
    "  --keep NAME[,NAME...]  links keep the attributes so named\n"
    "  --dates-only           links and headings lose only their dates\n"
    "  --to-html              write a browser's JSON bookmarks as an HTML export\n";

// What --help adds: what each way keeps, a line before and after.
constexpr const char* kKeptExplained =
    "\nWithout an option, a link keeps nothing after its address and a heading no\n"
    "attribute at all:\n"
    "  <A HREF=\"u\" ADD_DATE=\"1\" ICON=\"data:..\" TAGS=\"a,b\" SHORTCUTURL=\"k\">\n"
    "  <A HREF=\"u\">\n"
    "--keep NAME[,NAME...]: a link keeps the attributes of those names (in any\n"
    "letter case) after its address, as written, each with the blanks before it,\n"
    "in their order; every other one goes, and a heading keeps none:\n"
    "  --keep TAGS,SHORTCUTURL\n"
    "  <A HREF=\"u\" ADD_DATE=\"1\" ICON=\"data:..\" TAGS=\"a,b\" SHORTCUTURL=\"k\">\n"
    "  <A HREF=\"u\" TAGS=\"a,b\" SHORTCUTURL=\"k\">\n"
    "--dates-only: links and headings lose ADD_DATE, LAST_VISIT and LAST_MODIFIED\n"
    "and keep every other attribute as written:\n"
    "  <H3 ADD_DATE=\"1\" LAST_MODIFIED=\"2\" PERSONAL_TOOLBAR_FOLDER=\"true\">\n"
    "  <H3 PERSONAL_TOOLBAR_FOLDER=\"true\">\n"
    "With either option a tag ends at its first > outside quotes; a tag whose\n"
    "value never closes is copied as it stands. The two cannot be combined.\n";

// "kalvent: cleaned 2 link tags and 1 heading tags; 2 links and 1 folders
// in, 2 and 1 out", after "FILE: " when given; a JSON file says its kind and
// the date members removed instead of the tags.
void write_counts(const std::string& file, const TagCounts& counts) {
  const std::string prefix = platform::program_name() + ": " + (file.empty() ? "" : file + ": ");
  for (const std::string& note : counts.notes) {
    std::fprintf(stderr, "%s%s\n", prefix.c_str(), note.c_str());
  }
  std::string cleaned;
  if (counts.kind.empty()) {
    cleaned = "cleaned " + std::to_string(counts.link_tags) + " link tags and " +
              std::to_string(counts.heading_tags) + " heading tags";
  } else if (counts.to_html) {
    cleaned = counts.kind + " written as an HTML export";
  } else {
    cleaned = counts.kind + ", " + std::to_string(counts.members_removed) + " date members removed";
  }
  std::fprintf(stderr, "%s%s; %lld links and %lld folders in, %lld and %lld out\n", prefix.c_str(),
               cleaned.c_str(), static_cast<long long>(counts.read.links),
               static_cast<long long>(counts.read.folders),
               static_cast<long long>(counts.written.links),
               static_cast<long long>(counts.written.folders));
}

// Runs one job; a fatal error, or any other failure, ends in its report.
template <typename Job>
int reporting_failures(Job&& job) {
  try {
    return job();
  } catch (const platform::FatalError& error) {
    platform::write_fatal_report(error);
  } catch (const BadBookmarkFile& bad) {
    // Named with the byte where the file stops being what it claims.
    std::string line = platform::program_name() + ": " +
                       (bad.file().empty() ? "" : bad.file() + ": ") + bad.what();
    if (bad.byte() >= 0) line += " (at byte " + std::to_string(bad.byte()) + ")";
    std::fprintf(stderr, "%s\n", line.c_str());
  } catch (const std::bad_alloc&) {
    platform::write_fatal_report(platform::FatalError(platform::ErrorCode::kOutOfMemory, ""));
  } catch (const std::exception& error) {
    // A library's own failure still ends in a report, never in a crash.
    platform::write_fatal_report(
        platform::FatalError(platform::ErrorCode::kDeviceError, error.what()));
  }
  return platform::kExitFatal;
}

struct CommandLine {
  bool quiet = false;
  bool in_place = false;
  std::optional<std::vector<std::string>> kept_names;  // --keep
  bool dates_only = false;
  bool to_html = false;
  std::vector<std::string_view> files;

  KeptAttributes kept() const {
    KeptAttributes kept;
    if (kept_names) kept = KeepingNamed(*kept_names);
    if (dates_only) kept = DroppingOnlyDates();
    kept.to_html = to_html;
    return kept;
  }
};

// What the command line asks for, or else why not in words (empty when the
// usage says it well enough).
struct ParsedLine {
  std::optional<CommandLine> line;
  std::string problem;
};

// "TAGS,SHORTCUTURL" as its names; nothing when one of them is empty.
std::optional<std::vector<std::string>> names_of(std::string_view list) {
  std::vector<std::string> names;
  for (;;) {
    const std::size_t comma = list.find(',');
    const std::string_view name = list.substr(0, comma);
    if (name.empty()) return std::nullopt;
    names.emplace_back(name);
    if (comma == std::string_view::npos) return names;
    list.remove_prefix(comma + 1);
  }
}

// Options first ("--" ends them), then the files.
ParsedLine parse(std::span<const char* const> arguments) {
  CommandLine line;
  std::size_t i = 1;
  for (; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    if (argument == "--") {
      ++i;
      break;
    }
    if (argument == "--quiet") {
      line.quiet = true;
    } else if (argument == "--in-place") {
      line.in_place = true;
    } else if (argument == "--dates-only") {
      line.dates_only = true;
    } else if (argument == "--to-html") {
      line.to_html = true;
    } else if (argument == "--keep" || argument.starts_with("--keep=")) {
      std::string_view list;
      if (argument != "--keep") {
        list = argument.substr(7);
      } else if (++i < arguments.size()) {
        list = arguments[i];
      } else {
        return {std::nullopt, "--keep needs the names of attributes"};
      }
      const auto names = names_of(list);
      if (!names)
        return {std::nullopt, "--keep needs the names of attributes, without an empty one"};
      if (!line.kept_names) line.kept_names.emplace();
      line.kept_names->insert(line.kept_names->end(), names->begin(), names->end());
    } else if (argument == "--help" || argument == "--version") {
      // Ours, but only on their own.
      return {};
    } else if (argument.starts_with("--")) {
      return {std::nullopt, "unknown option '" + std::string(argument) + "'"};
    } else {
      break;
    }
  }
  for (; i < arguments.size(); ++i) line.files.emplace_back(arguments[i]);
  if (line.kept_names && line.dates_only) {
    return {std::nullopt, "--keep and --dates-only cannot be used together"};
  }
  const bool fits = line.in_place ? !line.files.empty() : line.files.size() == 2;
  if (!fits) return {};
  return {line, {}};
}

// Each file where it lies, replaced whole only when it is complete; a
// failure stops only its own file.
int CleanInPlace(const CommandLine& line) {
  int status = platform::kExitNormal;
  const KeptAttributes kept = line.kept();
  CleanFilesInPlace(line.files, kept, [&](std::string_view file, const InPlaceOutcome& outcome) {
    const int file_status = reporting_failures([&] {
      const TagCounts counts = outcome();
      if (!line.quiet) write_counts(std::string(file), counts);
      return platform::kExitNormal;
    });
    if (file_status != platform::kExitNormal) status = file_status;
  });
  return status;
}

}  // namespace

int RunProgram(std::span<const char* const> arguments, const std::function<int()>& run_dialogue) {
  // Past a file size limit a write must fail with "Disk full", not kill us
  // with a half-written file left behind.
  std::signal(SIGXFSZ, SIG_IGN);
  const std::size_t count = arguments.size();
  if (count == 2 && std::string_view(arguments[1]) == "--help") {
    std::fputs("kalvent - removes the date attributes from a Netscape bookmark file\n\n", stdout);
    std::fputs(kUsage, stdout);
    std::fputs(kKeptExplained, stdout);
    return platform::kExitNormal;
  }
  if (count == 2 && std::string_view(arguments[1]) == "--version") {
    std::printf("kalvent %s\n", kVersion);
    return platform::kExitNormal;
  }
  if (count == 1) return reporting_failures(run_dialogue);
  const ParsedLine parsed = parse(arguments);
  if (!parsed.line) {
    if (!parsed.problem.empty()) {
      std::fprintf(stderr, "%s: %s\n", platform::program_name().c_str(), parsed.problem.c_str());
    }
    std::fputs(kUsage, stderr);
    return platform::kExitFatal;
  }
  const CommandLine& line = *parsed.line;
  if (line.in_place) return CleanInPlace(line);
  return reporting_failures([&] {
    const TagCounts counts = StripTagAttributesForBatch(line.files[0], line.files[1], line.kept());
    if (!line.quiet) write_counts({}, counts);
    return platform::kExitNormal;
  });
}

}  // namespace kalvent::remover
