#include "platform/dos/byte_file_core.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <vector>

#include "platform/dos/name_lookup.h"
#include "platform/file_size_signal.h"
#include <kalvent/platform/dos/names.h>
#include <kalvent/platform/fatal_error.h>

namespace kalvent::platform {

namespace {

using Lock = ByteFile::Lock;
using Standing = RollbackJournal::Standing;

// Byte access needs a file: a directory is refused as DOS refused it, and a
// FIFO or a device at once. They are opened with O_NONBLOCK, so that the
// open itself never waits for a writer; a file does not need it.
void require_regular_file(const FileDescriptor& file, std::string_view name) {
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) fail_errno(errno, name);
  if (S_ISDIR(status.st_mode)) fail(ErrorCode::kPermissionDenied, name);
  if (!S_ISREG(status.st_mode)) fail(ErrorCode::kNotAFile, name);
  const int flags = ::fcntl(file.get(), F_GETFL);
  if (flags < 0 || ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) fail_errno(errno, name);
}

constexpr int kNeverWaiting = O_NONBLOCK | O_NOCTTY;

bool writing_refused(int error) { return error == EACCES || error == EROFS || error == EPERM; }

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
    const int refusal = errno;
    file = open_retrying(host_path, kNeverWaiting | O_RDONLY);
    // A missing file that may not be created reports why it may not.
    if (!file) fail_errno(errno == ENOENT ? refusal : errno, dos_name);
    read_only = true;
  }
  if (!file) {
    if (errno == ENOENT) fail(ErrorCode::kPathNotFound, dos_name);
    if (errno == EISDIR) fail(ErrorCode::kPermissionDenied, dos_name);
    fail_errno(errno, dos_name);
  }
  require_regular_file(file, dos_name);
  return file;
}

// The file's real name, every link followed, so that a change through a link
// and one through the file's own name meet the same journal.
std::string real_path(const std::string& host_path) {
  std::error_code error;
  std::filesystem::path path = std::filesystem::canonical(host_path, error);
  if (error) path = std::filesystem::absolute(host_path, error);
  return path.string();
}

}  // namespace

ByteFileCore::ByteFileCore(std::string_view dos_name, ByteFile::Access access) : name_(dos_name) {
  file_ = open_byte_file(dos_name, access, read_only_, host_path_);
  identity_ = identity_of_open_file(file_.get(), name_);
  real_path_ = real_path(host_path_);
  // The journal file is made only once this handle changes the file.
  journal_ = RollbackJournal(real_path_, identity_);
  size_limited_ = file_size_limited();
}

ByteFileCore::ByteFileCore(std::string name, FileDescriptor file)
    : name_(std::move(name)), file_(std::move(file)) {
  identity_ = identity_of_open_file(file_.get(), name_);
}

ByteFileCore::~ByteFileCore() {
  // A companion that goes in the middle of its leader's change takes the
  // change with it: the pair is whole or not there.
  if (leader_ != nullptr) leader_->abandon_change();
  if (in_change()) abandon_change();
  try {
    flush();
  } catch (...) {
    // A destructor cannot report; flush() and close() do.
  }
  remove_journal();
}

void ByteFileCore::require_open() const {
  if (!file_) fail(ErrorCode::kBadFileName, name_);
}

// --- reads ---

std::size_t ByteFileCore::read_into(std::int64_t position_from_1, std::span<char> buffer) {
  require_open();
  const std::int64_t offset = position_from_1 - 1;
  // Bytes that one held run holds whole (a table's header under the
  // caller's lock, read at every append) need nothing stored.
  if (held_.read_whole(offset, buffer)) return buffer.size();
  std::span<char> stored_part = buffer;
  if (holding()) {
    // No one else writes meanwhile: past the stored end lie only the held
    // writes, and the file need not be asked.
    const std::int64_t stored = held_stored_length();
    stored_part = buffer.first(static_cast<std::size_t>(
        std::clamp<std::int64_t>(stored - offset, 0, static_cast<std::int64_t>(buffer.size()))));
  }
  const std::size_t done =
      stored_part.empty() ? 0 : cache_.read(file_.get(), offset, stored_part, name_);
  return held_.overlay(offset, buffer, done);
}

