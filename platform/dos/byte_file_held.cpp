// ByteFile's locks and held writes: a holder of the exclusive lock may keep
// its writes in memory, since no one else reads the file meanwhile.
#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/dos/files.h"
#include "platform/fatal_error.h"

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
  }
  return *this;
}

ByteFile::~ByteFile() { flush_quietly(); }

void ByteFile::flush_quietly() noexcept {
  try {
    if (file_) flush();
  } catch (...) {
    // A destructor cannot report; flush() and close() do.
  }
}

void ByteFile::lock(Lock kind) {
  if (!file_) fail(ErrorCode::kBadFileName, name_);
  if (kind != Lock::kExclusive) {
    flush();
    holding_ = false;
    spare_ = std::string();
  }
  if (kind == lock_) return;
  struct flock request {};
  request.l_type = kind == Lock::kNone ? F_UNLCK : kind == Lock::kShared ? F_RDLCK : F_WRLCK;
  request.l_whence = SEEK_SET;
  while (::fcntl(file_.get(), F_OFD_SETLKW, &request) != 0) {
    if (errno == EINTR) continue;
    // Some file systems (old NFS mounts, a few FUSE ones) keep no locks.
    if (errno == ENOLCK || errno == EINVAL || errno == EOPNOTSUPP) break;
    fail_errno(errno, name_);
  }
  lock_ = kind;
}

void ByteFile::forget_cached_bytes() {
  for (Block& block : blocks_) block.index = -1;
}

void ByteFile::hold_writes() {
  if (!file_) fail(ErrorCode::kBadFileName, name_);
  if (holding_) return;
  held_stored_length_ = stored_length();
  holding_ = true;
}

void ByteFile::hold(std::int64_t offset, std::string_view bytes) {
  const std::int64_t end = offset + static_cast<std::int64_t>(bytes.size());
  // The runs that the write overlaps or touches.
  auto first = std::lower_bound(held_.begin(), held_.end(), offset,
                                [](const HeldRun& run, std::int64_t at) { return run.end() < at; });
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
  const std::int64_t end = offset + static_cast<std::int64_t>(buffer.size());
  for (const HeldRun& run : held_) {
    if (run.end() <= offset) continue;
    if (run.offset >= end) break;
    const std::int64_t from = std::max(run.offset, offset);
    const std::int64_t to = std::min(run.end(), end);
    // Past the stored end of the file, up to a held run, the file reads as
    // zeros once the run is written.
    const auto held_from = static_cast<std::size_t>(from - offset);
    if (held_from > done) std::fill(buffer.begin() + done, buffer.begin() + held_from, '\0');
    std::memcpy(buffer.data() + held_from, run.bytes.data() + (from - run.offset),
                static_cast<std::size_t>(to - from));
    done = std::max(done, static_cast<std::size_t>(to - offset));
  }
  return done;
}

void ByteFile::flush() {
  if (held_.empty()) return;
  std::vector<HeldRun> runs = std::move(held_);
  held_.clear();
  held_bytes_ = 0;
  for (auto run = runs.rbegin(); run != runs.rend(); ++run) write_stored(run->offset, run->bytes);
  if (holding_) held_stored_length_ = stored_length();
  // Appends go on in a run as large as the last: its memory is kept.
  for (HeldRun& run : runs) {
    if (run.bytes.capacity() > spare_.capacity()) spare_ = std::move(run.bytes);
  }
  spare_.clear();
}

}  // namespace kalvent::platform
