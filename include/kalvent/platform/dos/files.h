// Files as the old system saw them: byte access at positions counted from 1,
// text files read line by line or item by item. Names are DOS names. Every
// failure is a fatal error (fatal_error.h); files close on every path.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <kalvent/platform/api.h>
#include <kalvent/platform/file_descriptor.h>

namespace kalvent::platform {

class WorkFile;
class ByteFileCore;

// Byte access. Opening creates a missing file with length 0 and falls back
// to reading only when writing is refused.
//
// Small reads are served from a few cached blocks of the file, so that a
// caller reading a field at a time costs a copy, not a system call. Writes go
// to the file at once and into the cached blocks they touch. Bytes that other
// handles change after a block was cached are not seen until the blocks are
// forgotten; bytes past the cached end of the file are always read afresh.
//
// A handle that is moved from is closed; a handle assigned to first settles
// its own change (written, or rolled back) and removes its own journal.
class KALVENT_API ByteFile {
 public:
  explicit ByteFile(std::string_view dos_name);
  enum class Access { kReadWrite, kReadOnly };
  // kReadOnly opens an existing file for reading only: a missing one is
  // "File not found", and nothing is created.
  ByteFile(std::string_view dos_name, Access access);
  // The work file's bytes, read and written through its descriptor.
  explicit ByteFile(const WorkFile& file);
  ByteFile(ByteFile&& other) noexcept;
  ByteFile& operator=(ByteFile&& other) noexcept;
  ByteFile(const ByteFile&) = delete;
  ByteFile& operator=(const ByteFile&) = delete;
  // Held writes reach the file; a failure then has no one to report to, so
  // callers that must know call flush() or close() first.
  ~ByteFile();

  // Advisory locks on the whole file, held by this handle's open file:
  // another handle, in this process or another, waits for a lock that
  // conflicts, while this one never waits for itself. A handle of this
  // process that holds the file for a sequence of calls (hold_writes())
  // makes another handle's conflicting lock "File already open" at once
  // instead, since the thread waiting may be the one holding it. A file
  // system that keeps no locks leaves the file unlocked. kNone releases the
  // lock, after the held writes have reached the file.
  enum class Lock { kNone, kShared, kExclusive };
  void lock(Lock kind);
  Lock held_lock() const;

  // The cached blocks are dropped: the next reads see what others wrote.
  void forget_cached_bytes();

  // For the holder of the exclusive lock, for a sequence of calls: later
  // writes wait in memory (reads and length() see them) until flush(), a
  // lock of another kind, close(), or 256 KiB of them. They reach the file
  // from its end backwards, so that the head, where formats keep their
  // counts, is last.
  void hold_writes();
  void flush();

  // Changes that reach the file whole or not at all, even when the process
  // is killed (and, with ChangeDurability::kPowerLoss, when the power goes):
  // the bytes they overwrite go to a rollback journal beside the file first
  // (a journal bound to this file; see docs/dbase.md). Held writes always go
  // through it. recover_journal() rolls back a change of this file that was
  // killed, for a holder of either lock or none, through a descriptor of its
  // own where this one may not write; where it cannot be rolled back here
  // it is "Table needs recovery", and a journal that is not this file's is
  // left as it stands. begin_change() needs the exclusive lock. end_change()
  // puts the change on the file, unless the caller holds writes (then it
  // stays held, whole); abandon_change() drops what the change wrote and
  // what is held with it, and leaves what is held alone when the change
  // wrote nothing (a call refused before its first write loses none of the
  // calls before it). A rollback that fails leaves the journal pending for
  // the next open, and this handle changes nothing until it is rolled back.
  void recover_journal();
  void begin_change();
  // A change of this file and a companion together (a table and its memo
  // file), both under their exclusive locks: the companion's writes until
  // this change ends are held with this file's and reach both files through
  // this file's journal, whole or not at all; the change's end or abandon
  // settles both, and a pending journal of this file puts both back.
  void begin_change(ByteFile& companion);
  void end_change();
  void abandon_change() noexcept;

