// The record door's reading side: a table's fields by name, its encoding,
// records read one at a time or a block of them under one lock.
#include <algorithm>
#include <span>

#include "toolkit/dbase/door_layout.h"
#include "toolkit/dbase/layout.h"
#include <kalvent/platform/codepage/ascii_case.h>
#include <kalvent/platform/fatal_error.h>
#include <kalvent/toolkit/dbase.h>
#include <kalvent/toolkit/text.h>

namespace kalvent::toolkit {

namespace {

using Lock = platform::ByteFile::Lock;

// Records of a block: about 256 KiB of them, one at least.
constexpr std::int64_t kBlockBytes = 256 * 1024;

// A loop, not find_last_not_of: that looks each byte up in the set with
// memchr, which was most of a text's cost.
std::string_view without_trailing_blanks_and_nuls(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\0')) --end;
  return text.substr(0, end);
}

std::string_view without_blanks(std::string_view text) {
  std::size_t first = 0;
  std::size_t end = text.size();
  while (first < end && text[first] == ' ') ++first;
  while (end > first && text[end - 1] == ' ') --end;
  return text.substr(first, end - first);
}

// The layout a routine found must still be the handle's, or the records
// would be read at other places.
void require_same_layout(const dbase::DoorLayout& door, const TableHeader& stored) {
  if (stored.header_length != door.header_length || stored.record_length != door.record_length) {
    platform::fail(platform::ErrorCode::kLayoutNotUnderstood, door.table_name);
  }
}

// File positions count from 1, as record numbers do, while field offsets count from 0 at the flag.
// With a header of 97 bytes and records of 20, record 3 has its flag at 97 + 2 * 20 + 1 = 138.
std::int64_t flag_position(const dbase::DoorLayout& door, std::int64_t record) {
  return door.header_length + (record - 1) * door.record_length + 1;
}

// The memo texts of one record's bytes, by field index.
void memos_of(const dbase::DoorLayout& door, std::string_view bytes, platform::ByteFile* memo,
              std::vector<std::string>& memos) {
  // One entry for each field, memo or not, so that a field's index finds its text; this also drops
  // the texts of a record read before.
  memos.assign(door.fields.size(), std::string());
  // Without a memo file the texts stay empty. The callers note the missing file in the record, and
  // Record::text fails on it when a memo is asked for.
  if (memo == nullptr) return;
  for (std::size_t i = 0; i < door.fields.size(); ++i) {
    const dbase::DoorField& field = door.fields[i];
    if (!field.memo) continue;
    const std::int64_t block = dbase::MemoBlock(bytes.substr(field.offset, field.length));
    if (block > 0) memos[i] = dbase::ReadMemo(*memo, door.memo_kind, block);
  }
}

}  // namespace

namespace dbase {

// The first of two names equal but for case wins. An unknown name fails here, so callers use the
// index without a check.
std::size_t DoorLayout::index_of(std::string_view name) const {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (platform::equal_ignoring_case(fields[i].name, name)) return i;
  }
  platform::fail(platform::ErrorCode::kIllegalFunctionCall, name);
}

// Takes the whole record's bytes, flag included, since field.offset counts from the flag.
// Character fields keep their leading blanks and lose trailing blanks and NULs; numbers, dates and
// logicals lose blanks at both ends, so "  42 " gives "42".
std::string FieldText(const DoorLayout& layout, const DoorField& field, std::string_view bytes) {
  const std::string_view value = bytes.substr(field.offset, field.length);
  std::string text;
  switch (field.type) {
    case 'C':
      if (!layout.codec.converts()) return std::string(without_trailing_blanks_and_nuls(value));
      layout.codec.to_utf8(without_trailing_blanks_and_nuls(value), text);
      return text;
    case 'N':
    case 'F':
    case 'D':
    case 'L':
      return std::string(without_blanks(value));
    default:
      // Other types come back byte for byte: a blank or NUL at their end may be part of the value.
      return std::string(value);
  }
}

}  // namespace dbase

// A record that holds no bytes yet counts as not deleted; the test for empty must come before the
// look at bytes_[0].
bool Record::deleted() const { return !bytes_.empty() && bytes_[0] == '*'; }

std::string Record::text(std::string_view field_name) const {
  if (!layout_) platform::fail(platform::ErrorCode::kIllegalFunctionCall, field_name);
  return text(layout_->index_of(field_name));
}

