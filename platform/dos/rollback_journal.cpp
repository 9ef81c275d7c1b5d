#include "platform/dos/rollback_journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <span>

#include "platform/dos/block_cache.h"
#include "platform/dos/staging_files.h"
#include <kalvent/platform/fatal_error.h>
#include <kalvent/platform/machine.h>

namespace kalvent::platform {

namespace {

constexpr std::string_view kMagic = "KVJOURN2";
constexpr std::size_t kHeaderBytes = 64;
constexpr std::size_t kEntryHeadBytes = 16;
constexpr std::size_t kChunk = 1 << 20;
constexpr std::uint32_t kPending = 1;
constexpr std::uint32_t kFinished = 2;
constexpr std::uint32_t kPendingWithCompanion = 3;
// An entry of the companion file has this bit in its offset.
constexpr std::uint64_t kCompanionBit = std::uint64_t{1} << 63;

void put(std::string& bytes, std::uint64_t value, int width) {
  char little_endian[8];
  for (int i = 0; i < width; ++i) little_endian[i] = static_cast<char>(value >> (8 * i));
  bytes.append(little_endian, static_cast<std::size_t>(width));
}

std::uint64_t get(std::string_view bytes, std::size_t at, int width) {
  std::uint64_t value = 0;
  for (int i = width; i-- > 0;) {
    // The cast to unsigned char keeps a byte of 0x80 or more from being sign-extended over the
    // higher bits. The caller must make sure that at + width lies within bytes.
    value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
  }
  return value;
}

// Pass 0 to start, or an earlier result to go on: chaining over two pieces gives the CRC of both
// joined.
std::uint32_t crc_of(std::uint32_t crc, std::string_view bytes) {
  return static_cast<std::uint32_t>(
      ::crc32(crc, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

bool power_loss() { return machine().change_durability() == ChangeDurability::kPowerLoss; }

void sync_data(int fd, std::string_view name) {
  while (::fdatasync(fd) != 0) {
    if (errno != EINTR) fail_errno(errno, name);
  }
}

// The folder's entries on the disk: a journal just linked there is found
// after a power loss.
void sync_folder(const std::string& path, std::string_view name) {
  const std::string folder = path.substr(0, path.rfind('/') + 1);
  const FileDescriptor directory =
      open_retrying(folder.empty() ? "." : folder, O_RDONLY | O_DIRECTORY);
  if (!directory) fail_errno(errno, name);
  while (::fsync(directory.get()) != 0) {
    if (errno != EINTR) fail_errno(errno, name);
  }
}

struct Header {
  std::uint32_t state = 0;
  std::uint64_t serial = 0;
  std::int64_t base_length = 0;
  OpenFileIdentity file{};
  std::uint32_t head_crc = 0;
};

std::string encode(const Header& header) {
  std::string bytes;
  bytes.reserve(kHeaderBytes);
  bytes += kMagic;
  put(bytes, header.state, 4);
  put(bytes, 0, 4);
  put(bytes, header.serial, 8);
  put(bytes, static_cast<std::uint64_t>(header.base_length), 8);
  put(bytes, header.file.device, 8);
  put(bytes, header.file.inode, 8);
  put(bytes, header.file.birth, 8);
  put(bytes, header.head_crc, 4);
  put(bytes, crc_of(0, bytes), 4);
  return bytes;
}

// Only a whole header of ours, in a known state, is a journal.
std::optional<Header> decode(std::string_view bytes) {
  if (bytes.size() < kHeaderBytes || bytes.substr(0, 8) != kMagic ||
      get(bytes, 60, 4) != crc_of(0, bytes.substr(0, 60))) {
    return std::nullopt;
  }
  Header header;
  header.state = static_cast<std::uint32_t>(get(bytes, 8, 4));
  header.serial = get(bytes, 16, 8);
  header.base_length = static_cast<std::int64_t>(get(bytes, 24, 8));
  header.file = {get(bytes, 32, 8), get(bytes, 40, 8), get(bytes, 48, 8)};
  header.head_crc = static_cast<std::uint32_t>(get(bytes, 56, 4));
  if (header.state != kPending && header.state != kFinished &&
      header.state != kPendingWithCompanion) {
    return std::nullopt;
  }
  return header;
}

// The companion file a journal names after its header: its identity, its
// length at the change's start and its real path, under a CRC of their own.
struct CompanionRecord {
  OpenFileIdentity file{};
  std::int64_t base_length = 0;
  std::string path;
};

std::string encode(const CompanionRecord& record) {
  std::string bytes;
  put(bytes, record.file.device, 8);
  put(bytes, record.file.inode, 8);
  put(bytes, record.file.birth, 8);
  put(bytes, static_cast<std::uint64_t>(record.base_length), 8);
  put(bytes, record.path.size(), 4);
  bytes += record.path;
  put(bytes, crc_of(0, bytes), 4);
  return bytes;
}

// The serial, offset and count that an entry's CRC covers before its bytes.
std::string entry_head(std::uint64_t serial, std::int64_t offset, std::uint32_t count) {
  std::string bytes;
  put(bytes, serial, 8);
  put(bytes, static_cast<std::uint64_t>(offset), 8);
  put(bytes, count, 4);
  return bytes;
}

// Reads exactly bytes.size() bytes at the offset; false when the file ends first.
bool read_exactly(int fd, std::span<char> bytes, std::int64_t offset) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::pread(fd, bytes.data() + done, bytes.size() - done,
                              static_cast<off_t>(offset) + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    // Zero means the end of the file, so a short file and a read error look alike to the caller.
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

struct FoundEntry {
  std::int64_t at;
  std::int64_t offset;
  std::uint32_t count;
  bool companion = false;
};

// The entries that check, from `at`, in the order they were saved.
std::vector<FoundEntry> entries_of(int journal, std::uint64_t serial, std::int64_t size,
                                   std::int64_t at) {
  std::vector<FoundEntry> found;
  std::vector<char> chunk(kChunk);
  std::array<char, kEntryHeadBytes> head{};
  while (at + static_cast<std::int64_t>(kEntryHeadBytes) <= size) {
    if (!read_exactly(journal, head, at)) break;
    const std::string_view fields(head.data(), head.size());
    const std::uint64_t stored_offset = get(fields, 0, 8);
    const bool companion = (stored_offset & kCompanionBit) != 0;
    const auto offset = static_cast<std::int64_t>(stored_offset & ~kCompanionBit);
    const auto count = static_cast<std::uint32_t>(get(fields, 8, 4));
    const auto stored_crc = static_cast<std::uint32_t>(get(fields, 12, 4));
    const std::int64_t bytes_at = at + static_cast<std::int64_t>(kEntryHeadBytes);
    if (bytes_at + count > size) break;
    std::uint32_t crc =
        crc_of(0, entry_head(serial, static_cast<std::int64_t>(stored_offset), count));
    bool whole = true;
    for (std::uint32_t done = 0; done < count && whole;) {
      const std::size_t n = std::min<std::size_t>(kChunk, count - done);
      whole = read_exactly(journal, std::span<char>(chunk.data(), n), bytes_at + done);
      crc = crc_of(crc, std::string_view(chunk.data(), n));
      done += static_cast<std::uint32_t>(n);
    }
    if (!whole || crc != stored_crc) break;
    found.push_back({bytes_at, offset, count, companion});
    at = bytes_at + count;
  }
  return found;
}

void cut_to(int file, std::int64_t base_length, std::string_view file_name) {
  const std::int64_t length = size_of(file);
  if (length < 0) fail_errno(errno, file_name);
  if (length > base_length && ::ftruncate(file, static_cast<off_t>(base_length)) != 0) {
    fail_errno(errno, file_name);
  }
  if (power_loss()) sync_data(file, file_name);
}

// Writes the saved bytes back, last first, and cuts the file (and the
// companion, where there is one) to its length before the change.
void write_back(int journal, int file, int companion, const std::vector<FoundEntry>& entries,
                std::int64_t base_length, std::int64_t companion_base, std::string_view file_name) {
  std::vector<char> chunk(kChunk);
  for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
    const int target = entry->companion ? companion : file;
    if (target < 0) fail(ErrorCode::kDeviceError, file_name);
    for (std::uint32_t done = 0; done < entry->count;) {
      const std::size_t n = std::min<std::size_t>(kChunk, entry->count - done);
      if (!read_exactly(journal, std::span<char>(chunk.data(), n), entry->at + done)) {
        fail(ErrorCode::kDeviceError, file_name);
      }
      if (const int error = write_all_at(target, std::string_view(chunk.data(), n),
                                         static_cast<off_t>(entry->offset + done))) {
        fail_errno(error, file_name);
      }
      done += static_cast<std::uint32_t>(n);
    }
  }
  if (companion >= 0) cut_to(companion, companion_base, file_name);
  cut_to(file, base_length, file_name);
}

// Whether a pending journal is this file's: the same file, its entries
// inside the length it saved, and the file's first bytes, once the entries
// are laid back over them, those the change started from.
bool matches(const Header& header, const std::vector<FoundEntry>& entries, int journal, int file,
             const OpenFileIdentity& identity, std::int64_t companion_base,
             std::string_view file_name) {
  if (!(header.file == identity)) return false;
  // A change may have cut the file: its length says nothing here.
  if (header.base_length < 1) return false;
  for (const FoundEntry& entry : entries) {
    const std::int64_t base = entry.companion ? companion_base : header.base_length;
    if (entry.offset + std::int64_t{entry.count} > base) return false;
  }
  const auto head_size = static_cast<std::size_t>(
      std::min<std::int64_t>(header.base_length, RollbackJournal::kHeadBytes));
  std::array<char, RollbackJournal::kHeadBytes> head{};
  const std::span<char> bytes(head.data(), head_size);
  // Bytes a cut took come back from the entries.
  read_at(file, 0, bytes, file_name);
  // The first saved bytes of a place are the ones from before the change.
  for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
    if (entry->companion) continue;
    const std::int64_t to = std::min<std::int64_t>(entry->offset + entry->count, head_size);
    if (entry->offset >= to) continue;
    const auto n = static_cast<std::size_t>(to - entry->offset);
    if (!read_exactly(journal, bytes.subspan(static_cast<std::size_t>(entry->offset), n),
                      entry->at)) {
      return false;
    }
  }
  return crc_of(0, std::string_view(bytes.data(), bytes.size())) == header.head_crc;
}

// A journal that stands under the name, as far as it was read.
struct Found {
  RollbackJournal::Standing standing = RollbackJournal::Standing::kNothing;
  FileDescriptor journal;
  PathIdentity identity{};
  Header header;
  std::vector<FoundEntry> entries;
  FileDescriptor companion;  // open for writing where it may be
  std::int64_t companion_base = 0;
};

// The companion a journal names, read after its header; its descriptor when
// it is the file the journal names, else nothing.
std::optional<std::int64_t> read_companion(int journal, std::int64_t& at, FileDescriptor& file) {
  std::array<char, 36> fixed{};
  if (!read_exactly(journal, fixed, at)) return std::nullopt;
  const std::string_view fields(fixed.data(), fixed.size());
  CompanionRecord record;
  record.file = {get(fields, 0, 8), get(fields, 8, 8), get(fields, 16, 8)};
  record.base_length = static_cast<std::int64_t>(get(fields, 24, 8));
  const auto path_length = static_cast<std::size_t>(get(fields, 32, 4));
  if (path_length == 0 || path_length > 4096) return std::nullopt;
  record.path.resize(path_length);
  std::array<char, 4> crc{};
  if (!read_exactly(journal, record.path, at + 36) ||
      !read_exactly(journal, crc, at + 36 + static_cast<std::int64_t>(path_length))) {
    return std::nullopt;
  }
  const std::string bytes = encode(record);
  if (bytes.substr(bytes.size() - 4) != std::string_view(crc.data(), crc.size())) {
    return std::nullopt;
  }
  at += static_cast<std::int64_t>(bytes.size());
  file = open_retrying(record.path, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (!file) file = open_retrying(record.path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (!file) return std::nullopt;
  const std::optional<PathIdentity> kind = identity_of("", file.get());
  if (!kind || !kind->regular) return std::nullopt;
  try {
    if (!(identity_of_open_file(file.get(), record.path) == record.file)) return std::nullopt;
  } catch (...) {
    return std::nullopt;
  }
  return record.base_length;
}

Found inspect(const std::string& path, const PathIdentity& own, bool own_open, int file,
              const OpenFileIdentity& identity, std::string_view file_name) {
  using Standing = RollbackJournal::Standing;
  Found found;
  const std::optional<PathIdentity> standing = identity_of(path);
  if (!standing) return found;
  found.identity = *standing;
  found.standing = Standing::kNotOurs;
  if (!standing->regular) return found;
  found.journal = open_retrying(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (!found.journal) {
    if (errno == ENOENT) found.standing = Standing::kNothing;
    return found;
  }
  const std::optional<PathIdentity> opened = identity_of("", found.journal.get());
  if (!opened || !(*opened == *standing)) return found;  // replaced while looked at
  std::array<char, kHeaderBytes> bytes{};
  if (!read_exactly(found.journal.get(), bytes, 0)) return found;
  const std::optional<Header> header = decode(std::string_view(bytes.data(), bytes.size()));
  if (!header) return found;
  found.header = *header;
  if (header->state == kFinished) {
    found.standing = own_open && *standing == own ? Standing::kOwn : Standing::kIdle;
    return found;
  }
  std::int64_t entries_at = kHeaderBytes;
  if (header->state == kPendingWithCompanion) {
    const std::optional<std::int64_t> base =
        read_companion(found.journal.get(), entries_at, found.companion);
    // A companion that is gone or another file: the pair cannot be put back.
    if (!base) {
      found.standing = Standing::kNotMatching;
      return found;
    }
    found.companion_base = *base;
  }
  found.entries =
      entries_of(found.journal.get(), header->serial, size_of(found.journal.get()), entries_at);
  found.standing = matches(*header, found.entries, found.journal.get(), file, identity,
                           found.companion_base, file_name)
                       ? Standing::kPending
                       : Standing::kNotMatching;
  return found;
}

// Removes the journal when the name still names it.
bool unlink_if_same(const std::string& path, const PathIdentity& identity) {
  return identity_of(path) == identity && ::unlink(path.c_str()) == 0;
}

}  // namespace

RollbackJournal::RollbackJournal(std::string file_path, const OpenFileIdentity& file)
    : journal_path_(file_path.empty() ? std::string() : std::move(file_path) + "-journal"),
      file_(file) {
  journal_name_ = journal_path_.substr(journal_path_.rfind('/') + 1);
}

RollbackJournal::Standing RollbackJournal::look(int file_fd, std::string_view file_name,
                                                bool exclusive) {
  if (!kept()) return Standing::kNothing;
  // One name looked up in the folder, not the whole path; the folder is
  // opened at the first look, since most files never hold a table.
  if (!folder_) {
    folder_ =
        open_retrying(journal_path_.substr(0, journal_path_.rfind('/') + 1), O_PATH | O_DIRECTORY);
  }
  const std::optional<PathIdentity> standing =
      folder_ ? identity_of(journal_name_, folder_.get()) : identity_of(journal_path_);
  if (!standing) {
    // Removed by another handle, which found it idle.
    if (!unfinished_) drop_own();
    return Standing::kNothing;
  }
  if (journal_ && *standing == own_ && !unfinished_) {
    own_standing_ = own_standing_ || exclusive;
    return Standing::kOwn;
  }
  return inspect(journal_path_, own_, static_cast<bool>(journal_), file_fd, file_, file_name)
      .standing;
}

RollbackJournal::Standing RollbackJournal::recover(int file_fd, std::string_view file_name) {
  if (!kept()) return Standing::kNothing;
  if (journal_ && !unfinished_ && identity_of(journal_path_) == own_) {
    own_standing_ = true;
    return Standing::kOwn;
  }
  Found found = inspect(journal_path_, own_, static_cast<bool>(journal_) && !unfinished_, file_fd,
                        file_, file_name);
  switch (found.standing) {
    case Standing::kNothing:
      if (!unfinished_) drop_own();
      own_standing_ = false;
      break;
    case Standing::kOwn:
      own_standing_ = true;
      break;
    case Standing::kIdle:
      if (!unlink_if_same(journal_path_, found.identity) && errno != ENOENT) {
        fail_errno(errno, file_name);
      }
      break;
    case Standing::kPending:
      write_back(found.journal.get(), file_fd, found.companion.get(), found.entries,
                 found.header.base_length, found.companion_base, file_name);
      if (!unlink_if_same(journal_path_, found.identity) && errno != ENOENT) {
        fail_errno(errno, file_name);
      }
      if (journal_ && found.identity == own_) {
        // This handle's own change, whose rollback had failed.
        unfinished_ = false;
        drop_own();
      }
      break;
    case Standing::kNotMatching:
    case Standing::kNotOurs:
      break;
  }
  return found.standing;
}

std::string RollbackJournal::header(bool pending) const {
  Header header;
  header.state = !pending ? kFinished : has_companion_ ? kPendingWithCompanion : kPending;
  header.serial = serial_;
  header.base_length = base_length_;
  header.file = file_;
  header.head_crc = head_crc_;
  return encode(header);
}

void RollbackJournal::make_own(int file_fd, std::string_view first_bytes,
                               std::string_view file_name) {
  // Whoever may change the file must be able to roll it back, and no one else
  // read its old bytes.
  struct stat file_status {};
  if (::fstat(file_fd, &file_status) != 0) fail_errno(errno, file_name);
  const mode_t mode = file_status.st_mode & 0666;
  const std::string folder = journal_path_.substr(0, journal_path_.rfind('/') + 1);
  // Made whole without a name, then linked under it.
  FileDescriptor made = open_retrying(folder.empty() ? "." : folder, O_TMPFILE | O_RDWR, mode);
  std::string staging;
  if (!made) {
    // Where unnamed files cannot be made: a staging file held by its lock.
    std::optional<StagingFile> named =
        make_staging_file(folder.empty() ? "." : folder, kStagingPrefix, mode);
    if (!named) fail_errno(errno, file_name);
    made = std::move(named->file);
    staging = std::move(named->path);
  }
  const auto give_up = [&](int error) {
    if (!staging.empty()) ::unlink(staging.c_str());
    fail_errno(error, file_name);
  };
  if (const int error = write_all_at(made.get(), first_bytes, 0)) give_up(error);
  if (power_loss() && ::fdatasync(made.get()) != 0) give_up(errno);
  for (int attempt = 0;; ++attempt) {
    const int linked =
        staging.empty()
            ? ::linkat(AT_FDCWD, ("/proc/self/fd/" + std::to_string(made.get())).c_str(), AT_FDCWD,
                       journal_path_.c_str(), AT_SYMLINK_FOLLOW)
            : ::link(staging.c_str(), journal_path_.c_str());
    if (linked == 0) break;
    if (errno != EEXIST || attempt > 0) give_up(errno);
    // Something took the name since it was looked at: an idle journal goes,
    // anything else stops the change.
    const Standing standing = recover(file_fd, file_name);
    if (standing == Standing::kNotMatching) {
      if (!staging.empty()) ::unlink(staging.c_str());
      fail(ErrorCode::kJournalMismatch, file_name);
    }
    if (standing == Standing::kNotOurs) {
      if (!staging.empty()) ::unlink(staging.c_str());
      fail(ErrorCode::kWorkFileNameInUse, journal_path_);
    }
  }
  if (!staging.empty()) ::unlink(staging.c_str());
  const std::optional<PathIdentity> identity = identity_of("", made.get());
  if (!identity) fail_errno(errno, file_name);
  journal_ = std::move(made);
  own_ = *identity;
  own_standing_ = true;
  if (power_loss()) sync_folder(journal_path_, file_name);
}

void RollbackJournal::drop_own() noexcept {
  // Nothing was written through it since its last sync or finish.
  static_cast<void>(journal_.close());
  own_ = {};
  own_standing_ = false;
}

void RollbackJournal::write_at(std::string_view bytes, std::int64_t at,
                               std::string_view file_name) {
  if (const int error = write_all_at(journal_.get(), bytes, static_cast<off_t>(at))) {
    fail_errno(error, file_name);
  }
}

void RollbackJournal::save(int file_fd, const std::vector<Piece>& pieces, std::int64_t length,
                           std::string_view head, std::string_view file_name,
                           const Companion* companion) {
  const bool first = !unfinished_;
  if (first) {
    if (!own_standing_) {
      const Standing standing = recover(file_fd, file_name);
      if (standing == Standing::kNotMatching) fail(ErrorCode::kJournalMismatch, file_name);
      if (standing == Standing::kNotOurs) fail(ErrorCode::kWorkFileNameInUse, journal_path_);
    }
    ++serial_;
    base_length_ = length;
    head_crc_ = crc_of(0, head);
    has_companion_ = companion != nullptr;
    companion_base_ = companion != nullptr ? companion->length : 0;
    entries_.clear();
    end_ = 0;
  }
  std::string bytes;
  if (first) {
    bytes = header(true);
    if (companion != nullptr) {
      bytes += encode(CompanionRecord{companion->file, companion->length, companion->path});
    }
  }
  const std::int64_t start = end_;
  std::vector<Entry> added;
  const auto add = [&](const std::vector<Piece>& saved, bool of_companion) {
    for (const Piece& piece : saved) {
      const auto count = static_cast<std::uint32_t>(piece.bytes.size());
      const std::int64_t stored = static_cast<std::int64_t>(
          static_cast<std::uint64_t>(piece.offset) | (of_companion ? kCompanionBit : 0));
      const std::string head_fields = entry_head(serial_, stored, count);
      bytes.append(head_fields, 8, 12);
      put(bytes, crc_of(crc_of(0, head_fields), piece.bytes), 4);
      added.push_back(
          {start + static_cast<std::int64_t>(bytes.size()), piece.offset, count, of_companion});
      bytes += piece.bytes;
    }
  };
  // The companion's saved bytes first: it is written first and put back last.
  if (companion != nullptr && has_companion_) add(companion->pieces, true);
  add(pieces, false);
  if (first && !(journal_ && own_standing_)) {
    make_own(file_fd, bytes, file_name);
  } else {
    // Pending from here: a header that reached the journal makes a roll
    // back cut the file to its old length, with whatever entries check.
    unfinished_ = true;
    write_at(bytes, start, file_name);
    if (power_loss()) sync_data(journal_.get(), file_name);
  }
  unfinished_ = true;
  entries_.insert(entries_.end(), added.begin(), added.end());
  end_ = start + static_cast<std::int64_t>(bytes.size());
}

void RollbackJournal::mark_finished(std::string_view file_name) {
  // Unlinked instead when even the header finds no room.
  if (write_all_at(journal_.get(), header(false), 0) != 0) {
    if (!unlink_if_same(journal_path_, own_) && errno != ENOENT) fail_errno(errno, file_name);
    drop_own();
  }
  unfinished_ = false;
  entries_.clear();
}

void RollbackJournal::finish(int file_fd, std::string_view file_name, int companion_fd) {
  if (!unfinished_) return;
  if (power_loss()) {
    if (has_companion_ && companion_fd >= 0) sync_data(companion_fd, file_name);
    sync_data(file_fd, file_name);
  }
  mark_finished(file_name);
}

void RollbackJournal::roll_back(int file_fd, std::string_view file_name, int companion_fd) {
  if (!unfinished_) return;
  std::vector<FoundEntry> entries;
  for (const Entry& entry : entries_) {
    entries.push_back({entry.at, entry.offset, entry.count, entry.companion});
  }
  // Left pending when it fails, for the next open to roll back.
  write_back(journal_.get(), file_fd, has_companion_ ? companion_fd : -1, entries, base_length_,
             companion_base_, file_name);
  mark_finished(file_name);
}

void RollbackJournal::remove() noexcept {
  if (!journal_ || unfinished_) return;
  unlink_if_same(journal_path_, own_);
  drop_own();
}

}  // namespace kalvent::platform
