#include "sample_table.h"

#include <kalvent/toolkit.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace kalvent::tour {

namespace {

struct Column {
  const char* name;
  char type;
  std::uint8_t length;
  std::uint8_t decimals;
};

constexpr std::array<Column, 4> kColumns = {{
    {"NAME", 'C', 20, 0},
    {"CITY", 'C', 16, 0},
    {"AMOUNT", 'N', 9, 2},
    {"JOINED", 'D', 8, 0},
}};

const std::array<std::array<const char*, 4>, 5> kRecords = {{
    {"Ada Lovelace", "London", "1843.50", "18430901"},
    {"Grace Hopper", "Arlington", "1952.25", "19520501"},
    {"Alan Turing", "Wilmslow", "1936.00", "19361112"},
    {"Edsger Dijkstra", "Nuenen", "1968.75", "19680301"},
    {"Barbara Liskov", "Cambridge", "1987.10", "19871004"},
}};

// The header and the descriptors as dBASE III lays them out; the records
// and the count then go through the toolkit like any change of a table.
std::string Layout() {
  const int header_length = 32 * (static_cast<int>(kColumns.size()) + 1) + 1;
  int record_length = 1;
  for (const Column& column : kColumns) record_length += column.length;
  std::string bytes(static_cast<std::size_t>(header_length), '\0');
  bytes[0] = 0x03;
  bytes[8] = static_cast<char>(header_length & 0xFF);
  bytes[9] = static_cast<char>(header_length >> 8);
  bytes[10] = static_cast<char>(record_length & 0xFF);
  bytes[11] = static_cast<char>(record_length >> 8);
  std::size_t at = 32;
  for (const Column& column : kColumns) {
    std::memcpy(&bytes[at], column.name, std::strlen(column.name));
    bytes[at + 11] = column.type;
    bytes[at + 16] = static_cast<char>(column.length);
    bytes[at + 17] = static_cast<char>(column.decimals);
    at += 32;
  }
  bytes[at] = 0x0D;
  return bytes + '\x1A';
}

}  // namespace

std::filesystem::path WriteSampleTable(const std::filesystem::path& folder) {
  const std::filesystem::path path = folder / "SAMPLE.DBF";
  platform::ByteFile file(path.string());
  file.write(1, Layout());
  toolkit::TableHeaders headers;
  toolkit::TableDescriptors descriptors;
  toolkit::LoadTableLayout(file, 1, headers, descriptors);
  float record = 0;
  for (const auto& texts : kRecords) {
    std::vector<std::string> values{""};
    values.insert(values.end(), texts.begin(), texts.end());
    toolkit::WriteRecord(++record, file, 1, headers, descriptors, values);
  }
  toolkit::UpdateTableHeader(record, 1, file, 1, headers);
  return path;
}

}  // namespace kalvent::tour
