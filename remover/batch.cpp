#include "remover/batch.h"

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "remover/in_place.h"
#include "remover/json_text.h"
#include "remover/options.h"
#include "remover/strip_tags.h"
#include <kalvent/platform/command_line.h>
#include <kalvent/platform/fatal_error.h>

namespace kalvent::remover {

namespace {

// "2 link tags", "1 heading tag".
std::string counted(std::int64_t count, std::string_view thing) {
  return std::to_string(count) + " " + std::string(thing) + (count == 1 ? "" : "s");
}

// "kalvent: cleaned 2 link tags and 1 heading tag; 2 links and 1 folder
// in, 2 and 1 out", after "FILE: " when given; a JSON file says its kind and
// the date members removed instead of the tags.
void write_counts(const std::string& file, const TagCounts& counts) {
  const std::string prefix = platform::program_name() + ": " + (file.empty() ? "" : file + ": ");
  for (const std::string& note : counts.notes) {
    std::fprintf(stderr, "%s%s\n", prefix.c_str(), note.c_str());
  }
  std::string cleaned;
  if (counts.unchanged) {
    cleaned = "unchanged, nothing to clean";
  } else if (counts.kind.empty()) {
    cleaned = "cleaned " + counted(counts.link_tags, "link tag") + " and " +
              counted(counts.heading_tags, "heading tag");
  } else if (counts.to_html) {
    cleaned = counts.kind + " written as an HTML export";
  } else {
    cleaned = counts.kind + ", " + std::to_string(counts.members_removed) + " date members removed";
  }
  std::fprintf(
      stderr, "%s%s; %s and %s in, %lld and %lld out\n", prefix.c_str(), cleaned.c_str(),
      counted(counts.read.links, "link").c_str(), counted(counts.read.folders, "folder").c_str(),
      static_cast<long long>(counts.written.links), static_cast<long long>(counts.written.folders));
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

// Each file where it lies, replaced whole only when it is complete; a
// failure stops only its own file.
int CleanInPlace(const RemoverOptions& line) {
  int status = platform::kExitNormal;
  const KeptAttributes kept = line.kept();
  const std::vector<std::string_view> files(line.files.begin(), line.files.end());
  CleanFilesInPlace(files, kept, line.backup_suffix,
                    [&](std::string_view file, const InPlaceOutcome& outcome) {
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
  int status = platform::kExitNormal;
  const auto given =
      platform::ReadCommandLine(arguments, RemoverOptionSpecs(), kRemoverTexts, status);
  if (!given) return status;
  if (given->options.empty() && given->operands.empty()) {
    return reporting_failures([&] {
      try {
        return run_dialogue();
      } catch (const platform::FatalError& error) {
        if (error.code() != platform::ErrorCode::kNoTerminal) throw;
        std::fprintf(stderr,
                     "%s: no terminal: run it in a terminal, or give files for the batch mode\n",
                     platform::program_name().c_str());
        return platform::kExitFatal;
      }
    });
  }
  RemoverOptions line;
  try {
    line = ReadRemoverOptions(*given);
  } catch (const platform::UsageError& error) {
    return platform::ReportUsageError(kRemoverTexts, error.what());
  }
  if (line.in_place) return CleanInPlace(line);
  return reporting_failures([&] {
    const TagCounts counts = StripTagAttributesForBatch(line.files[0], line.files[1], line.kept());
    if (!line.quiet) write_counts({}, counts);
    return platform::kExitNormal;
  });
}

}  // namespace kalvent::remover
