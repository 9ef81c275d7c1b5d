// ByteFile's locks and held writes: a holder of the exclusive lock may keep
// its writes in memory, since no one else reads the file meanwhile.
#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/file_size_signal.h"
#include <kalvent/platform/dos/files.h>
#include <kalvent/platform/fatal_error.h>

namespace kalvent::platform {

ByteFile& ByteFile::operator=(ByteFile&& other) noexcept {
  if (this != &other) {
    flush_quietly();
    name_ = std::move(other.name_);
    file_ = std::move(other.file_);
    position_ = other.position_;
    read_only_ = other.read_only_;
    blocks_ = std::move(other.blocks_);
    uses_ = other.uses_;
    last_block_ = other.last_block_;
    lock_ = std::exchange(other.lock_, Lock::kNone);
    holding_ = std::exchange(other.holding_, false);
    held_ = std::move(other.held_);
    other.held_.clear();
    held_bytes_ = std::exchange(other.held_bytes_, 0);
    spare_ = std::move(other.spare_);
    held_stored_length_ = other.held_stored_length_;
    host_path_ = std::move(other.host_path_);
    journal_ = std::move(other.journal_);
    changing_ = std::exchange(other.changing_, false);
    change_wrote_ = std::exchange(other.change_wrote_, false);
    holding_for_change_ = std::exchange(other.holding_for_change_, false);
    size_limited_ = other.size_limited_;
  }
  return *this;
}

ByteFile::~ByteFile() {
  flush_quietly();
  remove_journal();
}

void ByteFile::flush_quietly() noexcept {
  try {
    if (file_) flush();
  } catch (...) {
    // A destructor cannot report; flush() and close() do.
  }
}

namespace {

void lock_descriptor(int fd, ByteFile::Lock kind, std::string_view name) {
  using Lock = ByteFile::Lock;
  struct flock request {};
  request.l_type = kind == Lock::kNone ? F_UNLCK : kind == Lock::kShared ? F_RDLCK : F_WRLCK;
  request.l_whence = SEEK_SET;
  while (::fcntl(fd, F_OFD_SETLKW, &request) != 0) {
    if (errno == EINTR) continue;
    // Some file systems (old NFS mounts, a few FUSE ones) keep no locks.
    if (errno == ENOLCK || errno == EINVAL || errno == EOPNOTSUPP) break;
    fail_errno(errno, name);
  }
}

}  // namespace

void ByteFile::lock(Lock kind) {
  if (!file_) fail(ErrorCode::kBadFileName, name_);
  if (kind != Lock::kExclusive) {
    flush();
    holding_ = false;
    spare_ = std::string();
  }
  place_lock(kind);
}

void ByteFile::place_lock(Lock kind) {
  if (kind == lock_) return;
  lock_descriptor(file_.get(), kind, name_);
  lock_ = kind;
}

void ByteFile::recover_journal() {
  if (!file_) fail(ErrorCode::kBadFileName, name_);
  if (!journal_.kept() || !journal_.needs_recovery()) return;
  const Lock held = lock_;
  if (read_only_) {
    // Rolled back through a descriptor that may write, under its own lock.
    place_lock(Lock::kNone);
    const FileDescriptor writable =
        open_retrying(host_path_, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (!writable) fail_errno(errno, name_);
    lock_descriptor(writable.get(), Lock::kExclusive, name_);
    journal_.recover(writable.get(), name_);
  } else {
    // Released first: two readers that both waited to write would wait for
    // each other.
    if (held != Lock::kExclusive) place_lock(Lock::kNone);
    place_lock(Lock::kExclusive);
    journal_.recover(file_.get(), name_);
  }
  place_lock(held);
  forget_cached_bytes();
}

void ByteFile::begin_change() {
  if (!holding_) {
    hold_writes();
    holding_for_change_ = true;
  }
  changing_ = true;
  change_wrote_ = false;
}

void ByteFile::end_change() {
  changing_ = false;
  if (holding_for_change_) {
    flush();
    holding_ = false;
    holding_for_change_ = false;
  } else if (journal_.unfinished()) {
    // Part of it reached the file on the way: the rest goes too.
    flush();
  }
}

void ByteFile::abandon_change() noexcept {
  changing_ = false;
  if (!change_wrote_) {
    if (holding_for_change_) {
      holding_ = false;
      holding_for_change_ = false;
    }
    return;
  }
  held_.clear();
  held_bytes_ = 0;
  try {
    journal_.roll_back(file_.get(), name_);
  } catch (...) {
    // The journal stays unfinished, for the next open to roll back.
  }
  forget_cached_bytes();
  if (holding_for_change_) {
    holding_ = false;
    holding_for_change_ = false;
  }
}

void ByteFile::remove_journal() noexcept {
  try {
    // Removed under the exclusive lock, so that no change of another handle
    // is under way with it.
    if (file_ && lock_ != Lock::kExclusive && !read_only_) place_lock(Lock::kExclusive);
  } catch (...) {
    return;
  }
  journal_.remove();
}

void ByteFile::forget_cached_bytes() {
  for (Block& block : blocks_) block.index = -1;
  forget_recent_reads();
  if (holding_) held_stored_length_ = -1;
}

void ByteFile::hold_writes() {
  if (!file_) fail(ErrorCode::kBadFileName, name_);
  if (holding_) return;
  held_stored_length_ = -1;
  forget_recent_reads();
  holding_ = true;
}

std::int64_t ByteFile::held_stored_length() const {
  if (held_stored_length_ >= 0) return held_stored_length_;
  for (const RecentRead& read : recent_) {
    if (read.offset >= 0 && read.reached_end) {
      return held_stored_length_ = read.offset + static_cast<std::int64_t>(read.size);
    }
  }
  return held_stored_length_ = stored_length();
}

void ByteFile::remember_read(std::int64_t offset, std::span<const char> bytes, bool reached_end) {
  if (bytes.size() > kRecentReadBytes) return;
  RecentRead& read = recent_[next_recent_];
  next_recent_ = (next_recent_ + 1) % recent_.size();
  read.offset = offset;
  read.size = bytes.size();
  read.reached_end = reached_end;
  std::copy(bytes.begin(), bytes.end(), read.bytes.begin());
}

void ByteFile::forget_recent_reads() {
  for (RecentRead& read : recent_) read.offset = -1;
}

std::string ByteFile::stored_bytes(std::int64_t offset, std::size_t count) {
  for (const RecentRead& read : recent_) {
    if (read.offset >= 0 && read.offset <= offset &&
        offset + static_cast<std::int64_t>(count) <=
            read.offset + static_cast<std::int64_t>(read.size)) {
      return std::string(read.bytes.data() + (offset - read.offset), count);
    }
  }
  std::string bytes(count, '\0');
  if (read_direct(offset, bytes) != count) fail(ErrorCode::kDeviceError, name_);
  return bytes;
}

std::vector<ByteFile::HeldRun>::iterator ByteFile::run_reaching(std::int64_t offset) {
  // The ends are found without a search: appends go on from the last run,
  // and a file's head, where formats keep their counts, is in the first.
  if (held_.empty() || offset <= held_.front().end()) return held_.begin();
  if (offset > held_.back().end()) return held_.end();
  if (held_.back().offset <= offset) return std::prev(held_.end());
  return std::lower_bound(held_.begin(), held_.end(), offset,
                          [](const HeldRun& run, std::int64_t at) { return run.end() < at; });
}

bool ByteFile::read_held(std::int64_t offset, std::span<char> buffer) {
  const auto run = run_reaching(offset);
  if (run == held_.end() || run->offset > offset ||
      run->end() < offset + static_cast<std::int64_t>(buffer.size())) {
    return false;
  }
  std::copy_n(run->bytes.data() + (offset - run->offset), buffer.size(), buffer.data());
  return true;
}

void ByteFile::hold(std::int64_t offset, std::string_view bytes) {
  const std::int64_t end = offset + static_cast<std::int64_t>(bytes.size());
  // The runs that the write overlaps or touches.
  const auto first = run_reaching(offset);
  auto last = first;
  while (last != held_.end() && last->offset <= end) ++last;
  if (first == last) {
    held_bytes_ += bytes.size();
    held_.insert(first, HeldRun{offset, std::string(bytes)});
  } else if (std::next(first) == last && first->offset <= offset) {
    // The common case, an append or a rewrite inside one run.
    std::string& run = first->bytes;
    const auto from = static_cast<std::size_t>(offset - first->offset);
    const std::size_t end_in_run = from + bytes.size();
    if (end_in_run <= run.size()) {
      std::memcpy(run.data() + from, bytes.data(), bytes.size());
    } else {
      // A run that grows grows to the most that is held, in one piece: the
      // memory of the last flush, or new memory once.
      if (run.capacity() < end_in_run) {
        if (spare_.capacity() >= end_in_run) {
          spare_.assign(run, 0, from);
          run.swap(spare_);
          spare_ = std::string();
        } else {
          run.reserve(std::max(end_in_run, kMostHeldBytes + kBlockSize));
        }
      }
      held_bytes_ += end_in_run - run.size();
      run.resize(std::min(from, run.size()));
      run.append(bytes);
    }
  } else {
    const std::int64_t start = std::min(first->offset, offset);
    const std::int64_t stop = std::max(std::prev(last)->end(), end);
    // The gaps between the runs lie inside the write, which fills them.
    std::string merged(static_cast<std::size_t>(stop - start), '\0');
    for (auto run = first; run != last; ++run) {
      std::memcpy(merged.data() + (run->offset - start), run->bytes.data(), run->bytes.size());
    }
    std::memcpy(merged.data() + (offset - start), bytes.data(), bytes.size());
    for (auto run = first; run != last; ++run) held_bytes_ -= run->bytes.size();
    held_bytes_ += merged.size();
    const auto at = held_.erase(first, last);
    held_.insert(at, HeldRun{start, std::move(merged)});
  }
  if (held_bytes_ > kMostHeldBytes) flush();
}

std::size_t ByteFile::overlay_held(std::int64_t offset, std::span<char> buffer,
                                   std::size_t done) const {
  if (held_.empty()) return done;
  const std::int64_t end = offset + static_cast<std::int64_t>(buffer.size());
  // Past the stored end of the file, up to the end of the last run, the
  // file reads as zeros once the runs are written.
  const std::int64_t reach = std::min(end, held_.back().end()) - offset;
  if (reach > static_cast<std::int64_t>(done)) {
    std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(done), buffer.begin() + reach, '\0');
    done = static_cast<std::size_t>(reach);
  }
  for (const HeldRun& run : held_) {
    if (run.end() <= offset) continue;
    if (run.offset >= end) break;
    const std::int64_t from = std::max(run.offset, offset);
    const std::int64_t to = std::min(run.end(), end);
    std::memcpy(buffer.data() + (from - offset), run.bytes.data() + (from - run.offset),
                static_cast<std::size_t>(to - from));
  }
  return done;
}

void ByteFile::flush() {
  if (held_.empty()) {
    if (!changing_) journal_.finish(name_);
    return;
  }
  std::vector<HeldRun> runs = std::move(held_);
  held_.clear();
  held_bytes_ = 0;
  const FileSizeSignalIgnored signal_ignored(size_limited_);
  try {
    if (journal_.kept()) {
      // What the runs overwrite inside the length the change started from;
      // past it the file is cut back on a roll back.
      const std::int64_t base =
          journal_.unfinished() ? journal_.base_length() : held_stored_length();
      std::vector<std::string> old_bytes;
      std::vector<RollbackJournal::Piece> pieces;
      old_bytes.reserve(runs.size());
      for (const HeldRun& run : runs) {
        const std::int64_t stop = std::min(run.end(), base);
        if (stop <= run.offset) continue;
        old_bytes.push_back(stored_bytes(run.offset, static_cast<std::size_t>(stop - run.offset)));
        pieces.push_back({run.offset, old_bytes.back()});
      }
      journal_.save(file_.get(), pieces, base, name_);
    }
    for (auto run = runs.rbegin(); run != runs.rend(); ++run) write_stored(run->offset, run->bytes);
  } catch (...) {
    // A full disk or a file-size limit: the file as it was before the change.
    try {
      journal_.roll_back(file_.get(), name_);
    } catch (...) {
      // Left for the next open; the first failure is the one reported.
    }
    forget_cached_bytes();
    throw;
  }
  held_stored_length_ = std::max(held_stored_length(), runs.back().end());
  forget_recent_reads();
  if (!changing_) journal_.finish(name_);
  // Appends go on in a run as large as the last: its memory is kept.
  for (HeldRun& run : runs) {
    if (run.bytes.capacity() > spare_.capacity()) spare_ = std::move(run.bytes);
  }
  spare_.clear();
}

}  // namespace kalvent::platform
