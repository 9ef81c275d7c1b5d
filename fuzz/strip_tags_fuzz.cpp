// Feeds arbitrary bytes through both cleaning passes with a small window and
// checks them against the in-memory model of the tag rules: the plain clean,
// or with the attributes that --keep TAGS,SHORTCUTURL or --dates-only keep.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "remover/input_window.h"
#include "remover/strip_tags.h"
#include "remover/tag_pass.h"
#include "strip_reference.h"
#include "temp_dir.h"
#include <kalvent/platform/dos/files.h>
#include <kalvent/platform/headless.h>

namespace {

using namespace kalvent;

// The output is read back while its NewFile object still exists, so commit has to come before
// read_file.
std::string RunPass(const char* in_name, const char* out_name, remover::PassKind kind,
                    std::size_t window_size, const std::optional<remover::AttributeFilter>& kept) {
  platform::ByteFile in(in_name, platform::ByteFile::Access::kReadOnly);
  remover::InputWindow window(in, window_size);
  platform::NewFile out(out_name);
  remover::CleanTags(window, out, kind, remover::Progress::kNotShown, kept);
  out.commit();
  return testing::read_file(out_name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static testing::ScopedTempDir dir;
  platform::install_headless();
  // Without a first byte there are no settings to take, and size - 1 below would wrap around.
  if (size == 0) return 0;
  // The first byte sets both window and option: 200 gives a window of 16 + 8 = 24 bytes and, from
  // 200 / 48 = 4, option 1. Windows of 16 to 63 bytes make tags straddle their edges.
  const std::size_t window_size = 16 + data[0] % 48;
  const int option = data[0] / 48 % 3;  // none, --keep TAGS,SHORTCUTURL, --dates-only
  const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
  // The names are spelt here in another case than in the model's list, so the filter must match
  // them regardless of case.
  const remover::KeptAttributes kept = option == 0 ? remover::KeptAttributes{}
                                       : option == 1
                                           ? remover::KeepingNamed({"tags", "ShortcutUrl"})
                                           : remover::DroppingOnlyDates();
  testing::write_file("IN.HTM", input);
  // The heading pass reads the file this pass writes, so the order is fixed; the returned text is
  // not needed.
  RunPass("IN.HTM", "MID.HTM", remover::PassKind::kLink, window_size, kept.link);
  const std::string output =
      RunPass("MID.HTM", "OUT.HTM", remover::PassKind::kHeading, window_size, kept.heading);
  // The model gets the original input and must match both passes together.
  const std::string expected = option == 0 ? testing::clean_by_rules(input)
                               : option == 1
                                   ? testing::clean_keeping_names(input, {"TAGS", "SHORTCUTURL"})
                                   : testing::clean_dates_only(input);
  if (output != expected) std::abort();
  return 0;
}
