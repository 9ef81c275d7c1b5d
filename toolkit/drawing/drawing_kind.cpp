/*
 * Tells from a file's leading bytes whether it holds a shapefile or a drawing written as text
 * numbers, and uses the answer to render either kind as SVG. The shapefile test runs first, so the
 * looser text test sees only bytes that failed it. Bytes that pass neither test end in a fatal
 * error.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "toolkit/drawing/drawing_file.h"
#include "toolkit/drawing/shapefile_header.h"
#include "toolkit/drawing/svg_picture.h"
#include "toolkit/drawing/viewport_fit.h"
#include <kalvent/platform/dos/names.h>
#include <kalvent/platform/fatal_error.h>
#include <kalvent/platform/file_descriptor.h>
#include <kalvent/platform/machine.h>
#include <kalvent/toolkit/drawing.h>

namespace kalvent::toolkit {

namespace {

constexpr std::size_t kLookedAt = 4096;
constexpr int kHeaderNumbers = 5;

bool IsSeparator(char c) { return c == ' ' || c == ',' || c == '\t' || c == '\r' || c == '\n'; }

bool StartsNumber(char c) { return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.'; }

// A drawing's header: five numbers as text, as far as the bytes looked at go.
bool StartsAsDrawing(std::string_view bytes) {
  if (bytes.find('\0') != std::string_view::npos) return false;
  // Empty or all-separator bytes end with the count at 0 and are refused; "10 20" ends at 2 and
  // passes.
  int numbers = 0;
  std::size_t i = 0;
  while (numbers < kHeaderNumbers) {
    while (i < bytes.size() && IsSeparator(bytes[i])) ++i;
    // A drawing cut short is still one; its reader says where it ends.
    if (i == bytes.size()) return numbers > 0;
    if (!StartsNumber(bytes[i])) return false;
    // Only a token's first character is tested, and the token then runs to the next separator, so
    // "12,7 3" counts as three.
    ++numbers;
    while (i < bytes.size() && !IsSeparator(bytes[i])) ++i;
  }
  return true;
}

}  // namespace

DrawingFileKind KindOfDrawingFile(std::string_view name) {
  const std::string host = platform::resolve_dos_name(name).string();
  // O_NONBLOCK keeps the open from waiting on a pipe without a writer, so the check for a regular
  // file below is reached.
  platform::FileDescriptor file(::open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!file) platform::fail_errno(errno, name);
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) platform::fail_errno(errno, name);
  if (S_ISDIR(status.st_mode)) platform::fail(platform::ErrorCode::kIsADirectory, name);
  if (!S_ISREG(status.st_mode)) platform::fail(platform::ErrorCode::kNotAFile, name);
  std::string bytes(kLookedAt, '\0');
  ssize_t got = -1;
  do {
    got = ::pread(file.get(), bytes.data(), bytes.size(), 0);
  } while (got < 0 && errno == EINTR);
  if (got < 0) platform::fail_errno(errno, name);
  // The unread rest of the buffer is NUL bytes, and StartsAsDrawing would refuse a short text file
  // because of them.
  bytes.resize(static_cast<std::size_t>(got));
  if (StartsAsShapefile(bytes)) return DrawingFileKind::kShapefile;
  if (StartsAsDrawing(bytes)) return DrawingFileKind::kDrawing;
  platform::fail(platform::ErrorCode::kNotADrawing, name);
}

void WriteDrawingSvg(std::string_view name, float mode, DrawingViewport viewport,
                     platform::ByteSink& out) {
  SvgPicture picture(out, static_cast<int>(ScreenHeight(mode)),
                     platform::machine().graphics().colour());
  if (KindOfDrawingFile(name) == DrawingFileKind::kShapefile) {
    DrawShapefile(name, mode, viewport, picture);
  } else {
    DrawVectorDrawing(name, mode, viewport, picture);
  }
  picture.finish();
}

}  // namespace kalvent::toolkit
