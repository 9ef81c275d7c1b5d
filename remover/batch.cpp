#include "remover/batch.h"

#include <csignal>
#include <cstdio>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fatal_error.h"
#include "remover/strip_tags.h"
#include "remover/version.h"

namespace kalvent::remover {

namespace {

constexpr const char* kUsage =
    "usage: kalvent                     pick a *.HTM bookmark file here and clean it\n"
    "       kalvent INPUT OUTPUT        clean INPUT into OUTPUT without the screen\n"
    "                                   (- is standard input or output)\n"
    "       kalvent --in-place FILE...  clean each FILE where it lies\n"
    "       kalvent --help | --version\n"
    "  --quiet  before the files: no line of counts on standard error\n";

// "kalvent: cleaned 2 link tags and 1 heading tags", after "FILE: " when given.
void write_counts(const std::string& file, const TagCounts& counts) {
  const std::string prefix = file.empty() ? std::string() : file + ": ";
  std::fprintf(stderr, "%s: %scleaned %lld link tags and %lld heading tags\n",
               platform::program_name().c_str(), prefix.c_str(),
               static_cast<long long>(counts.link_tags),
               static_cast<long long>(counts.heading_tags));
}

// Runs one job; a fatal error, or any other failure, ends in its report.
template <typename Job>
int reporting_failures(Job&& job) {
  try {
    return job();
  } catch (const platform::FatalError& error) {
    platform::write_fatal_report(error);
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
  std::vector<std::string_view> files;
};

// What the command line asks for, or else the option it names that is none
// of ours (empty when it is wrong in another way).
struct ParsedLine {
  std::optional<CommandLine> line;
  std::string_view unknown_option;
};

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
    } else if (argument == "--help" || argument == "--version") {
      // Ours, but only on their own.
      return {};
    } else if (argument.starts_with("--")) {
      return {std::nullopt, argument};
    } else {
      break;
    }
  }
  for (; i < arguments.size(); ++i) line.files.emplace_back(arguments[i]);
  const bool fits = line.in_place ? !line.files.empty() : line.files.size() == 2;
  if (!fits) return {};
  return {line, {}};
}

// Each file where it lies, replaced whole only when it is complete; a
// failure stops only its own file.
int CleanInPlace(const CommandLine& line) {
  int status = platform::kExitNormal;
  for (const std::string_view file : line.files) {
    const int file_status = reporting_failures([&] {
      // Standard input cannot be written back.
      if (file == platform::kStandardStream)
        platform::fail(platform::ErrorCode::kBadFileName, file);
      const TagCounts counts = StripTagAttributesForBatch(file, file);
      if (!line.quiet) write_counts(std::string(file), counts);
      return platform::kExitNormal;
    });
    if (file_status != platform::kExitNormal) status = file_status;
  }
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
    return platform::kExitNormal;
  }
  if (count == 2 && std::string_view(arguments[1]) == "--version") {
    std::printf("kalvent %s\n", kVersion);
    return platform::kExitNormal;
  }
  if (count == 1) return reporting_failures(run_dialogue);
  const ParsedLine parsed = parse(arguments);
  if (!parsed.line) {
    if (!parsed.unknown_option.empty()) {
      std::fprintf(stderr, "%s: unknown option '%.*s'\n", platform::program_name().c_str(),
                   static_cast<int>(parsed.unknown_option.size()), parsed.unknown_option.data());
    }
    std::fputs(kUsage, stderr);
    return platform::kExitFatal;
  }
  const CommandLine& line = *parsed.line;
  if (line.in_place) return CleanInPlace(line);
  return reporting_failures([&] {
    const TagCounts counts = StripTagAttributesForBatch(line.files[0], line.files[1]);
    if (!line.quiet) write_counts({}, counts);
    return platform::kExitNormal;
  });
}

}  // namespace kalvent::remover
