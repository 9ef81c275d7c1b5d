/*
 * Draws a shapefile's records into a Picture, scaled to fit a viewport. The file and its .shx
 * index are opened and their headers checked first; shapelib then works on those same open files
 * through a hook that turns a made-up name back into a descriptor. The file's bounds and the
 * viewport give one mapping from map coordinates to pixels. Records are then read in order, each
 * checked before its points are drawn, and damage ends in a fatal error that says where it was
 * found when that is known.
 */
#include <fcntl.h>
#include <shapefil.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <numbers>
#include <string>

#include "toolkit/drawing/drawing_file.h"
#include "toolkit/drawing/shapefile_header.h"
#include "toolkit/drawing/viewport_fit.h"
#include <kalvent/platform/dos/names.h>
#include <kalvent/platform/fatal_error.h>
#include <kalvent/platform/file_descriptor.h>
#include <kalvent/toolkit/drawing.h>

namespace kalvent::toolkit {

namespace {

using platform::ErrorCode;
using platform::FileDescriptor;

[[noreturn]] void Damaged(std::string_view name, std::string_view where) {
  throw platform::FatalError(ErrorCode::kShapefileDamaged, std::string(name), where);
}

// Indexes count from 0 and reports from 1: index 0 is "record 1".
std::string RecordNumber(std::int64_t index) { return "record " + std::to_string(index + 1); }

FileDescriptor OpenForReading(const std::filesystem::path& path, std::string_view name) {
  // Without O_NONBLOCK, opening a pipe that has no writer would wait here instead of reaching the
  // file type check.
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!file) platform::fail_errno(errno, name);
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) platform::fail_errno(errno, name);
  if (S_ISDIR(status.st_mode)) platform::fail(ErrorCode::kIsADirectory, name);
  if (!S_ISREG(status.st_mode)) platform::fail(ErrorCode::kNotAFile, name);
  return file;
}

// A failed fstat gives 0, so the size checks in Shapefile treat the file as empty and report
// damage.
std::int64_t Length(const FileDescriptor& file) {
  struct stat status {};
  return ::fstat(file.get(), &status) == 0 ? status.st_size : 0;
}

// The bytes at the position, fewer where the file ends.
std::string ReadAt(const FileDescriptor& file, std::int64_t position, std::size_t count) {
  std::string bytes(count, '\0');
  std::size_t done = 0;
  while (done < count) {
    const ssize_t got = ::pread(file.get(), bytes.data() + done, count - done,
                                static_cast<off_t>(position + static_cast<std::int64_t>(done)));
    if (got < 0 && errno == EINTR) continue;
    // The end of the file and a read error both stop the loop, so callers must check the size of
    // what they get.
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  bytes.resize(done);
  return bytes;
}

// A file beside the shapefile, by the extension in any letter case.
std::filesystem::path Beside(const std::filesystem::path& shp, std::string_view extension) {
  std::filesystem::path sibling = shp;
  sibling.replace_extension(extension);
  try {
    return platform::resolve_dos_name(sibling.string());
  } catch (const platform::FatalError&) {
    // An unresolved name is handed back as spelled, leaving the caller to decide: a missing .shx
    // is damage, a missing .prj only means the coordinates are not taken as degrees.
    return sibling;
  }
}

// shapelib opens files by name; the names it is given stand for the
// descriptors already open and checked: "kalvent-fd:SHP:SHX" + its extension.
constexpr std::string_view kDescriptorNames = "kalvent-fd:";

// For "kalvent-fd:5:6.shp" this opens descriptor 5, and for the same name ending in ".shx"
// descriptor 6. Any other extension leaves the chosen text empty, which from_chars rejects, so the
// open fails.
SAFile OpenDescriptor(const char* name, const char* /*access*/) {
  std::string_view text(name);
  if (!text.starts_with(kDescriptorNames) || text.size() < 4) return nullptr;
  const std::string_view extension = text.substr(text.size() - 4);
  text = text.substr(kDescriptorNames.size(), text.size() - 4 - kDescriptorNames.size());
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return nullptr;
  const std::string_view chosen = extension == ".shp"   ? text.substr(0, colon)
                                  : extension == ".shx" ? text.substr(colon + 1)
                                                        : std::string_view{};
  int fd = -1;
  if (std::from_chars(chosen.data(), chosen.data() + chosen.size(), fd).ec != std::errc() ||
      fd < 0) {
    return nullptr;
  }
  // shapelib closes what it opens, and the FileDescriptor closes its own, so each needs a separate
  // descriptor. The copy shares its file offset with the original, which does no harm because
  // ReadAt uses pread and neither uses nor moves that offset.
  const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return nullptr;
  std::FILE* file = ::fdopen(copy, "rb");
  // After a failed fdopen nothing else owns the copy. On success, closing the stream closes it.
  if (file == nullptr) ::close(copy);
  return reinterpret_cast<SAFile>(file);
}

// Its complaints become the fatal error below.
void QuietError(const char* /*message*/) {}

struct ShapeHandleClose {
  void operator()(SHPInfo* handle) const { SHPClose(handle); }
};
struct ShapeObjectFree {
  void operator()(SHPObject* shape) const { SHPDestroyObject(shape); }
};
using ShapeHandle = std::unique_ptr<SHPInfo, ShapeHandleClose>;
using ShapeObject = std::unique_ptr<SHPObject, ShapeObjectFree>;

bool IsPointType(int type) {
  return type == SHPT_POINT || type == SHPT_MULTIPOINT || type == SHPT_POINTZ ||
         type == SHPT_MULTIPOINTZ || type == SHPT_POINTM || type == SHPT_MULTIPOINTM;
}

// The .prj's WKT names longitude and latitude when a GEOGCS stands at its
// top, not inside a PROJCS.
bool IsGeographic(const std::filesystem::path& prj) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(prj, error)) return false;
  FileDescriptor file(::open(prj.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!file) return false;
  const std::string text = ReadAt(file, 0, 1 << 16);
  std::string upper(text);
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  // The set also holds the three bytes of a UTF-8 byte order mark, so a marked file is still
  // recognised by its first keyword.
  const std::size_t start = upper.find_first_not_of(" \t\r\n\xEF\xBB\xBF");
  if (start == std::string::npos) return false;
  const std::string_view head = std::string_view(upper).substr(start);
  const bool geographic = head.starts_with("GEOGCS[") || head.starts_with("GEOGCRS[");
  return geographic && upper.find("PROJCS") == std::string::npos &&
         upper.find("PROJCRS") == std::string::npos;
}

