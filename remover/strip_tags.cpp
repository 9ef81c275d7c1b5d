#include "remover/strip_tags.h"

#include <filesystem>
#include <system_error>

#include "platform/dos_names.h"
#include "platform/fatal_error.h"
#include "platform/files.h"
#include "platform/machine.h"

namespace kalvent::remover {

namespace {

// The temporary file is deleted at the end of the run, so it can be neither
// the input nor the output: either would be lost.
void refuse_temporary_file(std::string_view name) {
  std::error_code ignored;
  if (std::filesystem::equivalent(platform::resolve_dos_name(name),
                                  platform::resolve_dos_name(kTemporaryFile), ignored)) {
    platform::fail(platform::ErrorCode::kBadFileName, name);
  }
}

}  // namespace

TagCounts StripTagAttributes(std::string_view input_name, std::string_view output_name) {
  TagCounts counts;
  refuse_temporary_file(input_name);
  counts.link_tags = RunTagPass(input_name, kTemporaryFile, PassKind::kLink);
  refuse_temporary_file(output_name);
  counts.heading_tags = RunTagPass(kTemporaryFile, output_name, PassKind::kHeading);
  platform::delete_file(kTemporaryFile);
  // The last positions reach the terminal now, not at the next key wait.
  platform::machine().display().refresh();
  return counts;
}

}  // namespace kalvent::remover
