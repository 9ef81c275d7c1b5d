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
#include <vector>

#include "remover/byte_channel.h"
#include "remover/byte_source.h"
#include "remover/host_input.h"
#include "remover/input_window.h"
#include "remover/json_text.h"
#include "remover/tag_count.h"
#include "remover/tag_pass.h"
#include "remover/whole_kinds.h"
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

// The cleaner's own temporary file in the current folder, by a host path.
void refuse_temporary_host_file(std::string_view name) {
  const std::filesystem::path path(name);
  if (!platform::equal_ignoring_case(path.filename().string(), kTemporaryFile)) return;
  std::error_code ignored;
  const std::filesystem::path directory = path.has_parent_path() ? path.parent_path() : ".";
  if (std::filesystem::equivalent(directory, ".", ignored)) {
    platform::fail(platform::ErrorCode::kBadFileName, name);
  }
}

// Both passes at once over a stream: the heading pass reads the link
// pass's output as it comes, so nothing waits in a file between them.
TagCounts clean_html_stream(ByteSource& source, platform::ByteSink& final_output,
                            const KeptAttributes& kept) {
  CountingSource input(source);
  CountingSink output(final_output);
  TagCounts counts;
  std::exception_ptr link_failure;
  ByteChannel channel(kChannelSize);
  {
    const std::jthread link_pass([&] {
      try {
        InputWindow window(input);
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
    ChannelSource link_output(channel, source.name());
    InputWindow window(link_output);
    counts.heading_tags =
        CleanTags(window, output, PassKind::kHeading, Progress::kNotShown, kept.heading);
  }
  if (link_failure) std::rethrow_exception(link_failure);
  counts.read = input.counts();
  counts.written = output.counts();
  return counts;
}

// Forwards the bytes, telling whether they are the input's from its start,
// byte for byte. The input is a regular file, read here by offset (pread)
// beside the link pass's own reads.
class SameBytesSink final : public platform::ByteSink {
 public:
  SameBytesSink(ByteSource& input, platform::ByteSink& output) : input_(input), output_(output) {}
  using ByteSink::write;
  void write(std::span<const char> bytes) override {
    output_.write(bytes);
    while (same_ && !bytes.empty()) {
      if (at_ == filled_ && !refill()) {
        same_ = false;
        break;
      }
      const std::size_t n = std::min(bytes.size(), filled_ - at_);
      same_ = std::equal(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n),
                         block_.begin() + static_cast<std::ptrdiff_t>(at_));
      at_ += n;
      bytes = bytes.subspan(n);
    }
  }
  // After the last write: the output was all of the input.
  bool same() { return same_ && at_ == filled_ && !refill(); }

 private:
  // The input's next bytes; false at its end.
  bool refill() {
    filled_ = input_.read_at(next_, block_);
    at_ = 0;
    next_ += static_cast<std::int64_t>(filled_);
    return filled_ != 0;
  }

  ByteSource& input_;
  platform::ByteSink& output_;
  std::vector<char> block_ = std::vector<char>(64 * 1024);
  std::size_t filled_ = 0;
  std::size_t at_ = 0;
  std::int64_t next_ = 0;
  bool same_ = true;
};

// Cleaning never adds or loses a link or a folder; should it, nothing is
// written.
void CheckCounts(const TagCounts& counts) {
  if (counts.read != counts.written) {
    throw BadBookmarkFile("what would be written does not hold the links and folders read", -1);
  }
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

KeptAttributes KeepingNamed(const std::vector<std::string>& names) {
  return {AttributeFilter::Keeping(names), AttributeFilter::Keeping(names), names};
}

KeptAttributes DroppingOnlyDates() {
  return {AttributeFilter::DroppingDates(), AttributeFilter::DroppingDates(), {}, false};
}

TagCounts StripTagAttributesInMemory(std::string_view bytes, std::string_view name,
                                     platform::ByteSink& output, const KeptAttributes& kept) {
  const FileKind kind =
      NamingFailures(name, [&] { return KindOfHead(bytes.substr(0, kKindHead)); });
  if (kind != FileKind::kHtml) {
    return NamingFailures(name, [&] { return CleanWholeFile(bytes, kind, output, kept); });
  }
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
  CountingSink counted(output);
  counts.heading_tags =
      CleanTags(window, counted, PassKind::kHeading, Progress::kNotShown, kept.heading);
  counts.read = CountHtmlTags(bytes);
  counts.written = counted.counts();
  NamingFailures(name, [&] { CheckCounts(counts); });
  return counts;
}

namespace {

// `before_replacing`, when given: the output is the input's file, left as
// it is when its new bytes are the same.
TagCounts clean_for_batch(std::string_view input_name, std::string_view output_name,
                          const KeptAttributes& kept,
                          const std::function<void()>* before_replacing) {
  // Every name is a host path exactly as given.
  const bool to_standard_output = NamesStandardOutput(output_name);
  const bool from_standard_input = input_name == platform::kStandardStream;
  if (!from_standard_input) refuse_temporary_host_file(input_name);
  if (!to_standard_output) refuse_temporary_host_file(output_name);

  // The output is refused, when it may not be written, before any work.
  std::optional<platform::NewFile> output_file;
  std::optional<platform::FileWriter> standard_output;
  if (to_standard_output) {
    standard_output.emplace(STDOUT_FILENO, output_name);
  } else {
    output_file.emplace(platform::NewFile::HostPath{std::string(output_name)});
  }
  platform::ByteSink& output =
      to_standard_output ? static_cast<platform::ByteSink&>(*standard_output) : *output_file;

  HostInput host_input(input_name);
  std::optional<SameBytesSink> compared;
  if (before_replacing && output_file && host_input.is_file()) {
    compared.emplace(host_input, output);
  }
  platform::ByteSink& sink = compared ? static_cast<platform::ByteSink&>(*compared) : output;
  const FileKind kind =
      NamingFailures(input_name, [&] { return KindOfHead(host_input.head(kKindHead)); });
  TagCounts counts;
  if (kind != FileKind::kHtml) {
    // Nothing reaches the output before all of it is known to be right.
    std::string bytes = host_input.read_all();
    counts = NamingFailures(input_name,
                            [&] { return CleanWholeFile(std::move(bytes), kind, sink, kept); });
  } else {
    counts = clean_html_stream(host_input, sink, kept);
    NamingFailures(input_name, [&] { CheckCounts(counts); });
  }
  if (standard_output) standard_output->flush();
  // The staging file goes with `output_file`; the file keeps its inode and
  // times.
  if (compared && compared->same()) {
    counts.unchanged = true;
    return counts;
  }
  if (before_replacing) (*before_replacing)();
  if (output_file) output_file->commit();
  return counts;
}

}  // namespace

TagCounts StripTagAttributesForBatch(std::string_view input_name, std::string_view output_name,
                                     const KeptAttributes& kept) {
  return clean_for_batch(input_name, output_name, kept, nullptr);
}

TagCounts StripTagAttributesInPlace(std::string_view name, const KeptAttributes& kept,
                                    const std::function<void()>& before_replacing) {
  return clean_for_batch(name, name, kept, &before_replacing);
}

}  // namespace kalvent::remover
