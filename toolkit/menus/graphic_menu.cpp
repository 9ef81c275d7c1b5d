#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "toolkit/menus/keys.h"
#include <kalvent/platform/keys.h>
#include <kalvent/platform/machine.h>
#include <kalvent/toolkit/common.h>
#include <kalvent/toolkit/menus.h>

namespace kalvent::toolkit {

namespace {

constexpr int kBarColour = 11;
constexpr int kCellWidth = 8;
constexpr int kCellHeight = 14;
// Below the last item row the frame takes 5 more pixels.
constexpr int kBelowItems = 18;

std::string_view Item(const std::vector<std::string>& items, std::int64_t i) {
  const auto index = static_cast<std::size_t>(i);
  return i >= 1 && index < items.size() ? std::string_view(items[index]) : "";
}

// A coordinate for the primitives: at most one pixel off the screen, so that
// an edge that lies off the screen is not drawn on it, no line runs longer
// than the screen, and nothing overflows.
int OnScreen(std::int64_t value, int size) {
  return static_cast<int>(std::clamp<std::int64_t>(value, -1, size));
}

// The menu's places, in pixels and text cells as the geometry gives them,
// with `page_size` item rows; wide enough that no value overflows.
struct Layout {
  std::int64_t column, row, length;
  std::int64_t count, page_size, pages;
  std::int64_t left, right, top, bottom;
  std::int64_t bar_left, bar_right;
};

class Menu {
 public:
  Menu(platform::GraphicsScreen& screen, std::string_view title,
       const std::vector<std::string>& items, const Layout& layout)
      : screen_(screen), title_(title), items_(items), at_(layout) {}

  // The bar image, drawn on the title row and taken from there before the
  // frame covers it; then the frame and the separator.
  void DrawFrame() {
    // The bar as wide as it shows; rows off the screen are captured as 0,
    // which puts nothing.
    const std::int64_t x1 = std::max<std::int64_t>(at_.bar_left, 0);
    const std::int64_t x2 = std::min<std::int64_t>(at_.bar_right, screen_.width() - 1);
    const int y = static_cast<int>(
        std::clamp<std::int64_t>(kCellHeight * (at_.row - 1), -kCellHeight, screen_.height()));
    if (x1 <= x2) {
      bar_left_ = static_cast<int>(x1);
      screen_.filled_box(bar_left_, y, static_cast<int>(x2), y + kCellHeight - 1, kBarColour);
      bar_ = screen_.capture(bar_left_, y, static_cast<int>(x2), y + kCellHeight - 1);
    }
    FillFrame();
    const int left = X(at_.left);
    const int right = X(at_.right);
    screen_.box(left, Y(at_.top), right, Y(at_.bottom));
    const int separator = Y(kCellHeight * at_.row + 7);
    screen_.line(left, separator, right, separator);
  }

  void FillFrame() { screen_.filled_box(X(at_.left), Y(at_.top), X(at_.right), Y(at_.bottom), 0); }

  // The title row and the items of the page that holds `current`, the bar on it.
  void DrawPage(std::int64_t current) {
    const std::int64_t page = PageOf(current);
    if (at_.pages > 1) {
      // The last page may hold fewer items; nothing of the one before stays.
      screen_.filled_box(X(at_.bar_left), Y(kCellHeight * (at_.row + 1)), X(at_.bar_right),
                         Y(kCellHeight * (at_.row + at_.page_size) + kCellHeight - 1), 0);
    }
    WriteTitle(page);
    const std::int64_t first = (page - 1) * at_.page_size;
    // Only the rows on the screen are written.
    const std::int64_t lowest = std::max<std::int64_t>(1, -at_.row);
    const std::int64_t highest = std::min<std::int64_t>(at_.page_size, TextRows() - at_.row - 1);
    for (std::int64_t slot = lowest; slot <= highest && first + slot <= at_.count; ++slot) {
      WriteVisible(at_.row + slot + 1, Item(items_, first + slot));
    }
    PutBar(current);
  }

  // Moves the bar, turning to another page when the item is on one.
  void MoveBar(std::int64_t from, std::int64_t to) {
    if (PageOf(from) != PageOf(to)) {
      DrawPage(to);
      return;
    }
    PutBar(from);
    PutBar(to);
  }

 private:
  int X(std::int64_t x) const { return OnScreen(x, screen_.width()); }
  int Y(std::int64_t y) const { return OnScreen(y, screen_.height()); }
  std::int64_t TextRows() const {
    return (screen_.height() + screen_.cell_height() - 1) / screen_.cell_height();
  }

  std::int64_t PageOf(std::int64_t item) const {
    if (at_.pages == 1) return 1;
    return (std::clamp<std::int64_t>(item, 1, at_.count) - 1) / at_.page_size + 1;
  }

