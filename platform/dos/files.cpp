/*
 * Passes ByteFile calls to the core that each handle owns, and answers questions about files given
 * by DOS name. Positions count from 1 and are checked here before the core sees them. The current
 * position lives in the core: reads and writes leave it just past the bytes moved, and the
 * overloads without a position go on from there. The functions by name first resolve it with
 * look_up_dos_name(), then act on the host path.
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

#include "platform/dos/byte_file_core.h"
#include "platform/dos/name_lookup.h"
#include "platform/file_size_signal.h"
#include <kalvent/platform/dos/files.h>
#include <kalvent/platform/dos/names.h>
#include <kalvent/platform/dos/work_file.h>
#include <kalvent/platform/fatal_error.h>
#include <kalvent/platform/file_descriptor.h>

namespace kalvent::platform {

namespace {

// Subtracts count from the maximum instead of adding it to the position, as the sum could
// overflow. With count 10, the zero-based offset may be at most the 64-bit maximum less 10;
// position 0 is refused.
void check_position(std::int64_t position, std::size_t count, std::string_view name) {
  if (position < 1 ||
      static_cast<std::uint64_t>(position - 1) >
          static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) - count) {
    fail(ErrorCode::kBadRecordNumber, name);
  }
}

}  // namespace

// --- ByteFile ---

ByteFile::ByteFile(std::string_view dos_name) : ByteFile(dos_name, Access::kReadWrite) {}

ByteFile::ByteFile(std::string_view dos_name, Access access)
    : core_(std::make_unique<ByteFileCore>(dos_name, access)) {}

ByteFile::ByteFile(const WorkFile& file)
    : core_(std::make_unique<ByteFileCore>(file.name(), file.duplicate())) {}

ByteFile::ByteFile(ByteFile&& other) noexcept = default;
// The old core, destroyed here, settles its own change and journal.
ByteFile& ByteFile::operator=(ByteFile&& other) noexcept = default;
// Defaulted here, where the core's type is complete, because destroying the owned core needs its
// definition.
ByteFile::~ByteFile() = default;

ByteFileCore& ByteFile::core() const {
  // A handle moved from is closed.
  if (!core_) fail(ErrorCode::kBadFileName);
  return *core_;
}

void ByteFile::lock(Lock kind) { core().lock(kind); }
ByteFile::Lock ByteFile::held_lock() const { return core_ ? core_->held_lock() : Lock::kNone; }
void ByteFile::forget_cached_bytes() { core().forget_cached_bytes(); }
void ByteFile::hold_writes() { core().hold_writes(); }
void ByteFile::flush() { core().flush(); }
void ByteFile::recover_journal() { core().recover_journal(); }
void ByteFile::begin_change() { core().begin_change(); }
// Both cores are fetched before the call, so a companion that was moved from fails before either
// change begins.
void ByteFile::begin_change(ByteFile& companion) { core().begin_change(companion.core()); }
void ByteFile::end_change() { core().end_change(); }
// Tests the pointer itself: core() would throw on a handle moved from, and an exception leaving a
// noexcept function ends the process.
void ByteFile::abandon_change() noexcept {
  if (core_) core_->abandon_change();
}

std::string ByteFile::read(std::int64_t position, std::size_t count) {
  ByteFileCore& file = core();
  check_position(position, count, file.name());
  std::size_t size = count;
  // Only the bytes that exist are read, so a large count past the end costs nothing.
  if (count > BlockCache::kBlockSize) {
    // At position 91 of a 100-byte file this is 100 - 90 = 10 bytes; past the end the difference
    // is negative and becomes 0.
    const std::int64_t available = std::max<std::int64_t>(0, file.length() - (position - 1));
    size = std::min<std::uint64_t>(count, static_cast<std::uint64_t>(available));
  }
  std::string bytes(size, '\0');
  // Trims the string to what was really read. Small counts skip the length check above, so at the
  // end of the file they are cut short only here.
  bytes.resize(read_into(position, bytes));
  return bytes;
}

std::string ByteFile::read(std::size_t count) { return read(position(), count); }

std::size_t ByteFile::read_into(std::int64_t position, std::span<char> buffer) {
  ByteFileCore& file = core();
  check_position(position, buffer.size(), file.name());
  const std::size_t done = file.read_into(position, buffer);
  // Advances by the bytes read, not the bytes asked for: 4 bytes read at position 10 leave it at
  // 14, even with a larger buffer.
  file.position = position + static_cast<std::int64_t>(done);
  return done;
}

std::size_t ByteFile::read_past_cache(std::int64_t position, std::span<char> buffer) {
  ByteFileCore& file = core();
  check_position(position, buffer.size(), file.name());
  const std::size_t done = file.read_past_cache(position, buffer);
  file.position = position + static_cast<std::int64_t>(done);
  return done;
}

void ByteFile::write(std::int64_t position, std::string_view bytes) {
  ByteFileCore& file = core();
  check_position(position, bytes.size(), file.name());
  file.write(position, bytes);
  // Reached only when the core's write returned normally, so a write that throws does not advance
  // the position here.
  file.position = position + static_cast<std::int64_t>(bytes.size());
}

void ByteFile::write(std::string_view bytes) { write(position(), bytes); }

void ByteFile::cut(std::int64_t length) { core().cut(length); }

std::int64_t ByteFile::position() const { return core().position; }

void ByteFile::seek(std::int64_t position) {
  // With count 0 every position from 1 up passes; the file's length is not consulted, so seeking
  // past the end is allowed.
  check_position(position, 0, core().name());
  core().position = position;
}

std::int64_t ByteFile::length() const { return core().length(); }
bool ByteFile::read_only() const { return core_ && core_->read_only(); }

const std::string& ByteFile::name() const {
  // Returned by reference, so the empty name must outlive the call.
  static const std::string closed;
  return core_ ? core_->name() : closed;
}

void ByteFile::close() {
  if (core_) core_->close();
}

// --- files by name ---

bool file_exists(std::string_view dos_name) {
  if (dos_name.empty()) return false;
  const DosNameLookup lookup = look_up_dos_name(dos_name);
  // An ambiguous name counts as existing here, though delete_file() refuses it and
  // regular_file_status() reports nothing for it.
  if (lookup.outcome == DosNameLookup::Outcome::kAmbiguous) return true;
  if (lookup.outcome != DosNameLookup::Outcome::kFound) return false;
  struct stat status {};
  // stat() follows links, so a dangling link does not exist. Anything but a directory counts,
  // devices included, unlike in names_regular_file().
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

std::int64_t content_length(std::string_view dos_name) {
  const std::optional<struct stat> status = regular_file_status(dos_name);
  // An empty file also gives 0, so a caller that must tell it from a missing or non-regular one
  // needs names_regular_file().
  return status ? static_cast<std::int64_t>(status->st_size) : 0;
}

void delete_file(std::string_view dos_name) {
  if (dos_name.empty()) fail(ErrorCode::kBadFileName, dos_name);
  const DosNameLookup lookup = look_up_dos_name(dos_name);
  // The failing cases have no break and rely on fail() not returning; only kFound goes on to the
  // unlink.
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
  // unlink() removes a symbolic link itself, not its target, whereas the stat() calls above look
  // through it.
  if (::unlink(lookup.host_path.c_str()) != 0) {
    // unlink() of a directory reports EISDIR; DOS refused access.
    if (errno == EISDIR) fail(ErrorCode::kPermissionDenied, dos_name);
    fail_errno(errno, dos_name);
  }
}

}  // namespace kalvent::platform