  // A read past the end returns only the bytes that exist. Positions below 1
  // fail with "Bad record number".
  std::string read(std::int64_t position, std::size_t count);
  std::string read(std::size_t count);
  // Fills as much of the buffer as the file has from the position; returns the count.
  std::size_t read_into(std::int64_t position, std::span<char> buffer);
  // The same from the file itself, for bytes read once: the cache is neither
  // used nor filled.
  std::size_t read_past_cache(std::int64_t position, std::span<char> buffer);
  void write(std::int64_t position, std::string_view bytes);
  void write(std::string_view bytes);
  // Inside a change (of this file, or of the file whose companion it is):
  // the file cut to `length` bytes after the writes before it, the bytes cut
  // saved in the journal first, so that a rollback gives them back. A length
  // at or past the end changes nothing; outside a change it is "Illegal
  // function call".
  void cut(std::int64_t length);

  // The position the next read or write at the current position uses.
  std::int64_t position() const;
  void seek(std::int64_t position);
  std::int64_t length() const;
  bool read_only() const;
  const std::string& name() const;
  void close();

 private:
  ByteFileCore& core() const;

  std::unique_ptr<ByteFileCore> core_;
};

// Where bytes written one piece after another go.
class KALVENT_API ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual void write(std::span<const char> bytes) = 0;
  void write(std::string_view bytes) { write(std::span<const char>(bytes.data(), bytes.size())); }
  // Texts would otherwise convert to both a span and a string_view.
  void write(const std::string& bytes) { write(std::string_view(bytes)); }
  void write(const char* text) { write(std::string_view(text)); }
};

// Buffered writes at a descriptor's position; the descriptor stays the
// caller's. Failures name the file.
class KALVENT_API FileWriter final : public ByteSink {
 public:
  FileWriter(int fd, std::string_view name);
  explicit FileWriter(const WorkFile& file);
  using ByteSink::write;
  void write(std::span<const char> bytes) override;
  void flush();
  // Later bytes go to another descriptor; the buffer must be flushed first.
  void retarget(int fd) { fd_ = fd; }

 private:
  void write_now(std::string_view bytes);

  int fd_;
  std::string name_;
  std::string buffer_;
};

// A file written from its start as a new, empty file. The bytes go to a
// staging file in the target's directory, which replaces the target whole at
// commit(); without a commit the target is left as it was.
class KALVENT_API NewFile final : public ByteSink {
 public:
  // Where the bytes wait for the commit. kUnnamed: a file without a name
  // (O_TMPFILE), so that a process killed while writing leaves nothing
  // behind; a file system that cannot make one gets a hidden file instead.
  // kHidden: always the hidden file (".kalvent-XXXXXX"), held by its
  // writer's lock; one a killed writer left goes at the next write there.
  enum class Staging { kUnnamed, kHidden };
  explicit NewFile(std::string_view dos_name);
  NewFile(std::string_view dos_name, Staging staging);
  // A file named by a host path (a program's command line), taken as it
  // stands: no DOS name mapping. Failures name the path as given.
  struct HostPath {
    std::string path;
  };
  explicit NewFile(const HostPath& target, Staging staging = Staging::kUnnamed);
  // A regular file the caller has just looked at (lstat) and opened for
  // writing, named by a host path that is no link: replaced as it stands,
  // with nothing looked up again. Failures name `name`.
  struct CheckedTarget {
    std::string path;
    std::uint32_t mode = 0;  // st_mode
    std::uint32_t owner = 0;
    std::uint32_t group = 0;
    std::uint64_t device = 0;
  };
  NewFile(std::string_view name, const CheckedTarget& target);
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;
  ~NewFile();

  using ByteSink::write;
  void write(std::span<const char> bytes) override;
  void commit();
  // Commits the files as a group: the new bytes of all of them reach the
  // disk before the first takes its name, with one flush of a file system
  // that makes all its files durable at once, else file after file. A file
  // that fails stays as it was and stops none of the others; the result
  // holds each file's failure, or null.
  static std::vector<std::exception_ptr> commit_together(std::span<NewFile* const> files);

