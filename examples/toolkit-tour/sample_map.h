// A small shapefile for the drawing page: the tour ships none.
#pragma once

#include <filesystem>

namespace kalvent::tour {

// MAP.SHP with MAP.SHX and a geographic MAP.PRJ in the folder: two
// polygons near 60 degrees north, an island with a lake (a ring and a
// hole) and a smaller island. Returns the .shp's path.
std::filesystem::path WriteSampleMap(const std::filesystem::path& folder);

}  // namespace kalvent::tour