std::size_t ByteFileCore::read_past_cache(std::int64_t position_from_1, std::span<char> buffer) {
  require_open();
  const std::int64_t offset = position_from_1 - 1;
  std::size_t done = read_at(file_.get(), offset, buffer, name_);
  // A short read shows where the file ends, unless it began past the end.
  const bool shows_end = done < buffer.size() && (done > 0 || offset == 0);
  if (holding()) recent_.remember(offset, std::span(buffer.data(), done), shows_end);
  return held_.overlay(offset, buffer, done);
}

std::int64_t ByteFileCore::stored_length() const {
  const std::int64_t length = size_of(file_.get());
  if (length < 0) fail_errno(errno, name_);
  return length;
}

std::int64_t ByteFileCore::held_stored_length() const {
  if (held_stored_length_ >= 0) return held_stored_length_;
  const std::optional<std::int64_t> seen = recent_.length();
  return held_stored_length_ = seen ? *seen : stored_length();
}

std::int64_t ByteFileCore::length() const {
  require_open();
  // Asked once while the writes are held, and known from then on.
  if (holding()) return std::max(held_stored_length(), held_.end());
  return stored_length();
}

std::string ByteFileCore::stored_bytes(std::int64_t offset, std::size_t count) {
  if (std::optional<std::string> known = recent_.bytes_at(offset, count)) return *std::move(known);
  std::string bytes(count, '\0');
  if (read_at(file_.get(), offset, bytes, name_) != count) fail(ErrorCode::kDeviceError, name_);
  return bytes;
}

void ByteFileCore::forget_cached_bytes() {
  cache_.forget();
  recent_.forget();
  if (holding()) held_stored_length_ = -1;
}

// --- writes ---

void ByteFileCore::write(std::int64_t position_from_1, std::string_view bytes) {
  require_open();
  if (read_only_) fail(ErrorCode::kPermissionDenied, name_);
  if (state_ == ChangeState::kRollbackFailed) fail(ErrorCode::kNeedsRecovery, name_);
  if (state_ == ChangeState::kChangingInHold) state_ = ChangeState::kChangedInHold;
  const std::int64_t offset = position_from_1 - 1;
  if (leader_ != nullptr) {
    if (leader_->state_ == ChangeState::kChangingInHold) {
      leader_->state_ = ChangeState::kChangedInHold;
    }
    if (held_.hold(offset, bytes)) leader_->write_out();
  } else if (holding()) {
    if (held_.hold(offset, bytes)) write_out();
  } else {
    const FileSizeSignalIgnored signal_ignored(size_limited_);
    write_stored(offset, bytes);
  }
}

void ByteFileCore::write_stored(std::int64_t offset, std::string_view bytes) {
  if (const int error = write_all_at(file_.get(), bytes, static_cast<off_t>(offset))) {
    // Part of the bytes may have gone to the file.
    cache_.clear();
    fail_errno(error, name_);
  }
  cache_.update(offset, bytes);
}

void ByteFileCore::flush() {
  // A companion's writes go with its leader's.
  if (!file_ || leader_ != nullptr) return;
  if (held_.empty() && (companion_ == nullptr || companion_->held_.empty())) return;
  write_out();
}

std::int64_t ByteFileCore::journal_base(const ByteFileCore& file) const {
  if (!journal_.unfinished()) return file.held_stored_length();
  return &file == this ? journal_.base_length() : journal_.companion_base_length();
}

std::vector<RollbackJournal::Piece> ByteFileCore::old_pieces(
    ByteFileCore& file, const std::vector<HeldWrites::Run>& runs,
    std::vector<std::string>& old_bytes) {
  // What the runs overwrite inside the length the change started from; past
  // it the file is cut back on a roll back.
  const std::int64_t base = journal_base(file);
  std::vector<RollbackJournal::Piece> pieces;
  for (const HeldWrites::Run& run : runs) {
    const std::int64_t stop = std::min(run.end(), base);
    if (stop <= run.offset) continue;
    old_bytes.push_back(file.stored_bytes(run.offset, static_cast<std::size_t>(stop - run.offset)));
    pieces.push_back({run.offset, old_bytes.back()});
  }
  return pieces;
}

