// Table::pack: the records marked deleted removed, the others moved up in
// order, the memo file compacted, and both files cut after what they keep,
// in one change of both files.
#include <algorithm>
#include <map>
#include <optional>
#include <utility>

#include "toolkit/dbase/door_layout.h"
#include "toolkit/dbase/layout.h"
#include <kalvent/platform/fatal_error.h>
#include <kalvent/toolkit/dbase.h>

namespace kalvent::toolkit {

namespace {

constexpr std::int64_t kPieceBytes = 256 * 1024;

// Calls visit(record_bytes) for every record, a piece of them at a time.
template <typename Visit>
void for_each_record(platform::ByteFile& file, const dbase::TableAccess& access,
                     const dbase::DoorLayout& door, std::int64_t count, Visit visit) {
  const std::int64_t per_piece = std::max<std::int64_t>(1, kPieceBytes / door.record_length);
  std::string piece;
  for (std::int64_t record = 1; record <= count;) {
    const std::int64_t records = std::min(per_piece, count - record + 1);
    piece.resize(static_cast<std::size_t>(records * door.record_length));
    const std::int64_t at = door.header_length + (record - 1) * door.record_length + 1;
    piece.resize(dbase::ReadInto(file, access, at, piece));
    const auto length = static_cast<std::size_t>(door.record_length);
    for (std::size_t i = 0; i + length <= piece.size(); i += length) {
      visit(std::string_view(piece).substr(i, length));
    }
    record += records;
  }
}

struct Compacted {
  std::map<std::int64_t, std::int64_t> moved;  // old block to new block
  std::int64_t next_free = 1;
};

// The memos of the records kept moved to the front of the memo file, in
// the order they stood.
Compacted compact_memos(platform::ByteFile& memo, const std::map<std::int64_t, bool>& used) {
  std::map<std::int64_t, std::int64_t> moved;
  std::int64_t next = 1;
  std::int64_t covered = 0;  // the first byte no memo moved so far reaches
  for (const auto& [block, unused] : used) {
    const std::int64_t start = block * dbase::kDbase3Block;
    // A pointer into a memo already moved (two fields sharing it) moves with it.
    if (start < covered) continue;
    const std::int64_t end = dbase::MemoEnd(memo, dbase::MemoKind::kDbase3, block);
    const std::string bytes = memo.read(start + 1, static_cast<std::size_t>(end - start));
    moved[block] = next;
    if (next != block) memo.write(next * dbase::kDbase3Block + 1, bytes);
    next += static_cast<std::int64_t>(bytes.size() + dbase::kDbase3Block - 1) / dbase::kDbase3Block;
    covered = end;
  }
  // Pointers into the middle of a memo keep their distance from its start.
  for (const auto& [block, unused] : used) {
    if (moved.contains(block)) continue;
    const auto owner = std::prev(moved.upper_bound(block));
    moved[block] = owner->second + (block - owner->first);
  }
  dbase::SetNextFreeBlock(memo, next);
  return {std::move(moved), next};
}

}  // namespace

void Table::pack() {
  platform::ByteFile* memo = door_->has_memos() ? memo_file() : nullptr;
  // Memo files of other kinds keep their blocks; the pointers stay good.
  if (door_->memo_kind != dbase::MemoKind::kDbase3) memo = nullptr;
  std::optional<dbase::TableChange> change;
  if (memo != nullptr) {
    change.emplace(file_, *memo);
  } else {
    change.emplace(file_);
  }
  const dbase::TableAccess& access = change->access();
  TableHeader stored = dbase::ReadHeader(file_, access);
  dbase::RequireWritableFile(file_, stored);
  if (stored.header_length != door_->header_length ||
      stored.record_length != door_->record_length) {
    platform::fail(platform::ErrorCode::kLayoutNotUnderstood, name());
  }
  const std::int64_t count = dbase::RecordsToWorkOn(file_, stored);
  const auto memo_block = [&](std::string_view bytes, const dbase::DoorField& field) {
    return dbase::MemoBlock(bytes.substr(field.offset, field.length));
  };
  Compacted compacted;
  std::map<std::int64_t, std::int64_t>& moved = compacted.moved;
  if (memo != nullptr) {
    std::map<std::int64_t, bool> used;
    for_each_record(file_, access, *door_, count, [&](std::string_view bytes) {
      if (bytes[0] == '*') return;
      for (const dbase::DoorField& field : door_->fields) {
        if (!field.memo) continue;
        const std::int64_t block = memo_block(bytes, field);
        if (block > 0 && block * dbase::kDbase3Block < memo->length()) used[block] = true;
      }
    });
    compacted = compact_memos(*memo, used);
  }
  std::int64_t kept = 0;
  std::string record;
  for_each_record(file_, access, *door_, count, [&](std::string_view bytes) {
    if (bytes[0] == '*') return;
    record.assign(bytes);
    for (const dbase::DoorField& field : door_->fields) {
      if (!field.memo || memo == nullptr) continue;
      const auto found = moved.find(memo_block(bytes, field));
      if (found == moved.end()) continue;
      const std::string pointer = dbase::MemoPointer(found->second, field.length);
      record.replace(field.offset, field.length, pointer);
    }
    ++kept;
    const std::int64_t at = door_->header_length + (kept - 1) * door_->record_length + 1;
    // Records that stay where they were need no write.
    if (record != file_.read(at, record.size())) file_.write(at, record);
  });
  const std::int64_t end_mark = door_->header_length + kept * door_->record_length;
  file_.write(end_mark + 1, std::string_view(&dbase::kEndMark, 1));
  // The dead bytes go: the records after the end mark and the memo blocks
  // after the next free one, saved in the journal first like every write.
  file_.cut(end_mark + 1);
  if (memo != nullptr) memo->cut(compacted.next_free * dbase::kDbase3Block);
  dbase::StoreHeader(kept, true, file_, stored);
  change->commit();
  headers_[kSlot] = stored;
  count_ = kept;
}

}  // namespace kalvent::toolkit
