#include "toolkit/dbase/layout.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <span>

#include <kalvent/platform/fatal_error.h>
#include <kalvent/platform/machine.h>

namespace kalvent::toolkit::dbase {

namespace {

// Past the end reads as 0, so a cut-off descriptor still decodes.
std::uint8_t byte_at(std::string_view bytes, std::size_t index) {
  return index < bytes.size() ? static_cast<std::uint8_t>(bytes[index]) : 0;
}

// Least significant byte first, so the loop runs from the last byte down: 01 02 gives 2 * 256 + 1
// = 513. The cast to an unsigned byte keeps a negative char from setting the higher bits. Four
// bytes are the most that fit.
std::uint32_t unsigned_in(std::span<const char> bytes) {
  std::uint32_t value = 0;
  for (std::size_t i = bytes.size(); i-- > 0;) {
    value = (value << 8) | static_cast<std::uint8_t>(bytes[i]);
  }
  return value;
}

void put_unsigned(std::span<char> bytes, std::uint32_t value) {
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(value >> (8 * i));
}

}  // namespace

TableHeader DecodeHeader(std::string_view bytes) {
  // Read once per record under a caller's lock: the missing bytes padded
  // first, so that no byte is tested against the end.
  std::array<char, kHeaderBytes> padded{};
  std::copy_n(bytes.data(), std::min(bytes.size(), padded.size()), padded.data());
  const std::span<const char> all(padded);
  TableHeader header{};
  header.version = static_cast<std::uint8_t>(padded[0]);
  header.year = static_cast<std::uint8_t>(padded[1]);
  header.month = static_cast<std::uint8_t>(padded[2]);
  header.day = static_cast<std::uint8_t>(padded[3]);
  // The count and both lengths are signed: four FF bytes read as -1, so users of these values must
  // expect negative ones.
  header.record_count = std::bit_cast<std::int32_t>(unsigned_in(all.subspan(4, 4)));
  header.header_length =
      std::bit_cast<std::int16_t>(static_cast<std::uint16_t>(unsigned_in(all.subspan(8, 2))));
  header.record_length =
      std::bit_cast<std::int16_t>(static_cast<std::uint16_t>(unsigned_in(all.subspan(10, 2))));
  return header;
}

std::array<char, kHeaderBytes> EncodeHeader(const TableHeader& header) {
  std::array<char, kHeaderBytes> bytes{};
  const std::span<char> all(bytes);
  put_unsigned(all.subspan(0, 1), header.version);
  put_unsigned(all.subspan(1, 1), header.year);
  put_unsigned(all.subspan(2, 1), header.month);
  put_unsigned(all.subspan(3, 1), header.day);
  put_unsigned(all.subspan(4, 4), std::bit_cast<std::uint32_t>(header.record_count));
  put_unsigned(all.subspan(8, 2), std::bit_cast<std::uint16_t>(header.header_length));
  put_unsigned(all.subspan(10, 2), std::bit_cast<std::uint16_t>(header.record_length));
  return bytes;
}

FieldDescriptor DecodeDescriptor(std::string_view bytes) {
  FieldDescriptor descriptor{};
  for (std::size_t i = 0; i < sizeof descriptor.name; ++i) {
    descriptor.name[i] = static_cast<char>(byte_at(bytes, i));
  }
  descriptor.type = static_cast<char>(byte_at(bytes, 11));
  for (std::size_t i = 0; i < sizeof descriptor.reserved; ++i) {
    descriptor.reserved[i] = byte_at(bytes, 12 + i);
  }
  descriptor.length = byte_at(bytes, 16);
  descriptor.decimals = byte_at(bytes, 17);
  return descriptor;
}

// Entry 0 stays blank so that field i is entry i, with its descriptor at offset 32 * i; the number
// of fields is size() - 1. The list stops at the end byte or at FieldCount, whichever comes first,
// and descriptors beyond the given bytes come out as zeros.
std::vector<FieldDescriptor> DecodeFieldList(const TableHeader& header, std::string_view bytes) {
  std::vector<FieldDescriptor> fields(1);
  const int most = FieldCount(header);
  for (int i = 1; i <= most; ++i) {
    const auto at = 32 * static_cast<std::size_t>(i);
    if (at < bytes.size() && bytes[at] == kFieldListEnd) break;
    fields.push_back(DecodeDescriptor(at < bytes.size() ? bytes.substr(at) : std::string_view()));
  }
  return fields;
}

void RequireWritable(const TableLayout& layout, std::string_view file_name) {
  if (!layout.writable()) platform::fail(platform::ErrorCode::kLayoutNotUnderstood, file_name);
}

// Reads the field list from the file itself and applies the same test as RequireWritable to it,
// for callers that have only a header.
void RequireWritableFile(platform::ByteFile& file, const TableHeader& header) {
  const std::size_t list_length =
      header.header_length > 0 ? static_cast<std::size_t>(header.header_length) : 0;
  const std::vector<FieldDescriptor> fields = DecodeFieldList(header, file.read(1, list_length));
  TableLayout layout;
  layout.header = header;
  layout.field_count = static_cast<int>(fields.size()) - 1;
  layout.descriptors = fields;
  RequireWritable(layout, file.name());
}

TableAccess::TableAccess(platform::ByteFile& file, platform::ByteFile::Lock wanted,
                         Recovery recovery)
    : file_(file) {
  using Lock = platform::ByteFile::Lock;
  // A read-only file gets a shared lock even when an exclusive one was asked for.
  if (file.read_only()) wanted = Lock::kShared;
  const Lock held = file.held_lock();
  // Under the caller's lock the journal was seen to when it was taken.
  if (held == Lock::kExclusive || held == wanted) return;
  // Bytes cached before the lock may be out of date, so they are dropped before anything is read
  // under it.
  file.forget_cached_bytes();
  file.lock(wanted);
  taken_ = true;
  if (recovery == Recovery::kNone) return;
  try {
    file.recover_journal();
  } catch (...) {
    // A constructor that throws never has its destructor run, so the lock must be released here.
    file.lock(Lock::kNone);
    throw;
  }
}

TableAccess::~TableAccess() {
  if (!taken_) return;
  try {
    file_.lock(platform::ByteFile::Lock::kNone);
  } catch (...) {
    // Unlocking fails only for a file that is gone; closing releases it.
  }
}

TableChange::TableChange(platform::ByteFile& file, platform::ByteFile& memo)
    : access_(file, platform::ByteFile::Lock::kExclusive, TableAccess::Recovery::kFirst),
      file_(file) {
  using Lock = platform::ByteFile::Lock;
  if (memo.held_lock() != Lock::kExclusive) {
    memo.forget_cached_bytes();
    memo.lock(Lock::kExclusive);
    // Under the caller's lock the memo file stays locked with the table.
    if (access_.own_lock()) memo_ = &memo;
  }
  try {
    file.begin_change(memo);
  } catch (...) {
    if (memo_ != nullptr) memo.lock(Lock::kNone);
    throw;
  }
}

TableChange::~TableChange() {
  if (!committed_) file_.abandon_change();
  if (memo_ == nullptr) return;
  try {
    memo_->lock(platform::ByteFile::Lock::kNone);
  } catch (...) {
    // Unlocking fails only for a file that is gone; closing releases it.
  }
}

std::string ReadBytes(platform::ByteFile& file, const TableAccess& access, std::int64_t position,
                      std::size_t count) {
  if (!access.own_lock()) return file.read(position, count);
  std::string bytes(count, '\0');
  // Cut to what was read: the result is shorter than count at the end of the file, and empty
  // beyond it.
  bytes.resize(file.read_past_cache(position, bytes));
  return bytes;
}

std::size_t ReadInto(platform::ByteFile& file, const TableAccess& access, std::int64_t position,
                     std::span<char> buffer) {
  return access.own_lock() ? file.read_past_cache(position, buffer)
                           : file.read_into(position, buffer);
}

TableHeader ReadHeader(platform::ByteFile& file, const TableAccess& access) {
  std::array<char, 32> bytes{};
  // Under the routine's own lock the header's whole first 32 bytes, which a
  // change's journal checks its table by: read now, they need no read of
  // their own there. Under the caller's the 12 that the held header holds.
  const std::size_t got = access.own_lock()
                              ? file.read_past_cache(1, bytes)
                              : file.read_into(1, std::span(bytes).first(kHeaderBytes));
  return DecodeHeader(std::string_view(bytes.data(), got));
}

std::int64_t WholeRecords(platform::ByteFile& file, const TableHeader& header) {
  if (header.record_length <= 0) return 0;
  // A negative header length counts as 0, and a partial record at the end is left out: 200 bytes
  // with a 129-byte header and 30-byte records hold 2.
  const std::int64_t after_header = file.length() - std::max<std::int64_t>(0, header.header_length);
  return after_header > 0 ? after_header / header.record_length : 0;
}

std::int64_t RecordsToWorkOn(platform::ByteFile& file, const TableHeader& header) {
  return std::min(StoredCount(header), WholeRecords(file, header));
}

std::int64_t RecordsBeforeEndMark(platform::ByteFile& file, const TableAccess& access,
                                  const TableHeader& header) {
  const std::int64_t count = StoredCount(header);
  const std::int64_t start = header.header_length;
  const std::int64_t length = header.record_length;
  // Most tables: three bytes, the counted records' last, the end mark and
  // where the file ends, without asking the file's length.
  const std::int64_t counted_end = start + count * length;
  if (counted_end >= 1) {
    std::array<char, 3> bytes{};
    const std::string_view probe(bytes.data(), ReadInto(file, access, counted_end, bytes));
    const bool ends_after_count =
        probe.size() == 1 ||
        (probe.size() >= 2 && (probe[1] == kEndMark || (probe.size() == 2 && length > 1)));
    if (ends_after_count) return count;
  }
  // A count behind or past the file's records: the file's length tells.
  const std::int64_t whole = WholeRecords(file, header);
  const std::int64_t counted = std::min(count, whole);
  RequireWholeRecords(file, access, header, counted);
  if (counted == whole || length <= 0) return counted;
  // Records another writer left past the count, up to the end mark.
  const std::int64_t per_read = std::max<std::int64_t>(1, (64 * 1024) / length);
  std::vector<char> bytes(static_cast<std::size_t>(std::min(per_read, whole - counted) * length));
  for (std::int64_t record = counted + 1; record <= whole;) {
    const std::int64_t records = std::min(per_read, whole - record + 1);
    const std::size_t got =
        ReadInto(file, access, start + (record - 1) * length + 1,
                 std::span<char>(bytes.data(), static_cast<std::size_t>(records * length)));
    for (std::int64_t i = 0; i < records; ++i) {
      const auto flag = static_cast<std::size_t>(i * length);
      if (flag >= got) return record + i - 1;
      if (bytes[flag] == kEndMark) return record + i - 1;
    }
    record += records;
  }
  return whole;
}

void RequireRecordLayout(const TableHeader& header, std::string_view file_name) {
  if (header.record_length < 1 || header.header_length < 33) {
    platform::fail(platform::ErrorCode::kLayoutNotUnderstood, file_name);
  }
}

void RequireWholeRecords(platform::ByteFile& file, const TableAccess& access,
                         const TableHeader& header, std::int64_t count) {
  // Position of the last byte of record count: 129 + 3 * 30 = 219 for the third. It is worked out
  // in 64 bits because the product can pass 32.
  const std::int64_t last_byte =
      std::int64_t{header.header_length} + count * std::int64_t{header.record_length};
  if (last_byte < 1) FailRecordNumber(file.name());
  // Under the caller's lock the length is known without asking the file.
  // Under the routine's own, three bytes: the last record's last, the end
  // mark and where the file ends, so that a change's journal has the bytes
  // and the length it needs without reading them again.
  const bool whole = access.own_lock() ? !ReadBytes(file, access, last_byte, 3).empty()
                                       : file.length() >= last_byte;
  if (!whole) FailRecordNumber(file.name());
}

void RequireRecordInFile(double record, platform::ByteFile& file, const TableHeader& header) {
  // One past the last whole record is still accepted: with 10 in the file, 11 passes and 12 fails.
  if (record > static_cast<double>(WholeRecords(file, header)) + 1) {
    FailRecordNumber(file.name());
  }
}

void FailSlot(std::string_view file_name) {
  platform::fail(platform::ErrorCode::kBadFileName, file_name);
}

void FailRecordNumber(std::string_view file_name) {
  platform::fail(platform::ErrorCode::kBadRecordNumber, file_name);
}

std::int64_t RoundedFilePosition(double position, std::string_view file_name) {
  const double whole = std::nearbyint(position);
  // Written as a negated range so that NaN, which fails both comparisons, is refused too. The test
  // must come before the cast, which is undefined for values out of range. Under the default
  // rounding 0.5 becomes 0 and is refused.
  if (!(whole >= 1 && whole < kPastAnyFile)) FailRecordNumber(file_name);
  return static_cast<std::int64_t>(whole);
}

TableHeader& HeaderSlot(std::int16_t slot, TableHeaders& headers, std::string_view file_name) {
  if (slot < 0) FailSlot(file_name);
  const auto index = static_cast<std::size_t>(slot);
  // Slot 5 of an empty list makes 6 entries. Growing may move the entries, so a reference from an
  // earlier call should not be kept across this one.
  if (headers.size() <= index) headers.resize(index + 1, TableHeader{});
  return headers[index];
}

void StampToday(TableHeader& header) {
  const platform::Date today = platform::machine().today();
  // Years since 1900, as every other reader takes the byte: the year's two
  // last digits would date a table of 2005 to 1905.
  header.year = static_cast<std::uint8_t>(std::clamp(today.year - 1900, 0, 255));
  header.month = static_cast<std::uint8_t>(today.month);
  header.day = static_cast<std::uint8_t>(today.day);
}

std::int16_t WriteHeader(std::int64_t count, bool stamp, platform::ByteFile& file,
                         TableHeader& header) {
  const std::int64_t expected = std::int64_t{header.header_length} + 1 +
                                std::int64_t{header.record_length} * StoredCount(header);
  const std::int16_t result = file.length() != expected ? 1 : 0;
  StoreHeader(count, stamp, file, header);
  return result;
}

void StoreHeader(std::int64_t count, bool stamp, platform::ByteFile& file, TableHeader& header) {
  if (stamp) StampToday(header);
  header.record_count = std::bit_cast<std::int32_t>(static_cast<std::uint32_t>(count));
  const std::array<char, kHeaderBytes> bytes = EncodeHeader(header);
  file.write(1, std::string_view(bytes.data(), bytes.size()));
}

}  // namespace kalvent::toolkit::dbase