void ByteFileCore::save_pieces(const std::vector<RollbackJournal::Piece>& own,
                               std::vector<RollbackJournal::Piece> theirs) {
  const std::int64_t base = journal_base(*this);
  std::string head;
  if (!journal_.unfinished()) {
    head = stored_bytes(
        0, static_cast<std::size_t>(std::min<std::int64_t>(base, RollbackJournal::kHeadBytes)));
  }
  if (companion_ == nullptr) {
    journal_.save(file_.get(), own, base, head, name_);
    return;
  }
  const RollbackJournal::Companion companion{companion_->real_path_, companion_->identity_,
                                             journal_base(*companion_), std::move(theirs)};
  journal_.save(file_.get(), own, base, head, name_, &companion);
}

void ByteFileCore::write_out() {
  std::vector<HeldWrites::Run> runs = held_.take();
  std::vector<HeldWrites::Run> companion_runs;
  if (companion_ != nullptr) companion_runs = companion_->held_.take();
  const FileSizeSignalIgnored signal_ignored(size_limited_);
  try {
    if (journal_.kept()) {
      // The pieces point into old_bytes, which never grows past this.
      std::vector<std::string> old_bytes;
      old_bytes.reserve(runs.size() + companion_runs.size());
      const std::vector<RollbackJournal::Piece> pieces = old_pieces(*this, runs, old_bytes);
      save_pieces(pieces, companion_ != nullptr ? old_pieces(*companion_, companion_runs, old_bytes)
                                                : std::vector<RollbackJournal::Piece>());
    }
    // The companion first: the file that points into it changes last.
    for (auto run = companion_runs.rbegin(); run != companion_runs.rend(); ++run) {
      companion_->write_stored(run->offset, run->bytes);
    }
    if (!companion_runs.empty()) {
      companion_->held_stored_length_ =
          std::max(companion_->held_stored_length(), companion_runs.back().end());
      companion_->recent_.forget();
    }
    for (auto run = runs.rbegin(); run != runs.rend(); ++run) write_stored(run->offset, run->bytes);
    if (!runs.empty()) held_stored_length_ = std::max(held_stored_length(), runs.back().end());
    recent_.forget();
    // Outside a change each write-out is whole on its own.
    if (!in_change()) journal_.finish(file_.get(), name_, companion_fd());
  } catch (...) {
    // A full disk or a file-size limit: the file as it was before the change.
    roll_back_quietly();
    throw;
  }
  held_.give_back(runs);
}

void ByteFileCore::cut(std::int64_t length) {
  require_open();
  if (read_only_) fail(ErrorCode::kPermissionDenied, name_);
  ByteFileCore& leader = leader_ != nullptr ? *leader_ : *this;
  if (length < 0 || !leader.in_change() || !leader.journal_.kept()) {
    fail(ErrorCode::kIllegalFunctionCall, name_);
  }
  // Whatever is held goes first: the cut comes after it.
  leader.flush();
  leader.cut_file(*this, length);
}

void ByteFileCore::cut_file(ByteFileCore& target, std::int64_t length) {
  const std::int64_t stored = target.stored_length();
  if (length >= stored) return;
  constexpr std::int64_t kChunk = 1 << 20;
  const FileSizeSignalIgnored signal_ignored(size_limited_);
  try {
    // The bytes cut inside the length the change started from go to the
    // journal, so that a rollback writes them back.
    const std::int64_t stop = std::min(stored, journal_base(target));
    for (std::int64_t offset = length; offset < stop || !journal_.unfinished(); offset += kChunk) {
      const std::int64_t n = std::clamp<std::int64_t>(stop - offset, 0, kChunk);
      const std::string old = target.stored_bytes(offset, static_cast<std::size_t>(n));
      std::vector<RollbackJournal::Piece> pieces;
      if (n > 0) pieces.push_back({offset, old});
      if (&target == this) {
        save_pieces(pieces, {});
      } else {
        save_pieces({}, pieces);
      }
    }
    if (::ftruncate(target.file_.get(), static_cast<off_t>(length)) != 0) {
      fail_errno(errno, target.name_);
    }
  } catch (...) {
    roll_back_quietly();
    throw;
  }
  target.cache_.clear();
  target.recent_.forget();
  target.held_stored_length_ = length;
}

