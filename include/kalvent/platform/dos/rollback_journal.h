// A rollback journal: before a change overwrites bytes of a file, those
// bytes and the file's length before the change are written to a journal
// beside it, "<file>-journal". Once the change is whole the journal is marked
// finished (its first eight bytes zeroed). A journal found unfinished was
// left by a change that was killed: its saved bytes are written back, last
// saved first, the file is cut to its old length and the journal removed, so
// the file is byte for byte as it was before that change.
//
// Every use is under the file's exclusive lock. A handle writes only a
// journal it made itself (exclusively, never through a link); an idle one of
// another handle is removed and made anew, and one of another kind under the
// name is never touched.
//
// The journal, in little-endian order:
//   header  "KVJOURN1", base length (8 bytes), serial (8), CRC-32 of those 16 (4), 0 (4)
//   entries file offset (8), byte count (4), CRC-32 of the serial, offset,
//           count and bytes (4), then the saved bytes
// An entry that does not check is where the journal ends: its bytes were
// never written over.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <kalvent/platform/file_descriptor.h>

namespace kalvent::platform {

class RollbackJournal {
 public:
  RollbackJournal() = default;
  // For the file at the host path; "" keeps no journal.
  explicit RollbackJournal(std::string file_path);
  RollbackJournal(RollbackJournal&&) noexcept = default;
  RollbackJournal& operator=(RollbackJournal&&) noexcept = default;

  bool kept() const { return !journal_path_.empty(); }
  const std::string& path() const { return journal_path_; }

  // True when a journal of a killed change stands beside the file (or one
  // of another handle that must go before this one makes its own).
  bool needs_recovery();
  // Under the exclusive lock, through a descriptor open for writing: rolls
  // back an unfinished journal and removes the one standing there.
  void recover(int file_fd, std::string_view file_name);

  // Bytes of the file as they are before a write over them.
  struct Piece {
    std::int64_t offset;
    std::string_view bytes;
  };
  // Saves the pieces, which lie inside the file's length at the first save
  // of the change (`length` then); the journal is then unfinished until
  // finish(). Failures are fatal, with nothing of the file changed by this
  // save.
  void save(int file_fd, const std::vector<Piece>& pieces, std::int64_t length,
            std::string_view file_name);
  // The length the change started from, once saved.
  std::int64_t base_length() const { return base_length_; }
  bool unfinished() const { return unfinished_; }
  // The change is whole.
  void finish(std::string_view file_name);
  // The change failed: the file back as it was before it, now.
  void roll_back(int file_fd, std::string_view file_name);
  // Removes this handle's journal, when it is still the one under the name;
  // for the holder of the exclusive lock. Never fails.
  void remove() noexcept;

 private:
  struct Entry {
    std::int64_t at;  // where its bytes lie in the journal
    std::int64_t offset;
    std::uint32_t count;
  };
  void open_own(int file_fd, std::string_view file_name);
  void drop_own() noexcept;
  void write_at(std::string_view bytes, std::int64_t at, std::string_view file_name);

  std::string journal_path_;
  FileDescriptor journal_;  // this handle's own journal, once made
  PathIdentity own_{};
  std::uint64_t serial_ = 0;
  bool unfinished_ = false;
  std::int64_t base_length_ = 0;
  std::int64_t end_ = 0;  // where the next entry goes
  std::vector<Entry> entries_;
};

}  // namespace kalvent::platform
