// A small table for the browser when the tour is given none.
#pragma once

#include <filesystem>

namespace kalvent::tour {

// SAMPLE.DBF in the folder: NAME C(20), CITY C(16), AMOUNT N(9,2),
// JOINED D(8), five records. Returns its path.
std::filesystem::path WriteSampleTable(const std::filesystem::path& folder);

}  // namespace kalvent::tour
