// What the record door knows of a table once it is opened: its fields from
// 0 with their places in a record, its encoding and its memo file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "toolkit/dbase/encoding.h"
#include "toolkit/dbase/memo.h"

namespace kalvent::toolkit::dbase {

struct DoorField {
  std::string name;
  char type = '\0';
  std::size_t offset = 0;  // from the record's deletion flag
  std::size_t length = 0;
  int decimals = 0;
  bool memo = false;  // M, or a FoxPro G or P field that points into the memo file
};

struct DoorLayout {
  std::string table_name;
  std::vector<DoorField> fields;
  std::int64_t header_length = 0;
  std::int64_t record_length = 0;
  TableEncoding encoding;
  TextCodec codec;
  MemoKind memo_kind = MemoKind::kNone;
  std::string memo_name;  // empty when no field is a memo

  // "Illegal function call" for a name the table does not have.
  std::size_t index_of(std::string_view name) const;
  bool has_memos() const { return !memo_name.empty(); }
};

// The field's text as the door gives it, from the record's bytes.
std::string FieldText(const DoorLayout& layout, const DoorField& field, std::string_view bytes);

}  // namespace kalvent::toolkit::dbase
