// How the table routines see one table: its header and fields
// decoded from the caller's arrays, and the checks they share.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <kalvent/toolkit/dbase.h>

namespace kalvent::toolkit::dbase {

inline constexpr std::size_t kHeaderBytes = 12;
inline constexpr std::size_t kDescriptorBytes = 18;
inline constexpr char kEndMark = 0x1A;

// Little-endian, whatever the host; missing bytes count as 0.
TableHeader DecodeHeader(std::string_view bytes);
std::array<char, kHeaderBytes> EncodeHeader(const TableHeader& header);
FieldDescriptor DecodeDescriptor(std::string_view bytes);

inline constexpr char kFieldListEnd = 0x0D;
inline constexpr char kBlankFlag = ' ';

// The whole part of (header length / 32 - 1), and none below 64: the most
// fields the header has room for. The 0x0D byte may end the list before.
inline int FieldCount(const TableHeader& header) {
  return header.header_length < 64 ? 0 : header.header_length / 32 - 1;
}

// dBASE 7 (versions 0x04 and 0x8C) lays out 48-byte descriptors.
inline bool HasLongDescriptors(const TableHeader& header) { return (header.version & 0x07) == 4; }

// The descriptors in the bytes from the file's start, up to the 0x0D byte
// or the most the header has room for; [0] unused.
std::vector<FieldDescriptor> DecodeFieldList(const TableHeader& header, std::string_view bytes);

struct Field {
  std::size_t length = 0;
  char type = '\0';
  int decimals = 0;
  std::string_view name;  // as the descriptor holds it, without its NUL bytes
};

// A view of the caller's arrays; it holds no copy of the descriptors, so
// that a routine called once per record allocates nothing.
struct TableLayout {
  TableHeader header{};
  int field_count = 0;
  std::span<const FieldDescriptor> descriptors;  // [0] unused; may hold fewer than the fields

  // Field i from 1; a field the arrays do not hold reads as zeros.
  Field field(int i) const {
    if (static_cast<std::size_t>(i) >= descriptors.size()) return {};
    const FieldDescriptor& descriptor = descriptors[static_cast<std::size_t>(i)];
    const std::string_view name(descriptor.name, sizeof descriptor.name);
    return {descriptor.length, descriptor.type, descriptor.decimals,
            name.substr(0, std::min(name.find('\0'), name.size()))};
  }

  std::size_t fields_length() const {
    // Fields the arrays do not hold add nothing.
    const std::size_t held =
        descriptors.empty() || field_count <= 0
            ? 0
            : std::min(static_cast<std::size_t>(field_count), descriptors.size() - 1);
    std::size_t total = 0;
    for (const FieldDescriptor& descriptor : descriptors.subspan(1, held)) {
      total += descriptor.length;
    }
    return total;
  }

  // The field bytes that lie inside a record: what is read of each one.
  std::size_t readable_length() const {
    const std::size_t inside =
        header.record_length > 1 ? static_cast<std::size_t>(header.record_length - 1) : 0;
    return std::min(fields_length(), inside);
  }

  // Fields that fill the record exactly, in 32-byte descriptors: writing one
  // record cannot reach into another.
  bool writable() const {
    // The header must hold its 32 bytes, the descriptors and the 0x0D, or
    // a record would land inside it.
    return !HasLongDescriptors(header) && header.header_length >= 32 * (field_count + 1) + 1 &&
           header.record_length > 0 &&
           fields_length() + 1 == static_cast<std::size_t>(header.record_length);
  }
};

// "Table layout not understood" unless the layout is writable.
void RequireWritable(const TableLayout& layout, std::string_view file_name);
// The same for the layout the file itself holds under the header's lengths,
// for the routines that are given no descriptors.
void RequireWritableFile(platform::ByteFile& file, const TableHeader& header);

// How one routine holds the table: under the caller's lock (LockTable),
// nothing to do, and the cached bytes are the file's; otherwise the cache is
// forgotten and the routine's own lock taken, and released when it ends.
// A change killed part-way is rolled back first, so that no routine reads
// or writes a torn table; kNone is for reads that must not wait for that.
class TableAccess {
 public:
  enum class Recovery { kNone, kFirst };
  TableAccess(platform::ByteFile& file, platform::ByteFile::Lock wanted,
              Recovery recovery = Recovery::kFirst);
  ~TableAccess();
  TableAccess(const TableAccess&) = delete;
  TableAccess& operator=(const TableAccess&) = delete;
  // Reads then go past the cache: each routine reads its bytes once.
  bool own_lock() const { return taken_; }

 private:
  platform::ByteFile& file_;
  bool taken_ = false;
};

// How a routine changes the table: under the exclusive lock, a change killed
// before rolled back, and its own writes reaching the file whole at commit()
// (or, under the caller's lock, held whole), or not at all when it fails.
class TableChange {
 public:
  explicit TableChange(platform::ByteFile& file)
      : access_(file, platform::ByteFile::Lock::kExclusive, TableAccess::Recovery::kFirst),
        file_(file) {
    file.begin_change();
  }
  // With the table's memo file: both under their exclusive locks, the
  // table's first, and both written through the table's journal.
  TableChange(platform::ByteFile& file, platform::ByteFile& memo);
  ~TableChange();
  TableChange(const TableChange&) = delete;
  TableChange& operator=(const TableChange&) = delete;
  void commit() {
    file_.end_change();
    committed_ = true;
  }
  const TableAccess& access() const { return access_; }

