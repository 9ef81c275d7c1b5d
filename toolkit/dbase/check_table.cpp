// CheckTable: every rule the table routines rely on, the first fault named.
#include <string>

#include "toolkit/dbase/encoding.h"
#include "toolkit/dbase/layout.h"
#include "toolkit/dbase/memo.h"
#include <kalvent/platform/fatal_error.h>
#include <kalvent/toolkit/dbase.h>

namespace kalvent::toolkit {

namespace {

// High half first, then low: byte 26 gives digits 1 and A, so 0x1A. Taking the byte unsigned keeps
// both indexes within 0-15 for bytes from 0x80 up.
std::string hex(unsigned char byte) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  return std::string("0x") + kDigits[byte >> 4] + kDigits[byte & 15];
}

// The name runs to its first zero byte, or fills the whole array when there is none.
std::string field_name(const FieldDescriptor& field) {
  const std::string_view name(field.name, sizeof field.name);
  return std::string(name.substr(0, std::min(name.find('\0'), name.size())));
}

}  // namespace

// A fault inside the file comes back as text, while a name with no regular file behind it raises
// an error. The checks run in a fixed order because each one leans on those before it: lengths
// before offsets, offsets before records.
std::string CheckTable(std::string_view dos_name) {
  if (!platform::names_regular_file(dos_name)) {
    platform::fail(platform::ErrorCode::kFileNotFound, dos_name);
  }
  platform::ByteFile file(dos_name, platform::ByteFile::Access::kReadOnly);
  const dbase::TableAccess access(file, platform::ByteFile::Lock::kShared);
  const std::int64_t length = file.length();
  if (length < 32) return "header: the file is " + std::to_string(length) + " bytes, under 32";
  const TableHeader header = dbase::ReadHeader(file, access);
  // 33 is the 32-byte header plus the 0x0D mark, and a record holds at least its deletion flag.
  // The divisor further down relies on the record length being at least 1.
  if (header.header_length < 33 || header.record_length < 1) {
    return "layout: header length " + std::to_string(header.header_length) + ", record length " +
           std::to_string(header.record_length);
  }
  if (dbase::HasLongDescriptors(header)) return "layout: dBASE 7 descriptors of 48 bytes";
  const std::string head = file.read(1, static_cast<std::size_t>(header.header_length));
  if (static_cast<std::int64_t>(head.size()) < header.header_length) {
    return "layout: the file ends inside its header";
  }
  const std::vector<FieldDescriptor> fields = dbase::DecodeFieldList(header, head);
  // Entry 0 of the list stands for the header's own 32 bytes, so two fields make three entries and
  // the mark is due at offset 96. The bound is tested first, which keeps the index inside head.
  const std::size_t end = 32 * fields.size();
  if (end >= head.size() || head[end] != dbase::kFieldListEnd) {
    return "layout: no 0x0D after the last field descriptor";
  }
  // Starts at 1 for the deletion flag: fields of 10 and 8 bytes fill a record of 19.
  std::int64_t filled = 1;
  for (std::size_t i = 1; i < fields.size(); ++i) filled += fields[i].length;
  if (filled != header.record_length) {
    return "layout: the fields fill " + std::to_string(filled) + " bytes of a record of " +
           std::to_string(header.record_length);
  }
  const std::int64_t count = dbase::StoredCount(header);
  const std::int64_t records_end = header.header_length + count * header.record_length;
  if (records_end > length) {
    return "count: the header counts " + std::to_string(count) + " records, the file holds " +
           std::to_string(dbase::WholeRecords(file, header));
  }
  // Many tables end after their last record with no end mark.
  if (records_end < length) {
    // File positions count from 1. With a 97-byte header and 3 records of 25 bytes, records_end is
    // 172 and the mark is byte 173.
    const std::string mark = file.read(records_end + 1, 1);
    if (mark[0] != dbase::kEndMark) {
      return "end mark: the byte after record " + std::to_string(count) + " is " +
             hex(static_cast<unsigned char>(mark[0])) + ", not 0x1A";
    }
  }
  // Memo fields and the file they point into.
  const dbase::MemoKind kind = dbase::MemoKindOf(header.version);
  std::vector<std::size_t> memo_fields;
  std::vector<std::size_t> offsets(fields.size(), 0);
  // The offset moves on by the current field's length before i does. Fields of 10 and 8 bytes get
  // offsets 1 and 11.
  for (std::size_t i = 1, at = 1; i < fields.size(); at += fields[i].length, ++i) {
    offsets[i] = at;
    if (fields[i].type == 'M') memo_fields.push_back(i);
  }
  const std::string memo_name = dbase::MemoFileName(
      dos_name, kind == dbase::MemoKind::kNone ? dbase::MemoKind::kDbase3 : kind);
  std::unique_ptr<platform::ByteFile> memo;
  // A missing memo file is no fault yet; it becomes one when a record points into it.
  if (!memo_fields.empty() && platform::names_regular_file(memo_name)) {
    memo = std::make_unique<platform::ByteFile>(memo_name, platform::ByteFile::Access::kReadOnly);
  }
  const auto length_of_record = static_cast<std::size_t>(header.record_length);
  // Records are read in pieces of up to 256 KiB: for 25-byte records that is 10485 at a time.
  const std::int64_t per_piece = std::max<std::int64_t>(1, (256 * 1024) / header.record_length);
  std::string piece;
  // The inner loop advances record, so the header of this loop has no step.
  for (std::int64_t record = 1; record <= count;) {
    const std::int64_t records = std::min(per_piece, count - record + 1);
    piece.resize(static_cast<std::size_t>(records) * length_of_record);
    dbase::ReadInto(file, access, header.header_length + (record - 1) * header.record_length + 1,
                    piece);
    for (std::int64_t i = 0; i < records; ++i, ++record) {
      const std::string_view bytes = std::string_view(piece).substr(
          static_cast<std::size_t>(i) * length_of_record, length_of_record);
      if (bytes[0] != ' ' && bytes[0] != '*') {
        return "flags: record " + std::to_string(record) + " has the flag " +
               hex(static_cast<unsigned char>(bytes[0]));
      }
      for (const std::size_t field : memo_fields) {
        const std::int64_t block =
            dbase::MemoBlock(bytes.substr(offsets[field], fields[field].length));
        const std::string where =
            "memo: record " + std::to_string(record) + " field " + field_name(fields[field]);
        if (block < 0) return where + " holds no block number";
        // Block 0 means the record has no memo. Skipping it here lets a table with unused memo
        // fields pass without a memo file.
        if (block == 0) continue;
        if (!memo) return where + " points into " + memo_name + ", which is missing";
        // Compares where the block starts with the file's length. With 512-byte blocks, block 3
        // starts at 1536 and needs a file longer than that.
        if (block * dbase::MemoBlockSize(*memo, kind) >= memo->length()) {
          return where + " points at block " + std::to_string(block) + ", past the end of " +
                 memo_name;
        }
      }
    }
  }
  return {};
}

}  // namespace kalvent::toolkit
