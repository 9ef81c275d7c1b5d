// The record door's writing side: one field set, a record added, the
// deletion flag, each one change of the table (and its memo file).
#include <optional>
#include <span>

#include "toolkit/dbase/door_layout.h"
#include "toolkit/dbase/field_text.h"
#include "toolkit/dbase/layout.h"
#include <kalvent/platform/fatal_error.h>
#include <kalvent/toolkit/dbase.h>

namespace kalvent::toolkit {

namespace {

dbase::Field field_of(const dbase::DoorField& field) {
  return {field.length, field.type, field.decimals, field.name};
}

// Offsets were worked out when the table was opened, so a header whose lengths have changed since
// would send writes to the wrong bytes. Callers compare against a header read again within the
// change.
void require_same_layout(const dbase::DoorLayout& door, const TableHeader& stored) {
  if (stored.header_length != door.header_length || stored.record_length != door.record_length) {
    platform::fail(platform::ErrorCode::kLayoutNotUnderstood, door.table_name);
  }
}

// Positions count from 1: with a 97-byte header and 25-byte records, record 2 has its flag at 97 +
// 25 + 1 = 123. Adding a field's offset gives the field's own position.
std::int64_t flag_position(const dbase::DoorLayout& door, std::int64_t record) {
  return door.header_length + (record - 1) * door.record_length + 1;
}

// As many whole characters as fit: a UTF-8 letter is not cut in two.
std::string_view cut_to(std::string_view text, std::size_t length, bool utf8) {
  if (text.size() <= length) return text;
  // text[end] is the first byte dropped. While it continues a letter, the cut moves back: "né" (6E
  // C3 A9) cut to 2 bytes steps from A9 to C3 and keeps only "n".
  std::size_t end = length;
  if (utf8) {
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  }
  return text.substr(0, end);
}

// The change of one call: with the memo file when the call writes a memo.
class DoorChange {
 public:
  DoorChange(platform::ByteFile& table, platform::ByteFile* memo) {
    if (memo != nullptr) {
      change_.emplace(table, *memo);
    } else {
      change_.emplace(table);
    }
  }
  const dbase::TableAccess& access() const { return change_->access(); }
  void commit() { change_->commit(); }

