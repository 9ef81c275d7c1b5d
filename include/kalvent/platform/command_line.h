// A program's command line read the GNU way, so that every program built on
// the toolkit takes its options alike: options anywhere among the operands,
// "--" ends them, "-" is an operand, "--name=VALUE" or "--name VALUE",
// "-xVALUE" or "-x VALUE", letters bundled ("-qh"); -h/--help and
// -V/--version always. A usage error names what is wrong and ends with
// status 2, as every fatal error does.
#pragma once

#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <kalvent/platform/api.h>

namespace kalvent::platform {

// One option a program takes.
struct OptionSpec {
  enum class Value {
    kNone,      // --quiet
    kRequired,  // --keep NAMES, --keep=NAMES, -k NAMES, -kNAMES
    kOptional,  // --in-place, --in-place=SUFFIX, -i, -iSUFFIX (attached only)
  };
  std::string_view name;  // the long name, without "--"
  char letter = '\0';     // the short name, or none
  Value value = Value::kNone;
};

struct GivenOption {
  std::string name;  // the option's long name, whether given long or by its letter
  std::optional<std::string> value;
};

struct CommandLine {
  std::vector<GivenOption> options;  // in the order given
  std::vector<std::string> operands;
  bool help = false;
  bool version = false;

  KALVENT_API bool has(std::string_view name) const;
  // The value given last, or none.
  KALVENT_API std::optional<std::string> value(std::string_view name) const;
  // Every value given, in order.
  KALVENT_API std::vector<std::string> values(std::string_view name) const;
};

// What a usage error says: "unknown option '--x'", "option '--keep' needs a
// value".
class KALVENT_API UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws UsageError. arguments[0] is the program's own name and skipped.
KALVENT_API CommandLine ParseCommandLine(std::span<const char* const> arguments,
                                         std::span<const OptionSpec> options);

// The texts a program answers its command line with.
struct ProgramTexts {
  std::string_view version;  // "1.1.0"
  std::string_view usage;    // "usage: ..." lines, at most a dozen
  std::string_view help;     // what --help says before the usage
  std::string_view details;  // what --help says after it
};

// "<program>: <problem>", the usage and where the help is, on standard
// error; returns the status for a usage error (kExitFatal).
KALVENT_API int ReportUsageError(const ProgramTexts& texts, std::string_view problem);

// --help on standard output (help, usage, details) and --version ("<program>
// <version>"); the status of each (kExitNormal).
KALVENT_API int WriteHelp(const ProgramTexts& texts);
KALVENT_API int WriteVersion(const ProgramTexts& texts);

// The common start of every program: parses, and answers --help, --version
// and a usage error itself. Returns the line when the program has work to
// do, else sets `status`.
KALVENT_API std::optional<CommandLine> ReadCommandLine(std::span<const char* const> arguments,
                                                       std::span<const OptionSpec> options,
                                                       const ProgramTexts& texts, int& status);

}  // namespace kalvent::platform
