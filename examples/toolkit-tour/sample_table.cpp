/*
 * Creates a table file, appends a fixed set of records and closes it before handing back the path,
 * so the caller can open it by name.
 */
#include "sample_table.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include <kalvent/toolkit.h>

namespace kalvent::tour {

namespace {

// The texts stand in the order of the fields given to Create, dates as year, month and day in
// eight digits, to fit the D field.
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
  // Fields are counted from 1, so an empty descriptor fills place 0.
  auto table = toolkit::Table::Create(path.string(), {{},
                                                      toolkit::MakeField("NAME", 'C', 20),
                                                      toolkit::MakeField("CITY", 'C', 16),
                                                      toolkit::MakeField("AMOUNT", 'N', 9, 2),
                                                      toolkit::MakeField("JOINED", 'D', 8)});
  for (const auto& texts : kRecords) {
    // The empty text takes place 0 here as well, which puts the name at 1 beside its field.
    std::vector<std::string> values{""};
    values.insert(values.end(), texts.begin(), texts.end());
    table.append(values);
  }
  // A failed write is reported here, not lost when the handle goes.
  table.close();
  return path;
}

}  // namespace kalvent::tour
