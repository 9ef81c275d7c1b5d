/*
 * Reads and writes bytes of a regular file at positions counted from 1, and answers for or deletes
 * files by DOS name. A read takes bytes from held writes where it can, else from a small block
 * cache or straight from the descriptor, with held bytes laid over the result. A write is either
 * held or goes to the file and then into the cached blocks, so that later cached reads agree with
 * the disk. Both leave the position just after the bytes handled, where the overloads without a
 * position go on.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>

#include "platform/dos/name_lookup.h"
#include "platform/file_size_signal.h"
#include <kalvent/platform/dos/files.h>
#include <kalvent/platform/dos/names.h>
#include <kalvent/platform/dos/work_file.h>
#include <kalvent/platform/fatal_error.h>
#include <kalvent/platform/file_descriptor.h>

namespace kalvent::platform {

namespace {

// Subtracting the count from the limit keeps the test itself from overflowing at large positions:
// for 10 bytes the last position accepted is the 64-bit maximum less 9. A count of 0, as seek()
// passes, allows any position from 1 up.
void check_position(std::int64_t position, std::size_t count, std::string_view name) {
  if (position < 1 ||
      static_cast<std::uint64_t>(position - 1) >
          static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) - count) {
    fail(ErrorCode::kBadRecordNumber, name);
  }
}

// Byte access needs a file: a directory is refused as DOS refused it, and a
// FIFO or a device at once. They are opened with O_NONBLOCK, so that the
// open itself never waits for a writer; a file does not need it.
void require_regular_file(const FileDescriptor& file, std::string_view name) {
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) fail_errno(errno, name);
  if (S_ISDIR(status.st_mode)) fail(ErrorCode::kPermissionDenied, name);
  if (!S_ISREG(status.st_mode)) fail(ErrorCode::kNotAFile, name);
  // F_SETFL replaces the whole set of status flags, so the present ones are read first and only
  // O_NONBLOCK is taken out.
  const int flags = ::fcntl(file.get(), F_GETFL);
  if (flags < 0 || ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) fail_errno(errno, name);
}

// O_NOCTTY keeps a terminal opened by name from becoming the controlling terminal of the process.
constexpr int kNeverWaiting = O_NONBLOCK | O_NOCTTY;

// Errors after which the file may still be readable; open_byte_file() tries again for reading on
// these alone.
bool writing_refused(int error) { return error == EACCES || error == EROFS || error == EPERM; }

// Read-write access creates a missing file and falls back to reading when writing is refused. The
// caller learns of the fallback only through `read_only`, which write() checks later.
FileDescriptor open_byte_file(std::string_view dos_name, ByteFile::Access access, bool& read_only,
                              std::string& host_path) {
  if (dos_name.empty()) fail(ErrorCode::kBadFileName, dos_name);
  host_path = resolve_dos_name(dos_name).string();
  read_only = access == ByteFile::Access::kReadOnly;
  if (read_only) {
    FileDescriptor file = open_retrying(host_path, kNeverWaiting | O_RDONLY);
    if (!file) fail_errno(errno, dos_name);
    require_regular_file(file, dos_name);
    return file;
  }
  FileDescriptor file = open_retrying(host_path, kNeverWaiting | O_RDWR | O_CREAT, 0666);
  if (!file && writing_refused(errno)) {
    // The second open overwrites errno. For a new name in a directory without write permission the
    // first open gives EACCES and the second ENOENT; EACCES is the one reported.
    const int refusal = errno;
    file = open_retrying(host_path, kNeverWaiting | O_RDONLY);
    // A missing file that may not be created reports why it may not.
    if (!file) fail_errno(errno == ENOENT ? refusal : errno, dos_name);
    read_only = true;
  }
  if (!file) {
    // O_CREAT would have made a missing last part, so ENOENT here speaks of a directory on the
    // way.
    if (errno == ENOENT) fail(ErrorCode::kPathNotFound, dos_name);
    // Opening a directory for writing fails before require_regular_file() can see it, so the same
    // error is given here.
    if (errno == EISDIR) fail(ErrorCode::kPermissionDenied, dos_name);
    fail_errno(errno, dos_name);
  }
  require_regular_file(file, dos_name);
  return file;
}

}  // namespace

// --- ByteFile ---

ByteFile::ByteFile(std::string_view dos_name) : ByteFile(dos_name, Access::kReadWrite) {}

ByteFile::ByteFile(std::string_view dos_name, Access access) : name_(dos_name) {
  // Also fills read_only_ and host_path_; the journal's path below is derived from the latter, so
  // the open must come first.
  file_ = open_byte_file(dos_name, access, read_only_, host_path_);
  // The journal file is made only once this handle changes the file.
  journal_ = RollbackJournal(std::filesystem::absolute(host_path_).string());
  // Asked once here and reused by every write that goes straight to the file.
  size_limited_ = file_size_limited();
}

// Opens nothing by name and sets up no journal; the bytes go through the descriptor that
// duplicate() returns.
ByteFile::ByteFile(const WorkFile& file) : name_(file.name()), file_(file.duplicate()) {}

std::string ByteFile::read(std::int64_t position, std::size_t count) {
  check_position(position, count, name_);
  std::size_t size = count;
  // Only the bytes that exist are read, so a large count past the end costs nothing.
  if (count > kBlockSize) {
    // With 100,000 bytes in the file, a larger read from position 99,001 has 1,000 available; a
    // start past the end would give a negative number and is raised to 0.
    const std::int64_t available = std::max<std::int64_t>(0, length() - (position - 1));
    size = std::min<std::uint64_t>(count, static_cast<std::uint64_t>(available));
  }
  std::string bytes(size, '\0');
  // The string is cut to the bytes actually read, so a short result means the file ended.
  bytes.resize(read_into(position, bytes));
  return bytes;
}

std::string ByteFile::read(std::size_t count) { return read(position_, count); }

std::size_t ByteFile::read_into(std::int64_t position, std::span<char> buffer) {
  check_position(position, buffer.size(), name_);
  if (!file_) fail(ErrorCode::kBadFileName, name_);
  // Bytes that one held run holds whole (a table's header under the
  // caller's lock, read at every append) need nothing stored.
  std::size_t done = buffer.size();
  if (!read_held(position - 1, buffer)) {
    // Held bytes are newer than stored ones and so are laid over them last. They may also lie past
    // the stored end, which is why the count is taken anew from overlay_held().
    done = read_stored(position, buffer);
    done = overlay_held(position - 1, buffer, done);
  }
  position_ = position + static_cast<std::int64_t>(done);
  return done;
}

// Goes to the file even when a cached block has the bytes, and leaves the blocks as they are; held
// writes still show in the result.
std::size_t ByteFile::read_past_cache(std::int64_t position, std::span<char> buffer) {
  check_position(position, buffer.size(), name_);
  if (!file_) fail(ErrorCode::kBadFileName, name_);
  std::size_t done = read_direct(position - 1, buffer);
  // A short read shows where the file ends, unless it began past the end.
  const bool shows_end = done < buffer.size() && (done > 0 || position == 1);
  // Must come before the overlay, so that what is remembered is the file's own content and not
  // bytes still held.
  if (holding_) remember_read(position - 1, std::span(buffer.data(), done), shows_end);
  if (!held_.empty()) done = overlay_held(position - 1, buffer, done);
  position_ = position + static_cast<std::int64_t>(done);
  return done;
}

// Reads of a block or more bypass the cache; smaller ones copy from the last used block when it
// has all the bytes, or else gather them block by block. last_block_ may outlive a cleared cache,
// hence the test against the size.
std::size_t ByteFile::read_stored(std::int64_t position, std::span<char> buffer) {
  std::size_t done = 0;
  if (buffer.size() >= kBlockSize) {
    done = read_direct(position - 1, buffer);
  } else if (const Block* block = last_block_ < blocks_.size() ? &blocks_[last_block_] : nullptr;
             block != nullptr && block->index >= 0 &&
             position - 1 >= block->index * std::int64_t{kBlockSize} &&
             position - 1 + static_cast<std::int64_t>(buffer.size()) <=
                 block->index * std::int64_t{kBlockSize} +
                     static_cast<std::int64_t>(block->valid)) {
    // Most reads of a table come from the block the last one used.
    std::memcpy(buffer.data(),
                block->bytes.data() + (position - 1 - block->index * std::int64_t{kBlockSize}),
                buffer.size());
    done = buffer.size();
  } else {
    // A read shorter than a block can still cross a boundary: 100 bytes starting 40 before a
    // block's end take 40 from it and 60 from the next.
    while (done < buffer.size()) {
      const std::int64_t offset = position - 1 + static_cast<std::int64_t>(done);
      const std::size_t want = buffer.size() - done;
      const Block& block = block_at(offset, want);
      const auto from = static_cast<std::size_t>(offset - block.index * std::int64_t{kBlockSize});
      if (from >= block.valid) break;
      const std::size_t n = std::min(want, block.valid - from);
      std::copy_n(block.bytes.data() + from, n, buffer.data() + done);
      done += n;
      if (block.valid < kBlockSize) break;  // the end of the file
    }
  }
  return done;
}

// pread() may return fewer bytes than asked before the end, so it is repeated until the buffer is
// full or it returns 0.
std::size_t ByteFile::read_direct(std::int64_t offset, std::span<char> buffer) {
  std::size_t done = 0;
  while (done < buffer.size()) {
    const ssize_t n = ::pread(file_.get(), buffer.data() + done, buffer.size() - done,
                              static_cast<off_t>(offset) + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail_errno(errno, name_);
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

// The reference holds only until the next call, which may refill the same block for another part
// of the file.
const ByteFile::Block& ByteFile::block_at(std::int64_t offset, std::size_t need) {
  // Made at first use, and again after a failed write or close() has cleared them.
  if (blocks_.empty()) blocks_.resize(kBlocks);
  const std::int64_t index = offset / std::int64_t{kBlockSize};
  const auto from = static_cast<std::size_t>(offset % std::int64_t{kBlockSize});
  // Bytes wanted beyond this block belong to the next one, which read_stored() asks for in its
  // next round.
  const std::size_t wanted_end = std::min(kBlockSize, from + need);
  Block* chosen = nullptr;
  for (Block& block : blocks_) {
    if (block.index == index) {
      chosen = &block;
      break;
    }
    // Remembers the least recently used block as the one to replace, unless a later one proves to
    // be the match.
    if (chosen == nullptr || block.last_use < chosen->last_use) chosen = &block;
  }
  chosen->last_use = ++uses_;
  last_block_ = static_cast<std::size_t>(chosen - blocks_.data());
  // A block that ended short of the wanted bytes is read again, since the file may have grown
  // meanwhile.
  if (chosen->index == index && chosen->valid >= wanted_end) return *chosen;
  // Unused until the read has succeeded.
  chosen->index = -1;
  chosen->bytes.resize(kBlockSize);
  chosen->valid = read_direct(index * std::int64_t{kBlockSize}, chosen->bytes);
  chosen->index = index;
  return *chosen;
}

// Copies into each cached block the part of a finished write that overlaps it. With 10 valid bytes
// in a block at offset 0, 5 bytes written at 10 make 15 valid; written at 12 they would leave
// bytes 10 and 11 unknown, so the block is dropped.
void ByteFile::update_blocks(std::int64_t offset, std::string_view bytes) {
  const std::int64_t end = offset + static_cast<std::int64_t>(bytes.size());
  for (Block& block : blocks_) {
    if (block.index < 0) continue;
    const std::int64_t start = block.index * std::int64_t{kBlockSize};
    const std::int64_t from = std::max(offset, start);
    const std::int64_t to = std::min(end, start + std::int64_t{kBlockSize});
    if (from >= to) continue;
    // Past the bytes the block holds lies a gap it cannot fill.
    if (static_cast<std::size_t>(from - start) > block.valid) {
      block.index = -1;
      continue;
    }
    std::copy_n(bytes.data() + (from - offset), to - from, block.bytes.data() + (from - start));
    // A write inside the valid bytes must not shorten them.
    block.valid = std::max(block.valid, static_cast<std::size_t>(to - start));
  }
}

void ByteFile::write(std::int64_t position, std::string_view bytes) {
  check_position(position, bytes.size(), name_);
  if (!file_) fail(ErrorCode::kBadFileName, name_);
  if (read_only_) fail(ErrorCode::kPermissionDenied, name_);
  // Set before the bytes go anywhere, so a write that then fails counts as well.
  if (changing_) change_wrote_ = true;
  if (holding_) {
    hold(position - 1, bytes);
  } else {
    const FileSizeSignalIgnored signal_ignored(size_limited_);
    write_stored(position - 1, bytes);
  }
  // Not reached when the write fails, so the position then stays where it was.
  position_ = position + static_cast<std::int64_t>(bytes.size());
}

// The file comes first and the blocks only after success, so the cache never shows bytes the disk
// refused.
void ByteFile::write_stored(std::int64_t offset, std::string_view bytes) {
  if (const int error = write_all_at(file_.get(), bytes, static_cast<off_t>(offset))) {
    // Part of the bytes may have gone to the file.
    blocks_.clear();
    fail_errno(error, name_);
  }
  update_blocks(offset, bytes);
}

void ByteFile::write(std::string_view bytes) { write(position_, bytes); }

void ByteFile::seek(std::int64_t position) {
  check_position(position, 0, name_);
  position_ = position;
}

std::int64_t ByteFile::length() const {
  if (!file_) fail(ErrorCode::kBadFileName, name_);
  if (holding_) {
    // Asked once while the writes are held, and known from then on.
    const std::int64_t stored = held_stored_length();
    // Held writes may reach past the stored end: 100 bytes stored and a last run ending at 130
    // give 130. Taking the last run relies on held_ being in offset order.
    return held_.empty() ? stored : std::max(stored, held_.back().end());
  }
  return stored_length();
}

std::int64_t ByteFile::stored_length() const {
  const std::int64_t length = size_of(file_.get());
  if (length < 0) fail_errno(errno, name_);
  return length;
}

void ByteFile::close() {
  // flush() needs the open descriptor and comes before the journal is removed; if it fails, the
  // journal is still there.
  if (file_) flush();
  remove_journal();
  blocks_.clear();
  lock_ = Lock::kNone;  // closing the file releases its lock
  if (!file_.close()) fail_errno(errno, name_);
}

// --- files by name ---

bool file_exists(std::string_view dos_name) {
  if (dos_name.empty()) return false;
  const DosNameLookup lookup = look_up_dos_name(dos_name);
  // Several host names match, so something is there though none can be chosen;
  // regular_file_status() answers nothing in this case.
  if (lookup.outcome == DosNameLookup::Outcome::kAmbiguous) return true;
  if (lookup.outcome != DosNameLookup::Outcome::kFound) return false;
  struct stat status {};
  // A device or FIFO counts as existing here, unlike in names_regular_file().
  return ::stat(lookup.host_path.c_str(), &status) == 0 && !S_ISDIR(status.st_mode);
}

namespace {

// The regular file under the name, through links; nothing for anything else.
std::optional<struct stat> regular_file_status(std::string_view dos_name) {
  if (dos_name.empty()) return std::nullopt;
  const DosNameLookup lookup = look_up_dos_name(dos_name);
  if (lookup.outcome != DosNameLookup::Outcome::kFound) return std::nullopt;
  struct stat status {};
  if (::stat(lookup.host_path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
    return std::nullopt;
  }
  return status;
}

}  // namespace

bool names_regular_file(std::string_view dos_name) {
  return regular_file_status(dos_name).has_value();
}

// 0 stands for an empty file as well as for no regular file; names_regular_file() tells them
// apart.
std::int64_t content_length(std::string_view dos_name) {
  const std::optional<struct stat> status = regular_file_status(dos_name);
  return status ? static_cast<std::int64_t>(status->st_size) : 0;
}

void delete_file(std::string_view dos_name) {
  if (dos_name.empty()) fail(ErrorCode::kBadFileName, dos_name);
  const DosNameLookup lookup = look_up_dos_name(dos_name);
  // fail() does not return, so the cases do not run into each other and only kFound gets past the
  // switch.
  switch (lookup.outcome) {
    case DosNameLookup::Outcome::kMissingDirectory:
      fail(ErrorCode::kPathNotFound, dos_name);
    case DosNameLookup::Outcome::kAmbiguous:
      fail(ErrorCode::kBadFileName, dos_name);
    case DosNameLookup::Outcome::kNew:
      fail(ErrorCode::kFileNotFound, dos_name);
    case DosNameLookup::Outcome::kFound:
      break;
  }
  // unlink() does not follow a link in the last part: the link goes and the file it names stays.
  if (::unlink(lookup.host_path.c_str()) != 0) {
    // unlink() of a directory reports EISDIR; DOS refused access.
    if (errno == EISDIR) fail(ErrorCode::kPermissionDenied, dos_name);
    fail_errno(errno, dos_name);
  }
}

}  // namespace kalvent::platform