 private:
  // The target, once its name is a host path.
  void open(const std::string& host_path, Staging staging);
  void open_hidden();
  // Gives the unnamed staging file a hidden name beside the target; false
  // when the link is refused.
  bool name_unnamed();
  void move_to_hidden();
  // Where the bytes wait: beside the target, in `directory_`.
  void open_staging(Staging staging);
  // The target's owner and mode on the staging file, and for a replaced
  // target its bytes on the disk.
  void settle();
  void take_over_target();
  void sync();
  // The staging file, settled, takes the target's name.
  void place();
  bool needs_sync() const { return replaces_existing_ && !synced_; }

  std::string name_;
  std::string target_path_;
  std::string directory_;
  // The staging file's name; empty while it has none.
  std::string staging_path_;
  FileDescriptor file_;
  FileWriter writer_;
  // What the new file takes over from the target it replaces.
  std::uint32_t mode_ = 0;
  bool replaces_existing_ = false;
  std::uint32_t owner_ = 0;
  std::uint32_t group_ = 0;
  std::uint64_t device_ = 0;
  bool synced_ = false;  // the staging file's bytes are on the disk
};

// A text file read line by line (lines end in LF or CR LF) or item by item
// (numbers and texts separated by commas, blanks or line ends).
class KALVENT_API TextReader {
 public:
  explicit TextReader(std::string_view dos_name);  // "File not found" when missing
  // The work file's text from its start, through its descriptor.
  explicit TextReader(const WorkFile& file);
  TextReader(const TextReader&) = delete;
  TextReader& operator=(const TextReader&) = delete;

  bool at_end();
  // "Input past end of file" when at the end.
  std::string read_line();
  // A text item, quotes removed when it was quoted.
  std::string read_item();
  // The same lines and items passed over, in memory that does not grow with
  // their length. skip_line gives the line's first character, '\0' for none.
  char skip_line();
  void skip_item();
  // "Overflow" for a number item longer than any number is written.
  double read_number();
  void close();

 private:
  int peek();
  int get();
  void fill();
  void skip_to_item();
  void skip_separator();
  // Calls keep(c) for each character of the item at the current place.
  template <typename Keep>
  void take_item(Keep keep);

  std::string name_;
  FileDescriptor file_;
  std::string buffer_;
  std::size_t next_ = 0;
  bool eof_ = false;
};

// Bytes read once, from start to end: standard input ("-"), a pipe, a FIFO,
// a device, or a file read that way.
class KALVENT_API InputStream {
 public:
  explicit InputStream(std::string_view dos_name);
  InputStream(const InputStream&) = delete;
  InputStream& operator=(const InputStream&) = delete;

  // Some bytes into the buffer, as many as come at once; 0 at the end.
  std::size_t read_some(std::span<char> buffer);
  const std::string& name() const { return name_; }

 private:
  std::string name_;
  FileDescriptor owned_;
  int fd_ = -1;
};

// The name that stands for standard input or output on a command line.
inline constexpr std::string_view kStandardStream = "-";

// A new file under the name holding the bytes, made whole beside it and
// then linked to the name, so that no one ever sees it in part and nothing
// that stands under the name (in any letter case) is touched: that is
// "File already exists".
KALVENT_API void create_file_whole(std::string_view dos_name, std::string_view bytes);

KALVENT_API bool file_exists(std::string_view dos_name);
// True when the name is a regular file, through links.
KALVENT_API bool names_regular_file(std::string_view dos_name);
// The length of the file under the name, through links; 0 for a missing
// name, a directory, a FIFO or a device. It only looks: nothing is opened.
KALVENT_API std::int64_t content_length(std::string_view dos_name);
KALVENT_API void delete_file(std::string_view dos_name);  // "File not found" when missing

}  // namespace kalvent::platform
