// Small dBASE III tables made byte by byte, for the table tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kalvent::testing {

// The name should have at most 10 bytes, which leaves a zero before the type at byte 11. Length
// and decimals are each stored in one byte.
struct Column {
  std::string name;
  char type = 'C';
  int length = 0;
  int decimals = 0;
};

// The header numbers are separate from the contents, so a test can make a header that disagrees
// with its records. Any negative number means derive it; 0 is written as given.
struct TableImage {
  std::vector<Column> fields = {};
  // Each record as its deletion flag and field bytes, R bytes.
  std::vector<std::string> records = {};
  bool end_mark = true;
  // What the header says; by default what the table holds.
  std::int32_t record_count = -1;
  int header_length = -1;
  int record_length = -1;
};

inline void put_little_endian(std::string& bytes, std::size_t at, std::uint32_t value, int width) {
  // Lowest byte first: 97 in width 2 becomes 0x61 0x00. Bits beyond the width are dropped, and the
  // bytes must already exist in the string.
  for (int i = 0; i < width; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}

inline int record_length_of(const std::vector<Column>& fields) {
  // Starts at 1 for the deletion flag: fields of 10 and 4 make 15.
  int length = 1;
  for (const Column& field : fields) length += field.length;
  return length;
}

// The record's bytes: the flag, then each value left-aligned in its field.
inline std::string record_of(const std::vector<Column>& fields, char flag,
                             const std::vector<std::string>& values) {
  std::string bytes(1, flag);
  for (std::size_t i = 0; i < fields.size(); ++i) {
    // A missing value becomes all spaces, and one longer than its field is cut.
    std::string value = i < values.size() ? values[i] : "";
    value.resize(static_cast<std::size_t>(fields[i].length), ' ');
    bytes += value;
  }
  return bytes;
}

inline std::string table_bytes(const TableImage& image) {
  // 32 bytes of file header, 32 for each field and 1 for the closing mark: two fields make 97.
  const int natural_header = 32 * (static_cast<int>(image.fields.size()) + 1) + 1;
  std::string bytes(static_cast<std::size_t>(natural_header), '\0');
  bytes[0] = 0x03;
  // Last update as year since 1900, month and day, fixed so that the same image always gives the
  // same bytes.
  bytes[1] = 95;
  bytes[2] = 7;
  bytes[3] = 26;
  const auto count = image.record_count >= 0 ? static_cast<std::uint32_t>(image.record_count)
                                             : static_cast<std::uint32_t>(image.records.size());
  put_little_endian(bytes, 4, count, 4);
  put_little_endian(
      bytes, 8,
      static_cast<std::uint32_t>(image.header_length >= 0 ? image.header_length : natural_header),
      2);
  put_little_endian(
      bytes, 10,
      static_cast<std::uint32_t>(image.record_length >= 0 ? image.record_length
                                                          : record_length_of(image.fields)),
      2);
  for (std::size_t i = 0; i < image.fields.size(); ++i) {
    // The first field's entry starts at 32, the second's at 64. The zeros already there pad the
    // name.
    const std::size_t at = 32 * (i + 1);
    const Column& field = image.fields[i];
    bytes.replace(at, field.name.size(), field.name);
    bytes[at + 11] = field.type;
    bytes[at + 16] = static_cast<char>(field.length);
    bytes[at + 17] = static_cast<char>(field.decimals);
  }
  // Must come before the records are added, while the last byte is still the header's end.
  bytes.back() = 0x0D;
  // Records go in as they are, with no check against the record length.
  for (const std::string& record : image.records) bytes += record;
  if (image.end_mark) bytes += '\x1A';
  return bytes;
}

}  // namespace kalvent::testing