// Owns the two open files and shapelib's handle. Once constructed, the headers have been checked
// and the handle is not null, which the accessors rely on.
class Shapefile {
 public:
  explicit Shapefile(std::string_view name) : name_(name) {
    const std::filesystem::path host = platform::resolve_dos_name(name);
    shp_ = OpenForReading(host, name_);
    const std::string header = ReadAt(shp_, 0, kShapefileHeaderBytes);
    // The order separates two errors: bytes that do not start as a shapefile are the wrong kind of
    // file, while a right start with an incomplete header is a damaged shapefile.
    if (!StartsAsShapefile(header)) platform::fail(ErrorCode::kNotADrawing, name_);
    if (!IsShapefileHeader(header)) Damaged(name_, "its header is cut short");
    shp_length_ = Length(shp_);

    const std::filesystem::path shx_path = Beside(host, ".shx");
    std::error_code error;
    if (!std::filesystem::exists(shx_path, error)) Damaged(name_, "no .shx index beside it");
    shx_ = OpenForReading(shx_path, shx_path.string());
    const std::string index_header = ReadAt(shx_, 0, kShapefileHeaderBytes);
    if (!IsShapefileHeader(index_header)) Damaged(name_, "its .shx is no shapefile index");
    // A count the index cannot hold would be allocated before any record is read.
    const std::int64_t claimed = HeaderFileBytes(index_header);
    const std::int64_t held = Length(shx_);
    if (claimed > held || claimed < kShapefileHeaderBytes) {
      // Index entries take 8 bytes each, so the bytes held after the header give the first record
      // without a whole entry: 80 bytes hold ten entries, and "record 11" is reported.
      Damaged(name_, RecordNumber(std::max<std::int64_t>(0, held - kShapefileHeaderBytes) / 8));
    }

    SAHooks hooks;
    SASetupDefaultHooks(&hooks);
    // Only opening and error reports are replaced; the default hooks go on to read, seek and close
    // the stream that OpenDescriptor returns.
    hooks.FOpen = OpenDescriptor;
    hooks.Error = QuietError;
    const std::string names = std::string(kDescriptorNames) + std::to_string(shp_.get()) + ":" +
                              std::to_string(shx_.get()) + ".shp";
    handle_.reset(SHPOpenLL(names.c_str(), "rb", &hooks));
    if (!handle_) Damaged(name_, "");
    geographic_ = IsGeographic(Beside(host, ".prj"));
  }

  int records() const { return handle_->nRecords; }
  bool geographic() const { return geographic_; }
  // Axis 0 is x and axis 1 is y.
  double min(int axis) const { return handle_->adBoundsMin[axis]; }
  double max(int axis) const { return handle_->adBoundsMax[axis]; }

