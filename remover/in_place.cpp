#include "remover/in_place.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "remover/backup_link.h"
#include "remover/held_signals.h"
#include "remover/input_window.h"
#include <kalvent/platform/codepage/ascii_case.h>
#include <kalvent/platform/dos/files.h>
#include <kalvent/platform/fatal_error.h>
#include <kalvent/platform/file_descriptor.h>

namespace kalvent::remover {

namespace {

using Done = std::function<void(std::string_view, const InPlaceOutcome&)>;

// A group's limits: the descriptors it holds open (one a file, within what
// the process may open beside those it holds already), and the bytes one
// flush of the disk waits for.
constexpr std::size_t kMostFilesTogether = 64;
constexpr std::size_t kDescriptorsSpared = 16;

std::size_t most_files_together() {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
    return kMostFilesTogether;
  }
  const auto allowed = static_cast<std::size_t>(limit.rlim_cur);
  if (allowed <= 2 * kDescriptorsSpared) return 1;
  return std::min(kMostFilesTogether, (allowed - kDescriptorsSpared) / 2);
}
constexpr std::int64_t kMostBytesTogether = 4 * 1024 * 1024;
constexpr auto kMostSmallFile = static_cast<std::int64_t>(InputWindow::kDefaultSize);

// A file cleaned in memory, waiting for its group's commit, or its failure.
struct Staged {
  std::string_view name;
  dev_t device = 0;
  ino_t inode = 0;
  std::unique_ptr<platform::NewFile> output;
  TagCounts counts;
  std::exception_ptr failure;
  std::string path;  // as the host names it
};

// A small regular file named as the host names it: no drive, no "\", no
// link, nothing the DOS name mapping would change; the general path
// handles (and refuses) everything else as it always has.
struct SmallFile {
  std::string path;
  struct stat status {};
};

std::optional<SmallFile> small_file(std::string_view name) {
  if (name.empty() || name == platform::kStandardStream) return std::nullopt;
  if (name.find('\\') != std::string_view::npos) return std::nullopt;
  if (name.size() >= 2 && name[1] == ':') return std::nullopt;
  const std::size_t slash = name.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
  if (platform::equal_ignoring_case(last, kTemporaryFile)) return std::nullopt;
  SmallFile file{std::string(name)};
  if (::lstat(file.path.c_str(), &file.status) != 0) return std::nullopt;
  if (!S_ISREG(file.status.st_mode) || file.status.st_size > kMostSmallFile) return std::nullopt;
  return file;
}

class StringSink final : public platform::ByteSink {
 public:
  using ByteSink::write;
  void write(std::span<const char> bytes) override { bytes_.append(bytes.data(), bytes.size()); }
  std::string bytes_;
};

// The file's bytes, and its new ones written beside it; none when they are
// the same, so the file keeps its inode and times.
void stage(Staged& staged, const SmallFile& file, const KeptAttributes& kept) {
  const platform::FileDescriptor input =
      platform::open_retrying(file.path, O_RDWR | O_NOFOLLOW | O_NOCTTY);
  if (!input) platform::fail_errno(errno, staged.name);
  std::string bytes(static_cast<std::size_t>(file.status.st_size), '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n =
        ::pread(input.get(), bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) platform::fail_errno(errno, staged.name);
    // Cut short while it is read.
    if (n == 0) platform::fail(platform::ErrorCode::kInputPastEnd, staged.name);
    done += static_cast<std::size_t>(n);
  }
  StringSink cleaned;
  staged.counts = StripTagAttributesInMemory(bytes, staged.name, cleaned, kept);
  staged.path = file.path;
  if (cleaned.bytes_ == bytes) {
    staged.counts.unchanged = true;
    return;
  }
  staged.output = std::make_unique<platform::NewFile>(
      staged.name, platform::NewFile::CheckedTarget{
                       file.path, file.status.st_mode, file.status.st_uid, file.status.st_gid,
                       static_cast<std::uint64_t>(file.status.st_dev)});
  staged.output->write(cleaned.bytes_);
}

class Group {
 public:
  Group(const KeptAttributes& kept, std::string_view suffix, const Done& done)
      : kept_(kept), suffix_(suffix), done_(done) {}

  bool holds(const struct stat& status) const {
    return std::ranges::any_of(staged_, [&](const Staged& staged) {
      return staged.device == status.st_dev && staged.inode == status.st_ino;
    });
  }

  void add(std::string_view name, const SmallFile& file) {
    Staged& staged = staged_.emplace_back();
    staged.name = name;
    staged.device = file.status.st_dev;
    staged.inode = file.status.st_ino;
    try {
      stage(staged, file, kept_);
    } catch (...) {
      staged.failure = std::current_exception();
      staged.output.reset();
    }
    bytes_ += file.status.st_size;
    if (staged_.size() >= most_ || bytes_ >= kMostBytesTogether) commit();
  }

  // The staged files dropped, their staging files with them.
  void abandon() { staged_.clear(); }

  // Every staged file replaced (or left, when it fails), then each told.
  void commit() {
    std::vector<platform::NewFile*> outputs;
    std::vector<Staged*> owners;
    for (Staged& staged : staged_) {
      if (staged.failure || !staged.output) continue;
      if (!suffix_.empty()) {
        try {
          KeepBackup(staged.path, suffix_, staged.name);
        } catch (...) {
          staged.failure = std::current_exception();
          continue;
        }
      }
      outputs.push_back(staged.output.get());
      owners.push_back(&staged);
    }
    const std::vector<std::exception_ptr> failures = platform::NewFile::commit_together(outputs);
    for (std::size_t i = 0; i < owners.size(); ++i) owners[i]->failure = failures[i];
    for (Staged& staged : staged_) {
      staged.output.reset();
      done_(staged.name, [&] {
        if (staged.failure) std::rethrow_exception(staged.failure);
        return staged.counts;
      });
    }
    staged_.clear();
    bytes_ = 0;
  }

 private:
  const KeptAttributes& kept_;
  std::string_view suffix_;
  const Done& done_;
  std::vector<Staged> staged_;
  std::int64_t bytes_ = 0;
  std::size_t most_ = most_files_together();
};

}  // namespace

void CleanFilesInPlace(std::span<const std::string_view> files, const KeptAttributes& kept,
                       std::string_view backup_suffix, const Done& done) {
  // A signal to end waits for the file at hand; then the group's staging
  // files go, and the signal ends the program as its own action.
  const HeldSignals held;
  Group group(kept, backup_suffix, done);
  for (const std::string_view name : files) {
    if (HeldSignalPending()) {
      group.abandon();
      return;
    }
    std::optional<SmallFile> file = small_file(name);
    // A name for a file already in the group is cleaned after it, as it
    // would be one file after another: looked at again once the group has
    // replaced it.
    if (file && group.holds(file->status)) {
      group.commit();
      file = small_file(name);
    }
    if (file) {
      group.add(name, *file);
      continue;
    }
    // The told order is the files' order.
    group.commit();
    done(name, [name, &kept, backup_suffix] {
      // Standard input cannot be written back.
      if (name == platform::kStandardStream)
        platform::fail(platform::ErrorCode::kBadFileName, name);
      return StripTagAttributesInPlace(name, kept, [&] {
        if (!backup_suffix.empty()) KeepBackup(std::string(name), backup_suffix, name);
      });
    });
  }
  group.commit();
}

}  // namespace kalvent::remover
