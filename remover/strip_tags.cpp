#include "remover/strip_tags.h"

#include "platform/files.h"
#include "platform/machine.h"

namespace kalvent::remover {

TagCounts StripTagAttributes(std::string_view input_name, std::string_view output_name) {
  TagCounts counts;
  counts.link_tags = RunTagPass(input_name, kTemporaryFile, PassKind::kLink);
  counts.heading_tags = RunTagPass(kTemporaryFile, output_name, PassKind::kHeading);
  platform::delete_file(kTemporaryFile);
  platform::machine().display().refresh();
  return counts;
}

}  // namespace kalvent::remover
