/*
 * Builds a small polygon shapefile in memory and writes it out as three files. For each polygon
 * the content is encoded first, since its length goes into both the index entry and the record's
 * own header. The two file headers come last, because they need the finished lengths and the box
 * around all polygons. Byte order is mixed, as the format demands: lengths, offsets and record
 * numbers are big-endian, shape data little-endian.
 */
#include "sample_map.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace kalvent::tour {

namespace {

using Ring = std::vector<std::array<double, 2>>;
using Polygon = std::vector<Ring>;

// Longitude and latitude in degrees; each ring closed.
const std::vector<Polygon> kIslands = {
    {{{20.0, 59.6},
      {21.4, 59.7},
      {22.3, 60.2},
      {21.9, 60.8},
      {20.6, 60.9},
      {19.8, 60.3},
      {20.0, 59.6}},
     {{20.7, 60.1}, {21.2, 60.1}, {21.3, 60.4}, {20.8, 60.5}, {20.7, 60.1}}},
    {{{22.8, 59.9}, {23.4, 60.0}, {23.3, 60.4}, {22.9, 60.3}, {22.8, 59.9}}},
};

constexpr std::int32_t kPolygon = 5;

// Shifting the value, rather than copying its memory, gives the same bytes on a host of either
// byte order; the cast keeps the low eight bits.
void Big32(std::string& out, std::uint32_t value) {
  for (const int shift : {24, 16, 8, 0}) out += static_cast<char>(value >> shift);
}
void Little32(std::string& out, std::uint32_t value) {
  for (const int shift : {0, 8, 16, 24}) out += static_cast<char>(value >> shift);
}
void Little64(std::string& out, double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  for (int shift = 0; shift < 64; shift += 8) out += static_cast<char>(bits >> shift);
}

// Starts inside out, so that the first add replaces all four limits.
struct Box {
  double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
  void add(const Box& other) {
    x0 = std::min(x0, other.x0);
    y0 = std::min(y0, other.y0);
    x1 = std::max(x1, other.x1);
    y1 = std::max(y1, other.y1);
  }
};

Box BoxOf(const Polygon& polygon) {
  Box box;
  for (const Ring& ring : polygon) {
    for (const auto& [x, y] : ring) box.add({x, y, x, y});
  }
  return box;
}

void PutBox(std::string& out, const Box& box) {
  for (const double value : {box.x0, box.y0, box.x1, box.y1}) Little64(out, value);
}

// The 100 bytes that open both the .shp and the .shx.
std::string Header(std::uint32_t file_bytes, const Box& box) {
  std::string out;
  Big32(out, 9994);
  out.append(20, '\0');
  // The format counts in 16-bit words, so byte lengths are halved: an index of two 8-byte entries
  // makes a 116-byte file, written as 58.
  Big32(out, file_bytes / 2);
  Little32(out, 1000);
  Little32(out, kPolygon);
  PutBox(out, box);
  out.append(32, '\0');  // no z or m range
  return out;
}

// A ring is found by the index of its first point, counted through the whole polygon. The island
// with the lake has rings of 7 and 5 points, so its starts are 0 and 7, its point count is 12 and
// its content takes 52 + 12 * 16 = 244 bytes.
std::string Content(const Polygon& polygon) {
  std::string out;
  Little32(out, kPolygon);
  PutBox(out, BoxOf(polygon));
  std::uint32_t points = 0;
  for (const Ring& ring : polygon) points += static_cast<std::uint32_t>(ring.size());
  Little32(out, static_cast<std::uint32_t>(polygon.size()));
  Little32(out, points);
  std::uint32_t start = 0;
  for (const Ring& ring : polygon) {
    Little32(out, start);
    start += static_cast<std::uint32_t>(ring.size());
  }
  for (const Ring& ring : polygon) {
    for (const auto& [x, y] : ring) {
      Little64(out, x);
      Little64(out, y);
    }
  }
  return out;
}

void Write(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // The flush pushes buffered bytes out, so that a failed write shows here and not unnoticed in
  // the destructor; a failed open is caught here too.
  if (!file.flush()) {
    throw std::system_error(errno, std::generic_category(), "kalvent-tour: " + path.string());
  }
}

}  // namespace

std::filesystem::path WriteSampleMap(const std::filesystem::path& folder) {
  Box box;
  std::string records;
  std::string index;
  std::uint32_t number = 0;
  for (const Polygon& polygon : kIslands) {
    box.add(BoxOf(polygon));
    const std::string content = Content(polygon);
    // Taken before this record is added to `records`, so it is the record's own offset, file
    // header included: 100 bytes or 50 words for the first, 100 + 8 + 244 = 352 bytes or 176 words
    // for the second.
    Big32(index, static_cast<std::uint32_t>(100 + records.size()) / 2);
    Big32(index, static_cast<std::uint32_t>(content.size()) / 2);
    Big32(records, ++number);
    // The length leaves out the 8 bytes of the record header itself.
    Big32(records, static_cast<std::uint32_t>(content.size()) / 2);
    records += content;
  }
  const std::filesystem::path shp = folder / "MAP.SHP";
  Write(shp, Header(static_cast<std::uint32_t>(100 + records.size()), box) + records);
  Write(folder / "MAP.SHX", Header(static_cast<std::uint32_t>(100 + index.size()), box) + index);
  Write(folder / "MAP.PRJ",
        "GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\",6378137,"
        "298.257223563]],PRIMEM[\"Greenwich\",0],UNIT[\"Degree\",0.017453292519943295]]");
  return shp;
}

}  // namespace kalvent::tour
