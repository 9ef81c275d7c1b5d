// The picture the terminal demo draws, drawn the same way by the tests that
// check what the terminal shows.
#pragma once

#include <string>

#include <kalvent/platform/colours.h>
#include <kalvent/platform/text_screen.h>

namespace kalvent::testing {

inline void draw_demo_picture(platform::TextScreen& screen) {
  using namespace platform;
  screen.set_colour(kLightGrey, kBlack);
  screen.clear();
  screen.set_colour(kYellow, kBlue);
  screen.locate(1, 1);
  screen.write("\xC9" + std::string(78, '\xCD') + "\xBB");
  screen.locate(2, 1);
  screen.write("\xBA" + std::string(78, ' ') + "\xBA");
  screen.locate(2, 3);
  screen.set_colour(kWhite, kBlue);
  screen.write("Box \xDA\xC4\xBF \xB0\xB1\xB2\xDB \x01\x02\x03 \xE1\xFE \x10\x11 \x7F");
  screen.set_colour(kYellow, kBlue);
  screen.locate(3, 1);
  screen.write("\xC8" + std::string(78, '\xCD') + "\xBC");
  // Every foreground on every background.
  for (int background = 0; background < 8; ++background) {
    for (int foreground = 0; foreground < 16; ++foreground) {
      screen.set_colour(foreground, background);
      screen.locate(5 + background, 2 + 3 * foreground);
      screen.write("\xDB" + std::string(1, static_cast<char>('A' + foreground)) + "\xFE");
    }
  }
  // Every code once.
  screen.set_colour(kLightCyan, kBlack);
  for (int code = 0; code < 256; ++code) {
    screen.locate(15 + code / 64, 2 + code % 64);
    screen.write(std::string(1, static_cast<char>(code)));
  }
  screen.set_colour(kLightRed, kBlack);
  screen.locate(25, 1);
  screen.write("row 25 " + std::string(72, '\xC4') + "|");
}

}  // namespace kalvent::testing
