// The advisory lock a byte file's handle holds on its open file (an OFD
// lock: another handle, in this process or another, waits for a lock that
// conflicts, while this one never waits for itself), and the claim that
// tells the other handles of this process that it is held for a sequence of
// calls: they are refused at once rather than wait for a lock that the
// thread waiting holds itself.
#pragma once

#include <cstdint>
#include <string_view>

#include <kalvent/platform/dos/files.h>

namespace kalvent::platform {

// The file a descriptor is open on, as the journal and the claims name it.
struct OpenFileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t birth = 0;  // creation time in ns where the file system keeps one, else 0
  bool operator==(const OpenFileIdentity&) const = default;
};
// "Bad file name or number" style failures name the file.
OpenFileIdentity identity_of_open_file(int fd, std::string_view name);

// Places the lock, waiting for other handles' locks; a file system that
// keeps no locks leaves the file unlocked.
void lock_descriptor(int fd, ByteFile::Lock kind, std::string_view name);

class FileLock {
 public:
  FileLock() = default;
  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock() { release_claim(); }

  ByteFile::Lock kind() const { return kind_; }
  bool held_for_calls() const { return claimed_; }
  // "File already open" when another handle of this process holds the file
  // for a sequence of calls in a way the lock conflicts with.
  void place(int fd, ByteFile::Lock kind, const OpenFileIdentity& file, std::string_view name);
  // The same, and the lock claimed for a sequence of calls until the next
  // place() or hold().
  void hold(int fd, ByteFile::Lock kind, const OpenFileIdentity& file, std::string_view name);
  // Closing the descriptor released the lock.
  void closed() {
    release_claim();
    kind_ = ByteFile::Lock::kNone;
  }

 private:
  void release_claim() noexcept;

  ByteFile::Lock kind_ = ByteFile::Lock::kNone;
  bool claimed_ = false;
  bool claimed_exclusive_ = false;
  OpenFileIdentity claimed_file_{};
};

}  // namespace kalvent::platform