void ByteFileCore::roll_back_quietly() noexcept {
  const FileSizeSignalIgnored signal_ignored(size_limited_);
  held_.drop();
  if (companion_ != nullptr) {
    companion_->held_.drop();
    companion_->cache_.forget();
    companion_->recent_.forget();
    companion_->held_stored_length_ = -1;
  }
  try {
    journal_.roll_back(file_.get(), name_, companion_fd());
    if (state_ == ChangeState::kRollbackFailed) state_ = outside_change();
  } catch (...) {
    // The journal stays pending, for the next open to roll back; the first
    // failure is the one reported.
    state_ = ChangeState::kRollbackFailed;
  }
  cache_.forget();
  recent_.forget();
  held_stored_length_ = -1;
}

// --- locks and changes ---

void ByteFileCore::lock(Lock kind) {
  require_open();
  if (kind != Lock::kExclusive) {
    flush();
    if (state_ == ChangeState::kHolding) state_ = ChangeState::kIdle;
    held_.release_memory();
    journal_.lock_released();
  }
  lock_.place(file_.get(), kind, identity_, name_);
}

void ByteFileCore::hold_writes() {
  require_open();
  if (lock_.kind() == Lock::kExclusive) {
    lock_.hold(file_.get(), Lock::kExclusive, identity_, name_);
  }
  if (state_ != ChangeState::kIdle) return;
  held_stored_length_ = -1;
  recent_.forget();
  state_ = ChangeState::kHolding;
}

void ByteFileCore::recover_journal() {
  require_open();
  if (!journal_.kept()) return;
  const Standing standing = journal_.look(file_.get(), name_, lock_.kind() == Lock::kExclusive);
  if (standing != Standing::kPending && standing != Standing::kIdle) return;
  const FileSizeSignalIgnored signal_ignored(true);
  try {
    if (lock_.kind() == Lock::kExclusive && !read_only_) {
      recover_here();
    } else {
      recover_through_writable_descriptor();
    }
  } catch (const FatalError& error) {
    if (error.code() == ErrorCode::kFileAlreadyOpen) throw;
    // An idle journal that cannot go stays for a writer to remove; a torn
    // table is read whole or not at all.
    if (standing == Standing::kIdle) return;
    fail(ErrorCode::kNeedsRecovery, name_);
  }
  forget_cached_bytes();
}

void ByteFileCore::recover_here() {
  journal_.recover(file_.get(), name_);
  if (state_ == ChangeState::kRollbackFailed) state_ = outside_change();
}

void ByteFileCore::recover_through_writable_descriptor() {
  const Lock held = lock_.kind();
  // Released first: two readers that both waited to write would wait for
  // each other.
  lock_.place(file_.get(), Lock::kNone, identity_, name_);
  if (read_only_) {
    // The same file, whatever its name names now.
    const FileDescriptor writable = open_retrying("/proc/self/fd/" + std::to_string(file_.get()),
                                                  O_RDWR | O_NONBLOCK | O_NOCTTY);
    if (!writable || !(identity_of_open_file(writable.get(), name_) == identity_)) {
      fail(ErrorCode::kNeedsRecovery, name_);
    }
    lock_descriptor(writable.get(), Lock::kExclusive, name_);
    journal_.recover(writable.get(), name_);
  } else {
    lock_.place(file_.get(), Lock::kExclusive, identity_, name_);
    recover_here();
    lock_.place(file_.get(), Lock::kNone, identity_, name_);
  }
  lock_.place(file_.get(), held, identity_, name_);
}

void ByteFileCore::begin_change() {
  require_open();
  if (state_ == ChangeState::kRollbackFailed) {
    const FileSizeSignalIgnored signal_ignored(true);
    // The failed rollback first: nothing else changes the file before it.
    if (journal_.recover(file_.get(), name_) == Standing::kPending || journal_.unfinished()) {
      fail(ErrorCode::kNeedsRecovery, name_);
    }
    state_ = outside_change();
  }
  if (state_ == ChangeState::kIdle) {
    held_stored_length_ = -1;
    recent_.forget();
    state_ = ChangeState::kChanging;
  } else if (state_ == ChangeState::kHolding) {
    state_ = ChangeState::kChangingInHold;
  }
}

