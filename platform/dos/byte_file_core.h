// What a ByteFile handle holds: its open file and the parts that serve it
// (the block cache, the held writes, the lock and the rollback journal),
// coordinated by one change state.
//
// States (`ChangeState`), with what is held in memory and what the journal
// on the disk says in each:
//   kIdle            nothing held, no change open; the journal finished or none.
//   kHolding         the caller holds writes under the exclusive lock
//                    (hold_writes); no change open; the journal finished or none.
//   kChanging        a change open, its writes held for it alone; the
//                    journal pending once part of them reached the file.
//   kChangingInHold  a change open inside the caller's hold that has
//                    written nothing; the journal finished or none.
//   kChangedInHold   a change open inside the caller's hold that has written;
//                    the journal pending once part of the held writes reached
//                    the file.
//   kRollbackFailed  a change failed and so did its rollback: nothing held;
//                    the journal pending, for the next open (of any handle)
//                    to roll back; no change begins here until it is rolled back.
// Invariants: writes are held only in kHolding, kChanging, kChangingInHold
// and kChangedInHold, and only under the exclusive lock; the journal is
// pending only inside a change or in kRollbackFailed, and is finished or
// removed by nothing but a whole change or a whole rollback; a failed
// rollback never finishes it. Leaving a change (end, abandon) goes back to
// kHolding when it began in a hold, else to kIdle.
//
// A change may take a companion (a table's memo file): for that one change
// the companion is in kChanging with `leader_` set, its writes held and
// written only by the leader, through the leader's journal, and the leader
// has `companion_` set; both handles live and hold their exclusive locks
// throughout, and ending or abandoning the leader's change lets the
// companion go, back in kIdle. A change with a companion ends with every
// held write of the leader written, so that the pair is whole at its end.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/dos/block_cache.h"
#include "platform/dos/file_lock.h"
#include "platform/dos/held_writes.h"
#include "platform/dos/recent_reads.h"
#include "platform/dos/rollback_journal.h"
#include <kalvent/platform/dos/files.h>
#include <kalvent/platform/file_descriptor.h>

namespace kalvent::platform {

class ByteFileCore {
 public:
  ByteFileCore(std::string_view dos_name, ByteFile::Access access);
  ByteFileCore(std::string name, FileDescriptor file);
  ByteFileCore(const ByteFileCore&) = delete;
  ByteFileCore& operator=(const ByteFileCore&) = delete;
  // Held writes reach the file, a change left open is rolled back and the
  // idle journal removed; failures have no one to report to.
  ~ByteFileCore();

  void lock(ByteFile::Lock kind);
  ByteFile::Lock held_lock() const { return lock_.kind(); }
  void forget_cached_bytes();
  void hold_writes();
  void flush();
  void recover_journal();
  void begin_change();
  void begin_change(ByteFileCore& companion);
  void end_change();
  void abandon_change() noexcept;

  std::size_t read_into(std::int64_t position, std::span<char> buffer);
  std::size_t read_past_cache(std::int64_t position, std::span<char> buffer);
  void write(std::int64_t position, std::string_view bytes);
  void cut(std::int64_t length);
  std::int64_t length() const;
  void close();

  std::int64_t position = 1;
  bool read_only() const { return read_only_; }
  const std::string& name() const { return name_; }
  bool open() const { return static_cast<bool>(file_); }

 private:
  enum class ChangeState {
    kIdle,
    kHolding,
    kChanging,
    kChangingInHold,
    kChangedInHold,
    kRollbackFailed,
  };
  bool holding() const {
    return state_ == ChangeState::kHolding || state_ == ChangeState::kChanging ||
           state_ == ChangeState::kChangingInHold || state_ == ChangeState::kChangedInHold;
  }
  bool in_change() const {
    return state_ == ChangeState::kChanging || state_ == ChangeState::kChangingInHold ||
           state_ == ChangeState::kChangedInHold;
  }
  // Where a change or a rollback leaves the handle.
  ChangeState outside_change() const {
    return lock_.held_for_calls() && lock_.kind() == ByteFile::Lock::kExclusive
               ? ChangeState::kHolding
               : ChangeState::kIdle;
  }
  void require_open() const;
  std::int64_t stored_length() const;
  std::int64_t held_stored_length() const;
  std::string stored_bytes(std::int64_t offset, std::size_t count);
  void write_stored(std::int64_t offset, std::string_view bytes);
  // The held writes to the file, through the journal; a failure rolls back
  // what reached the file.
  void write_out();
  // Rolls the change back, or records that its rollback failed.
  void roll_back_quietly() noexcept;
  // Under a lock the handle may write with: a pending journal of the file
  // rolled back.
  void recover_here();
  void recover_through_writable_descriptor();
  void remove_journal() noexcept;
  // The length of the file (this one or the companion) that the change's
  // journal puts back.
  std::int64_t journal_base(const ByteFileCore& file) const;
  // The bytes the runs overwrite there, kept in old_bytes.
  std::vector<RollbackJournal::Piece> old_pieces(ByteFileCore& file,
                                                 const std::vector<HeldWrites::Run>& runs,
                                                 std::vector<std::string>& old_bytes);
  void save_pieces(const std::vector<RollbackJournal::Piece>& own,
                   std::vector<RollbackJournal::Piece> theirs);
  void cut_file(ByteFileCore& target, std::int64_t length);
  void let_companion_go() noexcept;
  int companion_fd() const { return companion_ != nullptr ? companion_->file_.get() : -1; }

  std::string name_;
  std::string host_path_;
  std::string real_path_;  // every link followed
  FileDescriptor file_;
  OpenFileIdentity identity_{};
  bool read_only_ = false;
  bool size_limited_ = false;  // a file-size limit was set when the file was opened
  BlockCache cache_;
  HeldWrites held_;
  RecentReads recent_;
  FileLock lock_;
  RollbackJournal journal_;
  ChangeState state_ = ChangeState::kIdle;
  // The file's stored length while writes are held; -1 until it is needed.
  mutable std::int64_t held_stored_length_ = -1;
  ByteFileCore* companion_ = nullptr;  // for the leader of a change with a companion
  ByteFileCore* leader_ = nullptr;     // for the companion of another handle's change
};

}  // namespace kalvent::platform
