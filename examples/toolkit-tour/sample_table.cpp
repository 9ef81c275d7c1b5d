#include "sample_table.h"

#include <kalvent/toolkit.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace kalvent::tour {

namespace {

toolkit::FieldDescriptor Field(std::string_view name, char type, std::uint8_t length,
                               std::uint8_t decimals = 0) {
  toolkit::FieldDescriptor field{};
  name.copy(field.name, sizeof field.name - 1);
  field.type = type;
  field.length = length;
  field.decimals = decimals;
  return field;
}

const std::array<std::array<const char*, 4>, 5> kRecords = {{
    {"Ada Lovelace", "London", "1843.50", "18430901"},
    {"Grace Hopper", "Arlington", "1952.25", "19520501"},
    {"Alan Turing", "Wilmslow", "1936.00", "19361112"},
    {"Edsger Dijkstra", "Nuenen", "1968.75", "19680301"},
    {"Barbara Liskov", "Cambridge", "1987.10", "19871004"},
}};

}  // namespace

std::filesystem::path WriteSampleTable(const std::filesystem::path& folder) {
  const std::filesystem::path path = folder / "SAMPLE.DBF";
  auto table = toolkit::Table::Create(path.string(), {{},
                                                      Field("NAME", 'C', 20),
                                                      Field("CITY", 'C', 16),
                                                      Field("AMOUNT", 'N', 9, 2),
                                                      Field("JOINED", 'D', 8)});
  for (const auto& texts : kRecords) {
    std::vector<std::string> values{""};
    values.insert(values.end(), texts.begin(), texts.end());
    table.append(values);
  }
  // A failed write is reported here, not lost when the handle goes.
  table.close();
  return path;
}

}  // namespace kalvent::tour