void ByteFileCore::begin_change(ByteFileCore& companion) {
  if (&companion == this || companion.leader_ != nullptr || companion.in_change()) {
    fail(ErrorCode::kIllegalFunctionCall, name_);
  }
  companion.require_open();
  if (companion.read_only_) fail(ErrorCode::kPermissionDenied, companion.name_);
  // Writes the companion held for itself reach it first, on their own.
  companion.flush();
  begin_change();
  companion.held_stored_length_ = -1;
  companion.recent_.forget();
  companion.state_ = ChangeState::kChanging;
  companion.leader_ = this;
  companion_ = &companion;
}

void ByteFileCore::let_companion_go() noexcept {
  if (companion_ == nullptr) return;
  companion_->held_.drop();
  companion_->state_ = ChangeState::kIdle;
  companion_->leader_ = nullptr;
  companion_->held_stored_length_ = -1;
  companion_ = nullptr;
}

void ByteFileCore::end_change() {
  if (companion_ != nullptr && in_change()) {
    // The pair whole at the end: everything held goes, the journal finished.
    const ChangeState after =
        state_ == ChangeState::kChanging ? ChangeState::kIdle : ChangeState::kHolding;
    const FileSizeSignalIgnored signal_ignored(size_limited_);
    try {
      flush();
      journal_.finish(file_.get(), name_, companion_fd());
    } catch (...) {
      roll_back_quietly();
      if (state_ != ChangeState::kRollbackFailed) state_ = after;
      let_companion_go();
      throw;
    }
    state_ = after;
    let_companion_go();
    return;
  }
  switch (state_) {
    case ChangeState::kChanging:
      flush();
      {
        const FileSizeSignalIgnored signal_ignored(size_limited_);
        try {
          journal_.finish(file_.get(), name_);
        } catch (...) {
          roll_back_quietly();
          if (state_ != ChangeState::kRollbackFailed) state_ = ChangeState::kIdle;
          throw;
        }
      }
      state_ = ChangeState::kIdle;
      break;
    case ChangeState::kChangedInHold:
      // Part of it reached the file on the way: the rest goes too.
      if (journal_.unfinished()) {
        state_ = ChangeState::kHolding;
        try {
          write_out();
        } catch (...) {
          if (state_ != ChangeState::kRollbackFailed) state_ = ChangeState::kHolding;
          throw;
        }
      }
      state_ = ChangeState::kHolding;
      break;
    case ChangeState::kChangingInHold:
      state_ = ChangeState::kHolding;
      break;
    default:
      break;
  }
}

void ByteFileCore::abandon_change() noexcept {
  if (companion_ != nullptr && state_ == ChangeState::kChangingInHold) {
    state_ = ChangeState::kHolding;
  }
  // Rolled back with the companion, which then goes.
  const struct CompanionGoes {
    ByteFileCore& leader;
    ~CompanionGoes() { leader.let_companion_go(); }
  } companion_goes{*this};
  switch (state_) {
    case ChangeState::kChanging:
    case ChangeState::kChangedInHold: {
      const ChangeState after =
          state_ == ChangeState::kChanging ? ChangeState::kIdle : ChangeState::kHolding;
      const bool wrote = journal_.unfinished();
      held_.drop();
      state_ = after;
      if (wrote) roll_back_quietly();
      break;
    }
    case ChangeState::kChangingInHold:
      state_ = ChangeState::kHolding;
      break;
    case ChangeState::kRollbackFailed:
      // Tried once more: the room may be there now.
      roll_back_quietly();
      break;
    default:
      break;
  }
}

void ByteFileCore::remove_journal() noexcept {
  if (!file_ || !journal_.kept()) return;
  try {
    // Removed under the exclusive lock, so that no change of another handle
    // is under way with it.
    if (lock_.kind() != Lock::kExclusive && !read_only_) {
      lock_.place(file_.get(), Lock::kExclusive, identity_, name_);
    }
  } catch (...) {
    return;
  }
  journal_.remove();
}

void ByteFileCore::close() {
  flush();
  remove_journal();
  cache_.clear();
  lock_.closed();  // closing the file releases its lock
  state_ = ChangeState::kIdle;
  if (!file_.close()) fail_errno(errno, name_);
}

}  // namespace kalvent::platform