 private:
  TableAccess access_;
  platform::ByteFile& file_;
  platform::ByteFile* memo_ = nullptr;  // locked here, and released at the end
  bool committed_ = false;
};

// Fills as much of the buffer as the file has from the position, as
// ReadBytes reads; the count.
std::size_t ReadInto(platform::ByteFile& file, const TableAccess& access, std::int64_t position,
                     std::span<char> buffer);

// The header's first bytes as the file holds them now, read as ReadBytes reads.
TableHeader ReadHeader(platform::ByteFile& file, const TableAccess& access);

// A few bytes at the position, past the cache when the routine took its own
// lock (they are read once), through it under the caller's.
std::string ReadBytes(platform::ByteFile& file, const TableAccess& access, std::int64_t position,
                      std::size_t count);

// The file's whole records after the header, counted from its length.
std::int64_t WholeRecords(platform::ByteFile& file, const TableHeader& header);

// The header's count as the file holds it: 32 bits without a sign.
inline std::int64_t StoredCount(const TableHeader& header) {
  return static_cast<std::uint32_t>(header.record_count);
}

// The records a routine works on: the header's count where the file holds
// that many whole records, else the whole records it holds.
std::int64_t RecordsToWorkOn(platform::ByteFile& file, const TableHeader& header);

// The records before the end mark, counted or not, that an append follows:
// the count where the end mark or the file's end comes after the counted
// records, else the whole records up to the first whose flag is the end
// mark. "Bad record number" when the file does not hold its header.
std::int64_t RecordsBeforeEndMark(platform::ByteFile& file, const TableAccess& access,
                                  const TableHeader& header);

// "Table layout not understood" for a header no record can be found by: a
// record length below 1 or a header length below 33.
void RequireRecordLayout(const TableHeader& header, std::string_view file_name);

// "Bad record number" unless the file holds the first count records whole.
// It reads a byte where RequireRecordInFile asks the file's length: asking
// makes the kernel stamp every later write with a new time, which costs more
// than an append.
void RequireWholeRecords(platform::ByteFile& file, const TableAccess& access,
                         const TableHeader& header, std::int64_t count);

// "Bad record number" for a record past the one after the last whole record.
void RequireRecordInFile(double record, platform::ByteFile& file, const TableHeader& header);

// Negative slots end with "Bad file name or number".
[[noreturn]] void FailSlot(std::string_view file_name);
[[noreturn]] void FailRecordNumber(std::string_view file_name);

// Called once per record, so kept where the compiler can inline them.
inline TableLayout LayoutOf(std::int16_t slot, const TableHeaders& headers,
                            const TableDescriptors& descriptors, std::string_view file_name) {
  if (slot < 0) FailSlot(file_name);
  const auto index = static_cast<std::size_t>(slot);
  TableLayout layout;
  if (index < headers.size()) layout.header = headers[index];
  layout.field_count = FieldCount(layout.header);
  if (index < descriptors.size()) layout.descriptors = descriptors[index];
  // After LoadTableLayout the row holds exactly the fields before the 0x0D.
  if (!layout.descriptors.empty()) {
    layout.field_count =
        std::min(layout.field_count, static_cast<int>(layout.descriptors.size()) - 1);
  }
  return layout;
}

// The slot's header, the vector grown to hold it.
TableHeader& HeaderSlot(std::int16_t slot, TableHeaders& headers, std::string_view file_name);

// "Bad record number" below 1.
inline void RequireRecordNumber(double record, std::string_view file_name) {
  if (!(record >= 1)) FailRecordNumber(file_name);
}

// The position counted from 1 of the first field byte of the record, exact
// for every single-precision record number that a file can hold. (Single
// precision, as the old system computed it, misplaces records that lie past
// the first 16 MiB.)
inline double FieldPosition(double record, const TableHeader& header) {
  return (record - 1) * header.record_length + header.header_length + 2;
}

inline constexpr double kPastAnyFile = 0x1p62;

inline bool IsWhole(double value) {
  if (value > -kPastAnyFile && value < kPastAnyFile) {
    return static_cast<double>(static_cast<std::int64_t>(value)) == value;
  }
  return value == value;  // every double this large is whole; NaN is not
}

// A position as a file position, rounded to whole; "Bad record number"
// before the start of the file or past any file there can be.
std::int64_t RoundedFilePosition(double position, std::string_view file_name);
inline std::int64_t FilePosition(double position, std::string_view file_name) {
  if (position >= 1 && position < kPastAnyFile && IsWhole(position)) {
    return static_cast<std::int64_t>(position);
  }
  return RoundedFilePosition(position, file_name);
}

// Today's date in the header's year, month and day bytes.
void StampToday(TableHeader& header);

// The header written with its new count, and the date when stamped. 1 when
// the file's length did not fit the header before, else 0.
std::int16_t WriteHeader(std::int64_t count, bool stamp, platform::ByteFile& file,
                         TableHeader& header);
// The same without the length check.
void StoreHeader(std::int64_t count, bool stamp, platform::ByteFile& file, TableHeader& header);

}  // namespace kalvent::toolkit::dbase
