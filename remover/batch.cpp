#include "remover/batch.h"

#include <csignal>
#include <cstdio>
#include <exception>
#include <new>
#include <string_view>

#include "platform/fatal_error.h"
#include "remover/strip_tags.h"
#include "remover/version.h"

namespace kalvent::remover {

namespace {

constexpr const char* kUsage =
    "usage: kalvent              pick a *.HTM bookmark file here and clean it\n"
    "       kalvent INPUT OUTPUT clean INPUT into OUTPUT without the screen\n"
    "       kalvent --help | --version\n";

int RunBatch(std::string_view input, std::string_view output) {
  const TagCounts counts = StripTagAttributesForBatch(input, output);
  std::fprintf(stderr, "kalvent: cleaned %lld link tags and %lld heading tags\n",
               static_cast<long long>(counts.link_tags),
               static_cast<long long>(counts.heading_tags));
  return platform::kExitNormal;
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
  if (count != 1 && count != 3) {
    std::fputs(kUsage, stderr);
    return platform::kExitFatal;
  }
  try {
    if (count == 3) return RunBatch(arguments[1], arguments[2]);
    return run_dialogue();
  } catch (const platform::FatalError& error) {
    platform::write_fatal_report(error);
    return platform::kExitFatal;
  } catch (const std::bad_alloc&) {
    platform::write_fatal_report(platform::FatalError(platform::ErrorCode::kOutOfMemory, ""));
    return platform::kExitFatal;
  } catch (const std::exception& error) {
    // A library's own failure still ends in a report, never in a crash.
    platform::write_fatal_report(
        platform::FatalError(platform::ErrorCode::kDeviceError, error.what()));
    return platform::kExitFatal;
  }
}

}  // namespace kalvent::remover