// Fields count from 0 here, unlike the values of Table::read. No file is touched: memo texts were
// taken along when the record was read, so the record can be asked after the lock is gone.
std::string Record::text(std::size_t field) const {
  if (!layout_ || field >= layout_->fields.size()) {
    platform::fail(platform::ErrorCode::kIllegalFunctionCall, layout_ ? layout_->table_name : "");
  }
  const dbase::DoorField& described = layout_->fields[field];
  if (!described.memo) return dbase::FieldText(*layout_, described, bytes_);
  const std::int64_t block =
      dbase::MemoBlock(std::string_view(bytes_).substr(described.offset, described.length));
  // This goes before the test for a missing memo file, so that a record without a memo in this
  // field reads as empty even when the file is not there.
  if (block <= 0) return {};
  if (memo_file_missing_) platform::fail(platform::ErrorCode::kFileNotFound, layout_->memo_name);
  std::string text;
  layout_->codec.to_utf8(field < memos_.size() ? memos_[field] : std::string(), text);
  return text;
}

Table::Table(std::string_view dos_name, platform::ByteFile::Access access)
    : Table(dos_name, access, TableOptions{}) {}

Table Table::Create(std::string_view dos_name, const std::vector<FieldDescriptor>& fields,
                    const TableOptions& options) {
  CreateTable(dos_name, fields, options);
  return Table(dos_name, platform::ByteFile::Access::kReadWrite, options);
}

// Needs the header, the descriptors and offsets_ worked out before. It builds a new layout rather
// than changing the old one, because records already handed out share the old one and go on
// reading their bytes by it.
void Table::work_out_door() {
  auto door = std::make_shared<dbase::DoorLayout>();
  door->table_name = name();
  door->header_length = header().header_length;
  door->record_length = header().record_length;
  // fields()[0] is unused, so the door's field 0 is fields()[1].
  for (std::size_t i = 1; i < fields().size(); ++i) {
    const FieldDescriptor& descriptor = fields()[i];
    dbase::DoorField field;
    field.name = TextBeforeNul(std::string_view(descriptor.name, sizeof descriptor.name));
    field.type = descriptor.type;
    field.offset = offsets_[i];
    field.length = descriptor.length;
    field.decimals = descriptor.decimals;
    // M is a memo in every version, G and P only where the version says FoxPro; elsewhere their
    // bytes are returned as they stand.
    field.memo =
        descriptor.type == 'M' || ((descriptor.type == 'G' || descriptor.type == 'P') &&
                                   dbase::MemoKindOf(header().version) == dbase::MemoKind::kFoxPro);
    door->fields.push_back(std::move(field));
  }
  // The header's language driver byte, at offset 29 from 0. A file too short to have it counts as
  // 0.
  const std::string driver = file_.read(30, 1);
  door->encoding = dbase::ResolveEncoding(
      name(), options_.encoding, driver.empty() ? 0 : static_cast<std::uint8_t>(driver[0]));
  door->codec = dbase::TextCodec(door->encoding.name);
  if (std::any_of(door->fields.begin(), door->fields.end(),
                  [](const dbase::DoorField& field) { return field.memo; })) {
    door->memo_kind = dbase::MemoKindOf(header().version);
    if (door->memo_kind == dbase::MemoKind::kNone) {
      // Memo fields in a table whose version does not say so: the file tells.
      door->memo_kind = platform::names_regular_file(dbase::SiblingName(name(), "FPT"))
                            ? dbase::MemoKind::kFoxPro
                            : dbase::MemoKind::kDbase3;
    }
    door->memo_name = dbase::MemoFileName(name(), door->memo_kind);
  }
  // An open memo file stays open while its name is the same. Under a new name it is closed, so
  // that memo_file() opens the right one; the comparison needs the old door_, so it comes before
  // the assignment.
  if (memo_ && (!door_ || door_->memo_name != door->memo_name)) memo_.reset();
  door_ = std::move(door);
}

std::string Table::encoding() const { return door_->encoding.name; }

std::string Table::encoding_source() const {
  return std::string(dbase::SourceName(door_->encoding.source));
}

std::string Table::memo_file_name() const { return door_->memo_name; }

std::vector<std::string> Table::field_names() const {
  std::vector<std::string> names;
  for (const dbase::DoorField& field : door_->fields) names.push_back(field.name);
  return names;
}

// Opens the memo file at first need, with the table's own access, and keeps it in memo_, which
// owns it. Null means no memo fields or no such file; that answer is not kept, so a file that
// turns up later is found by the next call.
platform::ByteFile* Table::memo_file() {
  if (memo_) return memo_.get();
  if (!door_->has_memos() || !platform::names_regular_file(door_->memo_name)) return nullptr;
  memo_ = std::make_unique<platform::ByteFile>(
      door_->memo_name, file_.read_only() ? platform::ByteFile::Access::kReadOnly
                                          : platform::ByteFile::Access::kReadWrite);
  return memo_.get();
}

// The record's bytes_ must be filled first: the block numbers are taken from them.
void Table::read_memos(Record& record) {
  if (!door_->has_memos()) return;
  platform::ByteFile* memo = memo_file();
  record.memo_file_missing_ = memo == nullptr;
  memos_of(*door_, record.bytes_, memo, record.memos_);
}

