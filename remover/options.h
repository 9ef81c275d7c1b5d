// kalvent's command line: its options, its texts, and what they ask for.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "remover/strip_tags.h"
#include <kalvent/platform/command_line.h>

namespace kalvent::remover {

struct RemoverOptions {
  bool quiet = false;
  bool in_place = false;
  std::string backup_suffix;  // --in-place=SUFFIX: the original kept under FILE+SUFFIX
  std::optional<std::vector<std::string>> kept_names;  // --keep
  bool dates_only = false;
  bool to_html = false;
  std::vector<std::string> files;

  // The attributes the options keep (none by default).
  KeptAttributes kept() const;
};

extern const platform::ProgramTexts kRemoverTexts;
std::span<const platform::OptionSpec> RemoverOptionSpecs();

// What the parsed line asks for; throws platform::UsageError naming what
// does not fit (a missing or extra file, options that do not combine).
RemoverOptions ReadRemoverOptions(const platform::CommandLine& line);

}  // namespace kalvent::remover
