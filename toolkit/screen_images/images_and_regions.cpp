#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>

#include <kalvent/platform/dos/command_interpreter.h>
#include <kalvent/platform/dos/kept_file.h>
#include <kalvent/platform/fatal_error.h>
#include <kalvent/platform/machine.h>
#include <kalvent/toolkit/common.h>
#include <kalvent/toolkit/screen_images.h>

namespace kalvent::toolkit {

namespace {

using platform::ErrorCode;

constexpr std::string_view kCommandImage = "scr.img";
constexpr std::string_view kSavedImage = "TMP.$$$";
constexpr std::size_t kVisibleBytes = 2 * platform::kCells;
constexpr std::size_t kHeaderBytes = 7;

// The mark, the segment B800 and the offset 0: what every image begins with.
constexpr std::string_view kImageSignature("\xFD\x00\xB8\x00\x00", 5);

std::string image_of_screen(std::size_t length) {
  const auto memory = platform::machine().screen().memory();
  std::string image(kImageSignature);
  image += static_cast<char>(length & 0xFF);
  image += static_cast<char>(length >> 8);
  image.append(reinterpret_cast<const char*>(memory.data()), length);
  return image;
}

// The header's first five bytes are not looked at, as the old loader did not.
void load_image(std::string_view image, std::string_view name) {
  if (image.size() < kHeaderBytes) platform::fail(ErrorCode::kInputPastEnd, name);
  const std::size_t length = static_cast<unsigned char>(image[5]) |
                             static_cast<std::size_t>(static_cast<unsigned char>(image[6])) << 8;
  auto& screen = platform::machine().screen();
  const std::size_t fitting = std::min(length, screen.memory().size());
  if (image.size() < kHeaderBytes + fitting) platform::fail(ErrorCode::kInputPastEnd, name);
  std::copy_n(image.begin() + kHeaderBytes, fitting, screen.memory().begin());
  screen.memory_written();
}

constexpr std::size_t kMostImageBytes = kHeaderBytes + platform::kScreenMemoryBytes;

bool on_screen(std::int64_t x, std::int64_t y) {
  return x >= 0 && x < platform::kColumns && y >= 0 && y < platform::kRows;
}

std::size_t offset_of(std::int64_t x, std::int64_t y) {
  return static_cast<std::size_t>(y * 2 * platform::kColumns + x * 2);
}

[[noreturn]] void refuse() { platform::fail(ErrorCode::kIllegalFunctionCall); }

}  // namespace

void RunCommandKeepingScreen(std::string_view command) {
  if (command.size() > platform::kMaxCommandLine) {
    platform::fail(ErrorCode::kCommandTooLong, command);
  }
  // Loaded back from the bytes it wrote: a command that saves an image of
  // its own under the name, or writes over the file, does not change the
  // screen that comes back.
  const std::string bytes = image_of_screen(kVisibleBytes);
  platform::write_kept_file(kCommandImage, bytes, kImageSignature);
  platform::run_in_user_shell(command);
  load_image(bytes, kCommandImage);
  platform::machine().display().refresh();
}

void SaveScreen() {
  platform::write_kept_file(kSavedImage, image_of_screen(platform::kScreenMemoryBytes),
                            kImageSignature);
}

void RestoreScreen() {
  load_image(platform::read_kept_file(kSavedImage, kMostImageBytes), kSavedImage);
}

void CaptureRegion(float& x1, float& y1, float& x2, float& y2, std::vector<std::int16_t>& region) {
  std::int64_t left = round_to_whole(x1), top = round_to_whole(y1);
  std::int64_t right = round_to_whole(x2), bottom = round_to_whole(y2);
  if (!on_screen(left, top) || !on_screen(right, bottom)) refuse();
  // The rounded corners decide too: a NaN corner stands at 0 but compares
  // with nothing, and the caller's variables must name the top left corner
  // that pasting the region back needs.
  if (x1 > x2 || left > right) {
    std::swap(x1, x2);
    std::swap(left, right);
  }
  if (y1 > y2 || top > bottom) {
    std::swap(y1, y2);
    std::swap(top, bottom);
  }
  const auto memory = platform::machine().screen().memory();
  region.assign(3, 0);
  region[1] = static_cast<std::int16_t>(right - left);
  region[2] = static_cast<std::int16_t>(bottom - top);
  for (std::int64_t y = top; y <= bottom; ++y) {
    for (std::int64_t x = left; x <= right; ++x) {
      region.push_back(memory[offset_of(x, y)]);
      region.push_back(memory[offset_of(x, y) + 1]);
    }
  }
}

void PasteRegion(float& x, float& y, const std::vector<std::int16_t>& region) {
  if (region.size() < 3) refuse();
  std::int64_t left = round_to_whole(x), top = round_to_whole(y);
  std::int64_t right = region[1] + left, bottom = region[2] + top;
  const bool swap_x = left > right, swap_y = top > bottom;
  if (swap_x) std::swap(left, right);
  if (swap_y) std::swap(top, bottom);
  if (!on_screen(left, top) || !on_screen(right, bottom)) refuse();
  const auto cells = static_cast<std::size_t>((right - left + 1) * (bottom - top + 1));
  if (region.size() < 3 + 2 * cells) refuse();
  // The caller's variables take the exchanged corner, as the old routine left them.
  if (swap_x) x = static_cast<float>(left);
  if (swap_y) y = static_cast<float>(top);

  auto& screen = platform::machine().screen();
  const auto memory = screen.memory();
  std::size_t k = 3;
  for (std::int64_t row = top; row <= bottom; ++row) {
    for (std::int64_t column = left; column <= right; ++column) {
      memory[offset_of(column, row)] = static_cast<std::uint8_t>(region[k] & 0xFF);
      memory[offset_of(column, row) + 1] = static_cast<std::uint8_t>(region[k + 1] & 0xFF);
      k += 2;
    }
  }
  screen.memory_written();
}

}  // namespace kalvent::toolkit
