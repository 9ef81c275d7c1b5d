#include "remover/strip_tags.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "platform/codepage/ascii_case.h"
#include "platform/dos/names.h"
#include "platform/dos/work_file.h"
#include "platform/fatal_error.h"
#include "platform/machine.h"

namespace kalvent::remover {

namespace {

// kalvent.$$$ in the current folder is the dialogue's alone: as an input or
// an output it would be deleted at the end, or stop every later dialogue.
void refuse_temporary_file(std::string_view name) {
  const std::filesystem::path path = platform::resolve_dos_name(name);
  if (!platform::equal_ignoring_case(path.filename().string(), kTemporaryFile)) return;
  std::error_code ignored;
  const std::filesystem::path directory = path.has_parent_path() ? path.parent_path() : ".";
  if (std::filesystem::equivalent(directory, ".", ignored)) {
    platform::fail(platform::ErrorCode::kBadFileName, name);
  }
}

TagCounts strip_through(platform::ByteFile& input, const platform::WorkFile& between,
                        platform::NewFile& output) {
  TagCounts counts;
  platform::FileWriter link_output(between);
  counts.link_tags = RunTagPass(input, link_output, PassKind::kLink);
  link_output.flush();
  input.close();
  platform::ByteFile heading_input(between);
  counts.heading_tags = RunTagPass(heading_input, output, PassKind::kHeading);
  heading_input.close();
  output.commit();
  return counts;
}

}  // namespace

TagCounts StripTagAttributes(std::string_view input_name, std::string_view output_name) {
  refuse_temporary_file(input_name);
  refuse_temporary_file(output_name);
  platform::WorkFile temporary(kTemporaryFile);
  platform::ByteFile input(input_name, platform::ByteFile::Access::kReadOnly);
  platform::NewFile output(output_name);
  const TagCounts counts = strip_through(input, temporary, output);
  temporary.remove();
  // The last positions reach the terminal now, not at the next key wait.
  platform::machine().display().refresh();
  return counts;
}

TagCounts StripTagAttributesForBatch(std::string_view input_name, std::string_view output_name) {
  refuse_temporary_file(input_name);
  refuse_temporary_file(output_name);
  // The output is refused, when it may not be written, before any work.
  platform::NewFile output(output_name);
  std::optional<platform::WorkFile> spool;
  if (!platform::names_regular_file(input_name)) {
    spool.emplace(platform::spool_stream(input_name, output.directory()));
  }
  platform::ByteFile input =
      spool ? platform::ByteFile(*spool)
            : platform::ByteFile(input_name, platform::ByteFile::Access::kReadOnly);
  const platform::WorkFile between = platform::WorkFile::unnamed(output.directory(), output_name);
  return strip_through(input, between, output);
}

}  // namespace kalvent::remover
