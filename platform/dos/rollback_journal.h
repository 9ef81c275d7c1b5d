// A rollback journal: before a change overwrites bytes of a file, those
// bytes and the file's length before the change are written to a journal
// beside the file's real name (every link followed), "<file>-journal". Once
// the change is whole the journal is marked finished. A journal found
// pending was left by a change that was killed, or whose rollback failed:
// its saved bytes are written back, last saved first, the file is cut to
// its old length and the journal removed, so the file is byte for byte as it
// was before that change.
//
// The journal names its file: device, inode and birth time, the file's
// length and a checksum of its first bytes at the change's start. A pending
// journal whose file is not the one beside it (replaced, copied, renamed
// away, crafted), or whose entries reach past the saved length, is never
// applied and never removed. A journal takes its name only once its header
// is whole, so a file under the name that does not begin with a whole
// header of ours (empty, zeros, another program's) is never this program's.
//
// Every change is under the file's exclusive lock. A handle writes only a
// journal it made itself; an idle one of another handle is removed.
//
// A change may take a companion file with it (a table's memo file): the
// journal then names that file too, and puts both back, or neither.
//
// The journal, in little-endian order:
//   header  "KVJOURN2", state (4: 1 pending, 2 finished, 3 pending with a
//           companion), 0 (4), serial (8), base length (8), device (8),
//           inode (8), birth time (8), CRC-32 of the file's first bytes (4),
//           CRC-32 of the 60 before (4)
//   companion (state 3 only) device (8), inode (8), birth time (8), base
//           length (8), path length (4), its real path, CRC-32 of these (4)
//   entries file offset (8; the top bit set for the companion's), byte count
//           (4), CRC-32 of the serial, offset, count and bytes (4), then the
//           saved bytes
// An entry that does not check is where the journal ends: its bytes were
// never written over.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/file_lock.h"
#include <kalvent/platform/file_descriptor.h>

namespace kalvent::platform {

class RollbackJournal {
 public:
  // How many of the file's first bytes the journal's checksum covers.
  static constexpr std::size_t kHeadBytes = 32;

  RollbackJournal() = default;
  // For the file at the host path (its real name); "" keeps no journal.
  RollbackJournal(std::string file_path, const OpenFileIdentity& file);

  bool kept() const { return !journal_path_.empty(); }
  const std::string& path() const { return journal_path_; }

  // What stands under the journal's name.
  enum class Standing {
    kNothing,
    kOwn,          // this handle's, idle
    kIdle,         // of another handle, finished
    kPending,      // a change of this file to roll back
    kNotMatching,  // pending, for another file or out of its bounds
    kNotOurs,      // not a journal of this program
  };
  // A look without opening anything where nothing or this handle's own
  // idle journal stands (one status call). Under the exclusive lock, this
  // handle's own journal seen there stays its own until the lock goes.
  Standing look(int file_fd, std::string_view file_name, bool exclusive);
  // Under the exclusive lock, through a descriptor open for writing: rolls
  // back a pending journal of the file and removes it, removes an idle one,
  // leaves the others; what stood there.
  Standing recover(int file_fd, std::string_view file_name);
  // The exclusive lock was let go: what stands under the name must be
  // looked at again before the next change.
  void lock_released() { own_standing_ = false; }

  // Bytes of the file as they are before a write over them.
  struct Piece {
    std::int64_t offset;
    std::string_view bytes;
  };
  // Saves the pieces, which lie inside the file's length at the first save
  // of the change (`length` then, and `head` its first kHeadBytes or fewer);
  // the journal is then unfinished until finish(). A journal of another
  // file under the name is "Table journal does not match", anything else
  // under it "Work file name taken". Failures are fatal, with nothing of the
  // file changed by this save.
  // A companion file changed with this one (a table's memo file): named by
  // the journal at the change's first save, its pieces saved with the file's.
  struct Companion {
    std::string path;  // its real name
    OpenFileIdentity file;
    std::int64_t length;  // at the change's first save
    std::vector<Piece> pieces;
  };
  void save(int file_fd, const std::vector<Piece>& pieces, std::int64_t length,
            std::string_view head, std::string_view file_name,
            const Companion* companion = nullptr);
  std::int64_t base_length() const { return base_length_; }
  std::int64_t companion_base_length() const { return companion_base_; }
  bool unfinished() const { return unfinished_; }
  // The change is whole (the files synced first against a power loss).
  void finish(int file_fd, std::string_view file_name, int companion_fd = -1);
  // The change failed: the file (and its companion) back as they were before
  // it. A rollback that fails leaves the journal pending, for the next open
  // to roll back.
  void roll_back(int file_fd, std::string_view file_name, int companion_fd = -1);
  // Removes this handle's idle journal, when it is still the one under the
  // name; for the holder of the exclusive lock. Never fails.
  void remove() noexcept;

 private:
  struct Entry {
    std::int64_t at;  // where its bytes lie in the journal
    std::int64_t offset;
    std::uint32_t count;
    bool companion;
  };
  void make_own(int file_fd, std::string_view first_bytes, std::string_view file_name);
  void drop_own() noexcept;
  void write_at(std::string_view bytes, std::int64_t at, std::string_view file_name);
  void mark_finished(std::string_view file_name);
  std::string header(bool pending) const;

  std::string journal_path_;
  // The folder and the name in it, for the look that every read makes.
  FileDescriptor folder_;
  std::string journal_name_;
  OpenFileIdentity file_{};
  FileDescriptor journal_;  // this handle's own journal, once made
  PathIdentity own_{};
  bool own_standing_ = false;  // seen under the name since the exclusive lock was taken
  std::uint64_t serial_ = 0;
  bool unfinished_ = false;
  std::int64_t base_length_ = 0;
  bool has_companion_ = false;
  std::int64_t companion_base_ = 0;
  std::uint32_t head_crc_ = 0;
  std::int64_t end_ = 0;  // where the next entry goes
  std::vector<Entry> entries_;
};

}  // namespace kalvent::platform
