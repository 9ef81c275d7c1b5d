// CreateTable: a new, empty dBASE III table.
#include <array>
#include <cstring>
#include <string>

#include "toolkit/dbase/encoding.h"
#include "toolkit/dbase/layout.h"
#include "toolkit/dbase/memo.h"
#include <kalvent/platform/dos/files.h>
#include <kalvent/platform/fatal_error.h>
#include <kalvent/toolkit/dbase.h>

namespace kalvent::toolkit {

namespace {

// The name has 11 bytes in the descriptor, before the type at offset 11, so ten letters leave room
// for a closing zero.
constexpr std::size_t kLongestName = 10;

// Decimals must stay below the length, and M passes only where the caller allows memos.
bool descriptor_is_good(const FieldDescriptor& field, bool memos) {
  const std::size_t name_length = ::strnlen(field.name, sizeof field.name);
  if (name_length == 0 || name_length > kLongestName) return false;
  if (field.length == 0 || field.decimals >= field.length) return false;
  switch (field.type) {
    case 'C':
      return field.length <= 254;
    case 'N':
    case 'F':
      return field.length <= 20;
    case 'D':
    case 'L':
      return true;
    case 'M':
      return memos && field.length == 10;
    default:
      return false;
  }
}

}  // namespace

FieldDescriptor MakeField(std::string_view name, char type, std::uint8_t length,
                          std::uint8_t decimals) {
  // Zeroed first, since copy adds no terminator of its own. Nothing is checked here; a bad field
  // is refused when the table is created.
  FieldDescriptor field{};
  name.copy(field.name, sizeof field.name);
  field.type = type;
  field.length = length;
  field.decimals = decimals;
  return field;
}

namespace {

// The table's bytes, with the version and driver byte given.
std::string table_bytes(std::string_view dos_name, const std::vector<FieldDescriptor>& fields,
                        bool memos, std::uint8_t driver) {
  const auto fail_call = [&] {
    platform::fail(platform::ErrorCode::kIllegalFunctionCall, dos_name);
  };
  // Entry 0 is ignored, as the fields count from 1, so a table needs at least two entries.
  if (fields.size() < 2) fail_call();
  const std::size_t count = fields.size() - 1;
  // Two fields give 32 * 3 + 1 = 97. The 16-bit limit below allows 1022 fields (32737) and refuses
  // 1023 (32769).
  const std::size_t header_length = 32 * (count + 1) + 1;
  std::size_t record_length = 1;
  bool has_memo = false;
  for (std::size_t i = 1; i <= count; ++i) {
    if (!descriptor_is_good(fields[i], memos)) fail_call();
    record_length += fields[i].length;
    has_memo = has_memo || fields[i].type == 'M';
  }
  // The header keeps both lengths in 16-bit signed numbers.
  if (header_length > INT16_MAX || record_length > INT16_MAX) fail_call();

  TableHeader header{};
  // CreateTable looks at this byte again to decide whether a memo file is needed.
  header.version = has_memo ? 0x83 : 0x03;
  dbase::StampToday(header);
  header.record_count = 0;
  header.header_length = static_cast<std::int16_t>(header_length);
  header.record_length = static_cast<std::int16_t>(record_length);

  const std::array<char, dbase::kHeaderBytes> head = dbase::EncodeHeader(header);
  std::string bytes(head.begin(), head.end());
  // One byte more than the header, for the end mark. The zero fill also ends short names and
  // clears the descriptor bytes not set below.
  bytes.resize(header_length + 1, '\0');
  bytes[29] = static_cast<char>(driver);
  for (std::size_t i = 1; i <= count; ++i) {
    const FieldDescriptor& field = fields[i];
    char* at = bytes.data() + 32 * i;
    std::memcpy(at, field.name, ::strnlen(field.name, sizeof field.name));
    at[11] = field.type;
    at[16] = static_cast<char>(field.length);
    at[17] = static_cast<char>(field.decimals);
  }
  // With two fields the 0x0D lands at offset 96, inside the header length, and the end mark at 97,
  // just past it.
  bytes[header_length - 1] = dbase::kFieldListEnd;
  bytes[header_length] = dbase::kEndMark;
  return bytes;
}

}  // namespace

// Without options an M field is refused, and the driver byte is 0.
void CreateTable(std::string_view dos_name, const std::vector<FieldDescriptor>& fields) {
  platform::create_file_whole(dos_name, table_bytes(dos_name, fields, false, 0));
}

void CreateTable(std::string_view dos_name, const std::vector<FieldDescriptor>& fields,
                 const TableOptions& options) {
  std::string encoding;
  // An encoding name that is not recognised fails here, with that name in the error, before the
  // disk is touched.
  if (!options.encoding.empty()) {
    const std::optional<std::string> name = dbase::CodePageName(options.encoding);
    if (!name) platform::fail(platform::ErrorCode::kIllegalFunctionCall, options.encoding);
    encoding = *name;
  }
  const std::uint8_t driver = dbase::DriverByteOf(encoding);
  // Built before the first file is made or deleted, so a bad field list leaves the folder as it
  // was.
  const std::string bytes = table_bytes(dos_name, fields, true, driver);
  // Nothing beside a name that is taken is made.
  if (platform::file_exists(dos_name)) {
    platform::fail(platform::ErrorCode::kFileAlreadyExists, dos_name);
  }
  // The companions first: a table is never seen without them.
  if (!encoding.empty() && driver == 0) {
    const std::string cpg = dbase::SiblingName(dos_name, "cpg");
    if (platform::file_exists(cpg)) platform::delete_file(cpg);
    platform::create_file_whole(cpg, encoding + "\n");
  }
  // The cast matters where char is signed: the stored byte is then negative and would never equal
  // plain 0x83.
  if (bytes[0] == static_cast<char>(0x83)) {
    const std::string memo = dbase::MemoFileName(dos_name, dbase::MemoKind::kDbase3);
    if (platform::file_exists(memo)) platform::delete_file(memo);
    dbase::CreateMemoFile(memo);
  }
  // Written last, once its companions are in place.
  platform::create_file_whole(dos_name, bytes);
}

}  // namespace kalvent::toolkit
