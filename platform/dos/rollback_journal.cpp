/*
 * Keeps the old bytes of a file in a journal beside it, so that a half-made change can be undone
 * by the same handle or by a later open. save() must be called before the file's bytes are
 * overwritten; it starts a change on its first call and adds entries on later ones. finish() ends
 * the change by voiding the header, and roll_back() undoes it from the entries held in memory.
 * recover() does the same undoing from disk alone, trusting only what its CRCs confirm. Both go
 * through write_back(), and unfinished_ tells which state the handle is in.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <span>

#include <kalvent/platform/dos/rollback_journal.h>
#include <kalvent/platform/fatal_error.h>

namespace kalvent::platform {

namespace {

constexpr std::string_view kMagic = "KVJOURN1";
// Magic (8), base length (8), serial (8), CRC of those last two fields (4) and four zero bytes.
constexpr std::size_t kHeaderBytes = 32;
// Offset (8), count (4) and CRC (4); the saved bytes follow directly.
constexpr std::size_t kEntryHeadBytes = 16;
constexpr std::size_t kChunk = 1 << 20;

// Lowest byte first, whatever the host's byte order: 0x0102 with width 4 becomes 02 01 00 00.
void put(std::string& bytes, std::uint64_t value, int width) {
  for (int i = 0; i < width; ++i) bytes.push_back(static_cast<char>(value >> (8 * i)));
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

std::string header_of(std::int64_t base_length, std::uint64_t serial) {
  std::string bytes(kMagic);
  put(bytes, static_cast<std::uint64_t>(base_length), 8);
  put(bytes, serial, 8);
  put(bytes, crc_of(0, std::string_view(bytes).substr(8, 16)), 4);
  put(bytes, 0, 4);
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

// Here at is where the saved bytes lie in the journal, past the entry's head, and offset is where
// they belong in the file.
struct FoundEntry {
  std::int64_t at;
  std::int64_t offset;
  std::uint32_t count;
};

// The entries that check, in the order they were saved.
std::vector<FoundEntry> entries_of(int journal, std::uint64_t serial, std::int64_t size) {
  std::vector<FoundEntry> found;
  std::vector<char> chunk(kChunk);
  std::array<char, kEntryHeadBytes> head{};
  for (std::int64_t at = kHeaderBytes; at + static_cast<std::int64_t>(kEntryHeadBytes) <= size;) {
    if (!read_exactly(journal, head, at)) break;
    const std::string_view fields(head.data(), head.size());
    const auto offset = static_cast<std::int64_t>(get(fields, 0, 8));
    const auto count = static_cast<std::uint32_t>(get(fields, 8, 4));
    const auto stored_crc = static_cast<std::uint32_t>(get(fields, 12, 4));
    const std::int64_t bytes_at = at + static_cast<std::int64_t>(kEntryHeadBytes);
    // Checked before the bytes are read, so a count running past the journal's end stops the scan.
    // The sum is made in 64 bits and a 32-bit count cannot overflow it.
    if (offset < 0 || bytes_at + count > size) break;
    // The serial is not stored in the entry, only mixed into its CRC. The journal is reused from
    // its start, so after a short change 6 an intact entry of a longer change 5 may still follow;
    // checked with serial 6 it fails, and old bytes of a finished change stay out.
    std::uint32_t crc = crc_of(0, entry_head(serial, offset, count));
    bool whole = true;
    for (std::uint32_t done = 0; done < count && whole;) {
      const std::size_t n = std::min<std::size_t>(kChunk, count - done);
      whole = read_exactly(journal, std::span<char>(chunk.data(), n), bytes_at + done);
      crc = crc_of(crc, std::string_view(chunk.data(), n));
      done += static_cast<std::uint32_t>(n);
    }
    // The next entry's place depends on this one's count, so nothing after a bad entry can be
    // found reliably.
    if (!whole || crc != stored_crc) break;
    found.push_back({bytes_at, offset, count});
    at = bytes_at + count;
  }
  return found;
}

// Writes the saved bytes back, last first, and cuts the file to its length
// before the change.
void write_back(int journal, int file, const std::vector<FoundEntry>& entries,
                std::int64_t base_length, std::string_view file_name) {
  std::vector<char> chunk(kChunk);
  // When two entries overlap, the earlier one holds the older bytes, so it must be written last to
  // win.
  for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
    for (std::uint32_t done = 0; done < entry->count;) {
      const std::size_t n = std::min<std::size_t>(kChunk, entry->count - done);
      if (!read_exactly(journal, std::span<char>(chunk.data(), n), entry->at + done)) {
        fail(ErrorCode::kDeviceError, file_name);
      }
      if (const int error = write_all_at(file, std::string_view(chunk.data(), n),
                                         static_cast<off_t>(entry->offset + done))) {
        fail_errno(error, file_name);
      }
      done += static_cast<std::uint32_t>(n);
    }
  }
  // Only ever shortens: bytes the change had cut off come back through the entries, not through
  // this call.
  if (size_of(file) > base_length && ::ftruncate(file, static_cast<off_t>(base_length)) != 0) {
    fail_errno(errno, file_name);
  }
}

}  // namespace

RollbackJournal::RollbackJournal(std::string file_path)
    : journal_path_(file_path.empty() ? std::string() : std::move(file_path) + "-journal") {}

// True when a journal stands at the path that is not the one this handle holds open, judged by
// file identity and not by name.
bool RollbackJournal::needs_recovery() {
  const std::optional<PathIdentity> standing = identity_of(journal_path_);
  if (!standing) {
    // Removed by another handle, which found it idle.
    drop_own();
    return false;
  }
  return !(journal_ && *standing == own_);
}

void RollbackJournal::recover(int file_fd, std::string_view file_name) {
  // O_NOFOLLOW refuses a link, and O_NONBLOCK keeps the open from waiting on a FIFO that has the
  // journal's name.
  const FileDescriptor journal =
      open_retrying(journal_path_, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (!journal) return;  // gone, or a link: not a journal of ours
  const std::optional<PathIdentity> found = identity_of("", journal.get());
  if (!found || !found->regular) return;
  const std::int64_t size = size_of(journal.get());
  std::array<char, kHeaderBytes> header{};
  const bool has_header = read_exactly(journal.get(), header, 0);
  const std::string_view head(header.data(), has_header ? header.size() : 0);
  // Eight zero bytes over the magic are the mark finish() leaves; such a journal, like an empty
  // one, is removed without touching the file.
  const bool finished =
      size == 0 || (has_header && std::all_of(header.begin(), header.begin() + 8,
                                              [](char byte) { return byte == 0; }));
  if (!finished) {
    // Anything but a whole header of ours is another program's file.
    if (!has_header || head.substr(0, 8) != kMagic ||
        get(head, 24, 4) != crc_of(0, head.substr(8, 16))) {
      return;
    }
    const auto base_length = static_cast<std::int64_t>(get(head, 8, 8));
    const std::uint64_t serial = get(head, 16, 8);
    // A failure throws here, before the unlink, so the journal remains for another attempt.
    write_back(journal.get(), file_fd, entries_of(journal.get(), serial, size), base_length,
               file_name);
  }
  ::unlink(journal_path_.c_str());
  // The file just unlinked may be the one held open; kept, it would take later saves under no
  // name.
  if (journal_ && *found == own_) drop_own();
}

void RollbackJournal::open_own(int file_fd, std::string_view file_name) {
  // Whoever may change the file must be able to roll it back, and no one else
  // read its old bytes.
  struct stat file_status {};
  if (::fstat(file_fd, &file_status) != 0) fail_errno(errno, file_name);
  // O_EXCL makes this fail if the name exists, so a file already there is not overwritten.
  journal_ =
      open_retrying(journal_path_, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                    file_status.st_mode & 0666);
  if (!journal_) {
    if (errno == EEXIST || errno == ELOOP) fail(ErrorCode::kWorkFileNameInUse, journal_path_);
    fail_errno(errno, file_name);
  }
  const std::optional<PathIdentity> made = identity_of("", journal_.get());
  if (!made) fail_errno(errno, file_name);
  own_ = *made;
}

void RollbackJournal::drop_own() noexcept {
  journal_.close();
  own_ = {};
}

void RollbackJournal::write_at(std::string_view bytes, std::int64_t at,
                               std::string_view file_name) {
  if (const int error = write_all_at(journal_.get(), bytes, static_cast<off_t>(at))) {
    fail_errno(error, file_name);
  }
}

void RollbackJournal::save(int file_fd, const std::vector<Piece>& pieces, std::int64_t length,
                           std::string_view file_name) {
  std::string bytes;
  if (!unfinished_) {
    if (!journal_) open_own(file_fd, file_name);
    ++serial_;
    base_length_ = length;
    entries_.clear();
    // Starts over at the journal's first byte, reusing the file left by the last finished change.
    end_ = 0;
    bytes = header_of(base_length_, serial_);
  }
  const std::int64_t start = end_;
  std::vector<Entry> added;
  for (const Piece& piece : pieces) {
    const auto count = static_cast<std::uint32_t>(piece.bytes.size());
    const std::string head = entry_head(serial_, piece.offset, count);
    // Skips the eight serial bytes, which count for the CRC but are not stored.
    bytes.append(head, 8, 12);
    put(bytes, crc_of(crc_of(0, head), piece.bytes), 4);
    // In a new change the first piece's bytes land at 32 + 16 = 48.
    added.push_back({start + static_cast<std::int64_t>(bytes.size()), piece.offset, count});
    bytes += piece.bytes;
  }
  // Unfinished from here: a header that reached the journal makes a roll
  // back cut the file to its old length, with whatever entries check.
  unfinished_ = true;
  write_at(bytes, start, file_name);
  // Recorded only after the write succeeded, so roll_back() does not read back entries that may be
  // incomplete.
  entries_.insert(entries_.end(), added.begin(), added.end());
  end_ = start + static_cast<std::int64_t>(bytes.size());
}

// Overwriting the magic is what commits the change: from then on recover() has nothing to undo.
// The journal stays open for the next save().
void RollbackJournal::finish(std::string_view file_name) {
  if (!unfinished_) return;
  // Emptied instead when even eight bytes find no room.
  if (write_all_at(journal_.get(), std::string_view("\0\0\0\0\0\0\0\0", 8), 0) != 0 &&
      ::ftruncate(journal_.get(), 0) != 0) {
    fail_errno(errno, file_name);
  }
  unfinished_ = false;
  entries_.clear();
}

void RollbackJournal::roll_back(int file_fd, std::string_view file_name) {
  if (!unfinished_) return;
  std::vector<FoundEntry> entries;
  for (const Entry& entry : entries_) entries.push_back({entry.at, entry.offset, entry.count});
  // Left unfinished when it fails, for the next open to roll back.
  write_back(journal_.get(), file_fd, entries, base_length_, file_name);
  finish(file_name);
}

// An unfinished journal is left in place, since recover() needs it. The path is unlinked only
// while it still names this handle's own file, not one that has taken its place.
void RollbackJournal::remove() noexcept {
  if (!journal_ || unfinished_) return;
  if (identity_of(journal_path_) == own_) ::unlink(journal_path_.c_str());
  drop_own();
}

}  // namespace kalvent::platform