  // The bar image over item `item` by exclusive-or, which takes it away again.
  void PutBar(std::int64_t item) {
    const std::int64_t slot = at_.pages == 1 ? item : item - (PageOf(item) - 1) * at_.page_size;
    const std::int64_t y = kCellHeight * (at_.row + slot);
    if (y + kCellHeight <= 0 || y >= screen_.height()) return;
    screen_.put_xor(bar_left_, static_cast<int>(y), bar_);
  }

  // The title padded or cut to the items' width; on pages, "page P of Q"
  // at its right end, the title cut to make room.
  void WriteTitle(std::int64_t page) {
    const std::string tag =
        at_.pages == 1 ? std::string()
                       : "page " + std::to_string(page) + " of " + std::to_string(at_.pages);
    const auto tag_size = static_cast<std::int64_t>(tag.size());
    const std::int64_t title_width = tag.empty() ? at_.length : at_.length - tag_size - 1;
    const auto heading = [&](std::int64_t k) {
      if (title_width < 0) return tag[static_cast<std::size_t>(k)];
      if (k < title_width) {
        return k < static_cast<std::int64_t>(title_.size()) ? title_[static_cast<std::size_t>(k)]
                                                            : ' ';
      }
      return k == title_width ? ' ' : tag[static_cast<std::size_t>(k - title_width - 1)];
    };
    std::string shown;
    const auto [from, to] = VisibleRange(at_.length);
    for (std::int64_t k = from; k < to; ++k) shown += heading(k);
    Write(at_.row, at_.column + from, shown);
  }

  // The characters [from, to) of a text of `length` at the menu's column
  // that fall on the screen's columns.
  std::pair<std::int64_t, std::int64_t> VisibleRange(std::int64_t length) const {
    const std::int64_t columns = screen_.width() / kCellWidth;
    const std::int64_t from = std::clamp<std::int64_t>(1 - at_.column, 0, length);
    const std::int64_t to = std::clamp<std::int64_t>(columns - at_.column + 1, from, length);
    return {from, to};
  }

  void WriteVisible(std::int64_t row, std::string_view text) {
    const auto [from, to] = VisibleRange(static_cast<std::int64_t>(text.size()));
    Write(row, at_.column + from,
          text.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from)));
  }

  void Write(std::int64_t row, std::int64_t column, std::string_view text) {
    if (text.empty() || row < 1 || row > TextRows()) return;
    screen_.write_text(static_cast<int>(row), static_cast<int>(column), text);
  }

  platform::GraphicsScreen& screen_;
  std::string_view title_;
  const std::vector<std::string>& items_;
  Layout at_;
  platform::GraphicsImage bar_;
  int bar_left_ = 0;
};

}  // namespace

void ChooseFromGraphicMenu(std::string_view title, const std::vector<std::string>& items,
                           float count, float column, float row, float& choice) {
  auto& screen = platform::machine().graphics();
  Layout at{};
  at.column = round_to_whole(column);
  at.row = round_to_whole(row);
  at.length = static_cast<std::int64_t>(Item(items, 1).size());
  at.count = round_to_whole(count);
  // The items that fit above the screen's bottom edge with the frame below
  // them (at least one); more than that are shown a page at a time.
  const std::int64_t fitting =
      std::max<std::int64_t>(1, (screen.height() - 1 - kBelowItems) / kCellHeight - at.row);
  at.page_size = at.count > fitting ? fitting : at.count;
  at.pages = at.count > fitting ? (at.count - 1) / fitting + 1 : 1;
  at.left = kCellWidth * at.column - 13;
  at.right = kCellWidth * (at.column + at.length - 1) + 5;
  at.top = kCellHeight * at.row - kBelowItems;
  at.bottom = kCellHeight * (at.page_size + at.row) + kBelowItems;
  at.bar_left = kCellWidth * at.column - 11;
  at.bar_right = kCellWidth * (at.column + at.length - 1) + 3;

  Menu menu(screen, title, items, at);
  menu.DrawFrame();
  if (!(choice >= 1 && choice <= count)) choice = 1;
  std::int64_t current = round_to_whole(choice);
  menu.DrawPage(current);
  for (;;) {
    const int key = WaitForKey();
    if (at.pages > 1 && (key == platform::kKeyPgDn || key == platform::kKeyPgUp)) {
      const std::int64_t to = key == platform::kKeyPgDn
                                  ? std::min(at.count, current + at.page_size)
                                  : std::max<std::int64_t>(1, current - at.page_size);
      menu.MoveBar(current, to);
      current = to;
      continue;
    }
    const MenuKey action = MenuKeyOf(key, current, at.count);
    if (action.action == MenuKeyAction::kMove) {
      menu.MoveBar(current, action.to);
      current = action.to;
    } else if (action.action == MenuKeyAction::kEnter || action.action == MenuKeyAction::kEsc) {
      choice = action.action == MenuKeyAction::kEnter ? static_cast<float>(current) : -1.0f;
      menu.FillFrame();
      return;
    }
  }
}

}  // namespace kalvent::toolkit