 private:
  // Optional only so that the constructor can pick one of two forms; it is filled in either case,
  // so access and commit may dereference it.
  std::optional<dbase::TableChange> change_;
};

}  // namespace

// Changes the record's bytes in memory, which the caller then writes; only memo text goes straight
// to its file. The caller must pass a memo file whenever a memo field gets text.
void Table::put_value(std::string& record_bytes, std::size_t index, std::string_view value,
                      bool held, platform::ByteFile* memo) {
  const dbase::DoorLayout& door = *door_;
  const dbase::DoorField& field = door.fields[index];
  const std::span<char> out(record_bytes.data() + field.offset, field.length);
  std::string bytes;
  if (field.memo || field.type == 'C') {
    // Text the table's encoding cannot hold is a type mismatch. Other field types skip this
    // conversion.
    if (!door.codec.from_utf8(value, bytes)) {
      platform::fail(platform::ErrorCode::kTypeMismatch, field.name);
    }
  }
  if (field.memo) {
    // Readers of other kinds are served; only dBASE III memos are written.
    if (door.memo_kind != dbase::MemoKind::kDbase3 || field.length != 10) {
      platform::fail(platform::ErrorCode::kLayoutNotUnderstood, door.memo_name);
    }
    // An empty value stores block 0 and leaves the memo file alone, which is why add may pass no
    // file then. Other text goes to a free block, not over the block the record pointed to before.
    std::int64_t block = 0;
    if (!bytes.empty()) {
      block = dbase::NextFreeBlock(*memo);
      dbase::WriteMemo(*memo, block, bytes);
    }
    const std::string pointer = dbase::MemoPointer(block, field.length);
    std::copy(pointer.begin(), pointer.end(), out.begin());
    return;
  }
  if (field.type == 'C') {
    const std::string_view cut = cut_to(bytes, field.length, door.encoding.name == "UTF-8");
    // Blanks first, so a shorter value leaves nothing of the old one behind.
    std::fill(out.begin(), out.end(), ' ');
    std::copy(cut.begin(), cut.end(), out.begin());
    return;
  }
  const std::string text(value);
  dbase::PutFieldText(out, field_of(field), &text, held, name());
}

// A missing memo file is created for dBASE III only; for other kinds it is an error.
platform::ByteFile* Table::memo_for_writing() {
  if (platform::ByteFile* memo = memo_file()) return memo;
  if (door_->memo_kind != dbase::MemoKind::kDbase3) {
    platform::fail(platform::ErrorCode::kFileNotFound, door_->memo_name);
  }
  dbase::CreateMemoFile(door_->memo_name);
  return memo_file();
}

void Table::set(std::int64_t record, std::string_view field_name, std::string_view value) {
  dbase::RequireRecordNumber(static_cast<double>(record), name());
  const std::size_t index = door_->index_of(field_name);
  // Fetched before the change begins, because the change has to take in both files from its start.
  platform::ByteFile* memo = door_->fields[index].memo ? memo_for_writing() : nullptr;
  DoorChange change(file_, memo);
  const TableHeader stored = dbase::ReadHeader(file_, change.access());
  dbase::RequireWritableFile(file_, stored);
  require_same_layout(*door_, stored);
  if (record > dbase::RecordsToWorkOn(file_, stored)) dbase::FailRecordNumber(name());
  // The whole record is read so that put_value can work at the field's offset, but only that
  // field's bytes are written back.
  std::string bytes(static_cast<std::size_t>(door_->record_length), ' ');
  dbase::ReadInto(file_, change.access(), flag_position(*door_, record), bytes);
  put_value(bytes, index, value, true, memo);
  const dbase::DoorField& field = door_->fields[index];
  file_.write(flag_position(*door_, record) + static_cast<std::int64_t>(field.offset),
              std::string_view(bytes).substr(field.offset, field.length));
  change.commit();
}

// Every name is looked up before anything is written, so an unknown one fails with both files
// untouched. Values are put in the order given, and fields not named keep their "no value" form.
std::int64_t Table::add(const std::vector<std::pair<std::string, std::string>>& values) {
  std::vector<std::size_t> indexes;
  bool writes_memo = false;
  for (const auto& [field_name, value] : values) {
    indexes.push_back(door_->index_of(field_name));
    writes_memo = writes_memo || (door_->fields[indexes.back()].memo && !value.empty());
  }
  std::string bytes(static_cast<std::size_t>(door_->record_length), ' ');
  for (const dbase::DoorField& field : door_->fields) {
    dbase::PutNoValue(std::span<char>(bytes.data() + field.offset, field.length), field_of(field));
  }
  platform::ByteFile* memo = writes_memo ? memo_for_writing() : nullptr;
  DoorChange change(file_, memo);
  TableHeader stored = dbase::ReadHeader(file_, change.access());
  dbase::RequireWritableFile(file_, stored);
  require_same_layout(*door_, stored);
  for (std::size_t i = 0; i < values.size(); ++i) {
    put_value(bytes, indexes[i], values[i].second, false, memo);
  }
  // The end mark travels with the record in one write, which covers the old mark.
  bytes += dbase::kEndMark;
  const std::int64_t before = dbase::RecordsBeforeEndMark(file_, change.access(), stored);
  // The header's count has 32 bits: 4294967294 records still leave room for one more, 4294967295
  // do not.
  if (before >= std::int64_t{UINT32_MAX}) dbase::FailRecordNumber(name());
  file_.write(flag_position(*door_, before + 1), bytes);
  // The count is raised only after the record's bytes are written, so it does not run ahead of
  // them.
  dbase::StoreHeader(before + 1, true, file_, stored);
  change.commit();
  // The table's own copies follow the commit, so they do not count a record before its change is
  // complete.
  headers_[kSlot] = stored;
  count_ = before + 1;
  return before + 1;
}

// Only the flag byte is rewritten. The fields stay in place, so passing false brings the record
// back.
void Table::mark_deleted(std::int64_t record, bool deleted) {
  dbase::RequireRecordNumber(static_cast<double>(record), name());
  dbase::TableChange change(file_);
  const TableHeader stored = dbase::ReadHeader(file_, change.access());
  dbase::RequireWritableFile(file_, stored);
  require_same_layout(*door_, stored);
  if (record > dbase::RecordsToWorkOn(file_, stored)) dbase::FailRecordNumber(name());
  file_.write(flag_position(*door_, record), deleted ? "*" : " ");
  change.commit();
}

}  // namespace kalvent::toolkit