void Table::lock() {
  LockTable(file_);
  // Another program may have changed the memo file while the table was not locked, so what was
  // cached of it no longer counts.
  if (memo_) memo_->forget_cached_bytes();
}

void Table::unlock() {
  UnlockTable(file_);
  if (memo_ && memo_->held_lock() != Lock::kNone) memo_->lock(Lock::kNone);
}

// The header is read anew under the lock, so a record appended by another program is found
// although count_ does not know it. The lock lasts to the end of the method, which keeps the
// record and its memos of one state. Deleted records are returned too.
Record Table::get(std::int64_t record) {
  dbase::RequireRecordNumber(static_cast<double>(record), name());
  Record result;
  result.layout_ = door_;
  result.number_ = record;
  const dbase::TableAccess access(file_, Lock::kShared);
  const TableHeader stored = dbase::ReadHeader(file_, access);
  require_same_layout(*door_, stored);
  if (record > dbase::StoredCount(stored)) dbase::FailRecordNumber(name());
  result.bytes_.resize(static_cast<std::size_t>(door_->record_length));
  // A record the file holds whole; the count alone may claim more.
  if (dbase::ReadInto(file_, access, flag_position(*door_, record), result.bytes_) <
      result.bytes_.size()) {
    dbase::FailRecordNumber(name());
  }
  // Only for a lock taken by this call: under the caller's Table::lock() the cached bytes were
  // dropped when that lock began.
  if (access.own_lock() && memo_) memo_->forget_cached_bytes();
  read_memos(result);
  return result;
}

// Only the first call reads; a later one goes on from the current record and does not start again
// at the first.
RecordRange::iterator RecordRange::begin() {
  if (!started_) {
    started_ = true;
    current_.layout_ = table_->door_;
    read_block();
  }
  return iterator(this);
}

void RecordRange::advance() {
  if (done_) return;
  if (++in_block_ >= block_records_) {
    read_block();
    return;
  }
  const auto length = static_cast<std::size_t>(table_->door_->record_length);
  current_.bytes_.assign(block_, in_block_ * length, length);
  // next_ is already the record after the block. For a block of records 1 to 100 next_ is 101, and
  // at in_block_ 3 the number is 101 - (100 - 3) = 4.
  current_.number_ = next_ - static_cast<std::int64_t>(block_records_ - in_block_);
  // Swapped, not copied: the range only goes forward, so the block's entry is not needed again.
  if (!block_memos_.empty()) current_.memos_.swap(block_memos_[in_block_]);
}

// Loads the records from next_ on and makes the first of them current. Each block has its own
// shared lock, released before the caller sees a record, so writers can get in between blocks; the
// layout and the count are therefore checked again each time.
void RecordRange::read_block() {
  Table& table = *table_;
  const dbase::DoorLayout& door = *table.door_;
  {
    const dbase::TableAccess access(table.file_, Lock::kShared);
    const TableHeader stored = dbase::ReadHeader(table.file_, access);
    require_same_layout(door, stored);
    const std::int64_t count = dbase::StoredCount(stored);
    const std::int64_t per_block = std::max<std::int64_t>(1, kBlockBytes / door.record_length);
    // With records of 100 bytes a block takes 262144 / 100 = 2621. Of 3000 records the first block
    // has 2621, the second 3000 - 2622 + 1 = 379, and the third comes to 0, which ends the range.
    const std::int64_t records = std::min(per_block, count - next_ + 1);
    if (records <= 0) {
      done_ = true;
      return;
    }
    block_.resize(static_cast<std::size_t>(records * door.record_length));
    const std::size_t got =
        dbase::ReadInto(table.file_, access, flag_position(door, next_), block_);
    // The file may end before the count does: only records read whole are shown, and a part of one
    // at the end is dropped.
    block_records_ = got / static_cast<std::size_t>(door.record_length);
    if (block_records_ == 0) {
      done_ = true;
      return;
    }
    block_memos_.clear();
    if (door.has_memos()) {
      if (access.own_lock() && table.memo_) table.memo_->forget_cached_bytes();
      platform::ByteFile* memo = table.memo_file();
      current_.memo_file_missing_ = memo == nullptr;
      block_memos_.resize(block_records_);
      const auto length = static_cast<std::size_t>(door.record_length);
      for (std::size_t i = 0; i < block_records_; ++i) {
        memos_of(door, std::string_view(block_).substr(i * length, length), memo, block_memos_[i]);
      }
    }
  }
  // Moved by the records got, not by those asked for, so that no record is skipped after a short
  // read.
  next_ += static_cast<std::int64_t>(block_records_);
  in_block_ = 0;
  const auto length = static_cast<std::size_t>(door.record_length);
  current_.bytes_.assign(block_, 0, length);
  current_.number_ = next_ - static_cast<std::int64_t>(block_records_);
  if (!block_memos_.empty()) current_.memos_.swap(block_memos_[0]);
}

}  // namespace kalvent::toolkit
