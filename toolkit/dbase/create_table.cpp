// CreateTable: a new, empty dBASE III table.
#include <array>
#include <cstring>
#include <string>

#include "toolkit/dbase/layout.h"
#include <kalvent/platform/dos/files.h>
#include <kalvent/platform/fatal_error.h>
#include <kalvent/toolkit/dbase.h>

namespace kalvent::toolkit {

namespace {

constexpr std::size_t kLongestName = 10;

bool descriptor_is_good(const FieldDescriptor& field) {
  const std::size_t name_length = ::strnlen(field.name, sizeof field.name);
  if (name_length == 0 || name_length > kLongestName) return false;
  // Decimals must be fewer than the length for every type, so a one-byte field can have none.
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
    default:
      return false;
  }
}

}  // namespace

FieldDescriptor MakeField(std::string_view name, char type, std::uint8_t length,
                          std::uint8_t decimals) {
  FieldDescriptor field{};
  // Copies no more than the array holds; a name that fills it has no terminating zero, which is
  // why name lengths are taken with strnlen.
  name.copy(field.name, sizeof field.name);
  field.type = type;
  field.length = length;
  field.decimals = decimals;
  return field;
}

void CreateTable(std::string_view dos_name, const std::vector<FieldDescriptor>& fields) {
  const auto fail_call = [&] {
    platform::fail(platform::ErrorCode::kIllegalFunctionCall, dos_name);
  };
  // Element 0 is a placeholder and fields count from 1, as in DecodeFieldList, so one real field
  // needs a vector of two.
  if (fields.size() < 2) fail_call();
  const std::size_t count = fields.size() - 1;
  // One 32-byte block for the header, one for each field, and the list's end byte: 3 fields give
  // 32 * 4 + 1 = 129.
  const std::size_t header_length = 32 * (count + 1) + 1;
  // Each record starts with one byte ahead of its first field, the same byte FindRecord steps
  // over.
  std::size_t record_length = 1;
  for (std::size_t i = 1; i <= count; ++i) {
    if (!descriptor_is_good(fields[i])) fail_call();
    record_length += fields[i].length;
  }
  // The header keeps both lengths in 16-bit signed numbers.
  if (header_length > INT16_MAX || record_length > INT16_MAX) fail_call();

  TableHeader header{};
  header.version = 0x03;
  dbase::StampToday(header);
  header.record_count = 0;
  header.header_length = static_cast<std::int16_t>(header_length);
  header.record_length = static_cast<std::int16_t>(record_length);

  const std::array<char, dbase::kHeaderBytes> head = dbase::EncodeHeader(header);
  std::string bytes(head.begin(), head.end());
  // The zeros fill the descriptor bytes not set below and end short names; the extra byte is for
  // the end mark.
  bytes.resize(header_length + 1, '\0');
  for (std::size_t i = 1; i <= count; ++i) {
    const FieldDescriptor& field = fields[i];
    char* at = bytes.data() + 32 * i;
    std::memcpy(at, field.name, ::strnlen(field.name, sizeof field.name));
    at[11] = field.type;
    at[16] = static_cast<char>(field.length);
    at[17] = static_cast<char>(field.decimals);
  }
  // With 3 fields the list ends at index 128, and the end mark follows at 129, where the first
  // record would begin.
  bytes[header_length - 1] = dbase::kFieldListEnd;
  bytes[header_length] = dbase::kEndMark;
  // The file is made in one call from finished bytes, after all the checks on the fields and
  // lengths.
  platform::create_file_whole(dos_name, bytes);
}

}  // namespace kalvent::toolkit