  // The record, checked against the file and its own header first.
  ShapeObject read(int index) {
    const std::int64_t offset = handle_->panRecOffset[index];
    const std::int64_t size = handle_->panRecSize[index];
    // The size leaves out the 8-byte record header: a record at offset 1000 with size 20 needs a
    // file of at least 1028 bytes. The sum is 64-bit, so large values from the index cannot
    // overflow it.
    if (offset < kShapefileHeaderBytes || offset + 8 + size > shp_length_) {
      Damaged(name_, RecordNumber(index));
    }
    const std::string record_header = ReadAt(shp_, offset, 8);
    // The record header gives its length big-endian in 16-bit words, hence the doubling: 10 words
    // must match an index size of 20 bytes.
    if (record_header.size() < 8 || BigEndian32(record_header.data() + 4) * 2 != size) {
      Damaged(name_, RecordNumber(index));
    }
    ShapeObject shape(SHPReadObject(handle_.get(), index));
    if (!shape) Damaged(name_, RecordNumber(index));
    // DrawShape uses the part starts as array indexes without further checks. With 10 vertices,
    // starts 0 and 4 pass as ranges 0-4 and 4-10, while 0 and 12 are refused. Equal neighbours
    // pass as an empty part, which draws nothing.
    for (int part = 0; part < shape->nParts; ++part) {
      const int start = shape->panPartStart[part];
      const int next = part + 1 < shape->nParts ? shape->panPartStart[part + 1] : shape->nVertices;
      if (start < 0 || start > next || next > shape->nVertices) {
        Damaged(name_, RecordNumber(index));
      }
    }
    return shape;
  }

 private:
  std::string name_;
  FileDescriptor shp_;
  FileDescriptor shx_;
  std::int64_t shp_length_ = 0;
  ShapeHandle handle_;
  bool geographic_ = false;
};

// Expects a shape that Shapefile::read has checked. Point types become single points; every other
// type becomes one connected line per part, polygons included, with no fill and no closing line
// added. A shape without vertices draws nothing.
void DrawShape(const SHPObject& shape, auto&& place, Picture& picture) {
  if (IsPointType(shape.nSHPType)) {
    for (int i = 0; i < shape.nVertices; ++i) {
      const auto [x, y] = place(shape.padfX[i], shape.padfY[i]);
      picture.point(x, y);
    }
    return;
  }
  // A shape without parts is one part: its points in order.
  const int parts = std::max(shape.nParts, 1);
  for (int part = 0; part < parts; ++part) {
    const int start = shape.nParts > 0 ? shape.panPartStart[part] : 0;
    // The last part, or the only one of a shape without parts, runs to the end of the vertices.
    const int next = part + 1 < shape.nParts ? shape.panPartStart[part + 1] : shape.nVertices;
    for (int i = start; i < next; ++i) {
      const auto [x, y] = place(shape.padfX[i], shape.padfY[i]);
      if (i == start) {
        picture.start_line(x, y);
      } else {
        picture.continue_line(x, y);
      }
    }
  }
}

}  // namespace

void ShowShapefile(std::string_view name, float mode) {
  ShowShapefile(name, mode, WholeScreenViewport(mode));
}

void ShowShapefile(std::string_view name, float mode, DrawingViewport viewport) {
  ScreenPicture picture;
  DrawShapefile(name, mode, viewport, picture);
}

void DrawShapefile(std::string_view name, float mode, DrawingViewport given, Picture& picture) {
  const DrawingViewport viewport = Ordered(given);
  const float h = ScreenHeight(mode);
  // Opened before the viewport's size is looked at, so a wrong or damaged file is reported even
  // when there is no area to draw in.
  Shapefile file(name);
  const float w1 = viewport.right - viewport.left;
  const float h1 = viewport.top - viewport.bottom;
  if (w1 == 0 || h1 == 0) return;
  const double x0 = file.min(0);
  const double y0 = file.min(1);
  // True shapes at the middle latitude: a degree of longitude is shorter
  // there by the cosine.
  const double x_factor =
      file.geographic() ? std::cos((y0 + file.max(1)) / 2 * std::numbers::pi / 180) : 1.0;
  // The width is fitted after the same shortening that place applies to each x; the two must agree
  // or the map would not fit as scaled. Bounds from 50 to 70 degrees north have their middle at
  // 60, where the cosine is 0.5, so 20 degrees of longitude are fitted as 10.
  const Scale scale = FitDrawing(w1, h1, static_cast<float>((file.max(0) - x0) * x_factor),
                                 static_cast<float>(file.max(1) - y0), viewport.aspect);
  // Map y runs upward and pixel y downward, so the result is taken from the screen height: with h
  // 350, sy 2 and bottom 10, a point 20 above y0 lands at 350 - (40 + 10) = 300.
  const auto place = [&](double x, double y) {
    return std::array<double, 2>{(x - x0) * x_factor * scale.sx + viewport.left,
                                 h - ((y - y0) * scale.sy + viewport.bottom)};
  };
  // Comes after the header and index checks, so a file that fails them leaves the picture
  // untouched.
  picture.open_viewport(ViewportPixels(viewport, h));
  for (int index = 0; index < file.records(); ++index) {
    const ShapeObject shape = file.read(index);
    DrawShape(*shape, place, picture);
  }
  picture.close_viewport();
}

}  // namespace kalvent::toolkit
