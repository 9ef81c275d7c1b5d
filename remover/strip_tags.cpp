#include "remover/strip_tags.h"

#include <unistd.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <thread>

#include "remover/byte_channel.h"
#include "remover/byte_source.h"
#include "remover/input_window.h"
#include "remover/tag_pass.h"
#include <kalvent/platform/codepage/ascii_case.h>
#include <kalvent/platform/dos/names.h>
#include <kalvent/platform/dos/work_file.h>
#include <kalvent/platform/fatal_error.h>
#include <kalvent/platform/machine.h>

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

constexpr std::size_t kChannelSize = 1024 * 1024;

// Bytes in memory, read like a file.
class MemorySource final : public ByteSource {
 public:
  MemorySource(std::string_view bytes, std::string_view name) : bytes_(bytes), name_(name) {}
  std::size_t read_at(std::int64_t offset, std::span<char> buffer) override {
    const std::string_view rest = bytes_.substr(static_cast<std::size_t>(offset));
    return rest.copy(buffer.data(), buffer.size());
  }
  std::optional<std::int64_t> length() const override {
    return static_cast<std::int64_t>(bytes_.size());
  }
  const std::string& name() const override { return name_; }

 private:
  std::string_view bytes_;
  std::string name_;
};

class StringSink final : public platform::ByteSink {
 public:
  using ByteSink::write;
  void write(std::span<const char> bytes) override { bytes_.append(bytes.data(), bytes.size()); }
  std::string bytes_;
};

// One window holds all of the bytes (and a pass needs at least 16).
std::size_t window_for(std::string_view bytes) { return std::max<std::size_t>(bytes.size(), 16); }

struct CancelOnExit {
  explicit CancelOnExit(ByteChannel& channel) : channel_(channel) {}
  ~CancelOnExit() { channel_.cancel(); }
  CancelOnExit(const CancelOnExit&) = delete;
  CancelOnExit& operator=(const CancelOnExit&) = delete;
  ByteChannel& channel_;
};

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

KeptAttributes KeepingNamed(const std::vector<std::string>& names) {
  return {AttributeFilter::Keeping(names), AttributeFilter::Keeping({})};
}

KeptAttributes DroppingOnlyDates() {
  return {AttributeFilter::DroppingDates(), AttributeFilter::DroppingDates()};
}

TagCounts StripTagAttributesInMemory(std::string_view bytes, std::string_view name,
                                     platform::ByteSink& output, const KeptAttributes& kept) {
  TagCounts counts;
  StringSink linked;
  linked.bytes_.reserve(bytes.size());
  {
    MemorySource source(bytes, name);
    InputWindow window(source, window_for(bytes));
    counts.link_tags = CleanTags(window, linked, PassKind::kLink, Progress::kNotShown, kept.link);
  }
  MemorySource source(linked.bytes_, name);
  InputWindow window(source, window_for(linked.bytes_));
  counts.heading_tags =
      CleanTags(window, output, PassKind::kHeading, Progress::kNotShown, kept.heading);
  return counts;
}

TagCounts StripTagAttributesForBatch(std::string_view input_name, std::string_view output_name,
                                     const KeptAttributes& kept) {
  const bool to_standard_output = output_name == platform::kStandardStream;
  const bool from_standard_input = input_name == platform::kStandardStream;
  if (!from_standard_input) refuse_temporary_file(input_name);
  if (!to_standard_output) refuse_temporary_file(output_name);

  // The output is refused, when it may not be written, before any work.
  std::optional<platform::NewFile> output_file;
  std::optional<platform::FileWriter> standard_output;
  if (to_standard_output) {
    standard_output.emplace(STDOUT_FILENO, output_name);
  } else {
    output_file.emplace(output_name);
  }
  platform::ByteSink& output =
      to_standard_output ? static_cast<platform::ByteSink&>(*standard_output) : *output_file;

  // A file is read through a window that can read back; anything else (a
  // pipe, a FIFO, a device) once, as a stream.
  std::optional<platform::ByteFile> input_file;
  std::optional<platform::InputStream> input_stream;
  std::unique_ptr<ByteSource> input;
  if (!from_standard_input && platform::names_regular_file(input_name)) {
    input_file.emplace(input_name, platform::ByteFile::Access::kReadOnly);
    input = std::make_unique<FileSource>(*input_file);
  } else {
    input_stream.emplace(input_name);
    input = std::make_unique<StreamSource>(*input_stream);
  }

  // Both passes at once: the heading pass reads the link pass's output as it
  // comes, so nothing waits in a file between them.
  TagCounts counts;
  std::exception_ptr link_failure;
  ByteChannel channel(kChannelSize);
  {
    const std::jthread link_pass([&] {
      try {
        InputWindow window(*input);
        ChannelSink sink(channel);
        counts.link_tags = CleanTags(window, sink, PassKind::kLink, Progress::kNotShown, kept.link);
        sink.flush();
      } catch (const ByteChannel::Cancelled&) {
        // The heading pass failed; its failure is the one reported.
      } catch (...) {
        link_failure = std::current_exception();
      }
      channel.close();
    });
    // Declared after the thread, so run before it is joined: a heading pass
    // that fails must not leave the link pass waiting for room.
    const CancelOnExit cancel(channel);
    ChannelSource link_output(channel, std::string(input_name));
    InputWindow window(link_output);
    counts.heading_tags =
        CleanTags(window, output, PassKind::kHeading, Progress::kNotShown, kept.heading);
  }
  if (link_failure) std::rethrow_exception(link_failure);
  if (standard_output) standard_output->flush();
  if (output_file) output_file->commit();
  return counts;
}

}  // namespace kalvent::remover
