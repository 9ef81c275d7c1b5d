// Screen images: the whole screen memory saved to a file and loaded back,
// a region copied and pasted, and a command run with the screen kept. The
// image files go to the tour's scratch folder, where commands run too.
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "pages.h"
#include "tour_screen.h"
#include <kalvent/toolkit.h>

namespace kalvent::tour {

namespace {

void DrawPicture() {
  Backdrop("Screen images and the shell",
           " S: save  C: clear  R: restore  P: paste a copy  Enter: run a command  Esc: back");
  for (int i = 0; i < 6; ++i) {
    Ink(9 + i);
    toolkit::DrawDoubleFrame(static_cast<float>(6 + 4 * i), static_cast<float>(4 + i),
                             static_cast<float>(40 - 2 * i), static_cast<float>(18 - i));
  }
  Ink(kTitleInk);
  toolkit::PrintFixedWidth(18, 11, kPaper, kTitleInk, "a picture", 9);
  Ink(kInk);
  toolkit::PrintFixedWidth(46, 5, kPaper, kInk, "S saves the screen memory", 32);
  toolkit::PrintFixedWidth(46, 6, kPaper, kInk, "to TMP.$$$, R loads it back.", 32);
  toolkit::PrintFixedWidth(46, 8, kPaper, kInk, "P copies the frames and pastes", 32);
  toolkit::PrintFixedWidth(46, 9, kPaper, kInk, "the copy lower right.", 32);
  toolkit::PrintFixedWidth(46, 11, kPaper, kInk, "Enter runs a command (empty:", 32);
  toolkit::PrintFixedWidth(46, 12, kPaper, kInk, "a shell; leave it with exit)", 32);
  toolkit::PrintFixedWidth(46, 13, kPaper, kInk, "and gives the screen back.", 32);
  toolkit::PrintCentered(21, "Files and commands stay in the tour's own scratch folder.");
}

void PasteCopy() {
  float x1 = 5, y1 = 3, x2 = 24, y2 = 10;
  std::vector<std::int16_t> region;
  toolkit::CaptureRegion(x1, y1, x2, y2, region);
  float x = 50, y = 14;
  toolkit::PasteRegion(x, y, region);
}

// The machine's display, with a key waited for once a command has ended and
// before the terminal is taken back, so that what the command wrote stays to
// be read. RunCommandKeepingScreen itself gives the screen back at once.
class KeyBeforeComingBack : public platform::Display {
 public:
  void refresh() override { inner_->refresh(); }
  void restore() override { inner_->restore(); }
  void suspend() override { inner_->suspend(); }
  void resume() override {
    // Not when the command could not even start: a fatal report is on its way.
    if (std::uncaught_exceptions() == 0) {
      std::fputs("\r\nPress a key to come back", stdout);
      std::fflush(stdout);
      platform::machine().keyboard().read_key(platform::Keyboard::kForever);
    }
    inner_->resume();
  }

 private:
  friend class PauseAfterCommand;
  std::unique_ptr<platform::Display> inner_;
};

// Puts a KeyBeforeComingBack in front of the machine's display for its lifetime.
class PauseAfterCommand {
 public:
  PauseAfterCommand() {
    auto display = std::make_unique<KeyBeforeComingBack>();
    display_ = display.get();
    display_->inner_ = platform::machine().install(std::move(display));
  }
  ~PauseAfterCommand() { platform::machine().install(std::move(display_->inner_)); }
  PauseAfterCommand(const PauseAfterCommand&) = delete;
  PauseAfterCommand& operator=(const PauseAfterCommand&) = delete;

 private:
  KeyBeforeComingBack* display_;
};

void RunCommand(const KeyWatch& keys) {
  Status("Command:");
  std::string command(64, ' ');
  float field_number = 1;
  Ink(kFieldInk);
  toolkit::EditTextField(12, kStatusRow, 64, command, field_number);
  if (keys.escaped()) {
    Status("");
    return;
  }
  Status("");
  const std::string line = toolkit::TrimBlanks(command);
  // The shell's own user has seen everything by the time it is left.
  if (line.empty()) {
    toolkit::RunCommandKeepingScreen(line);
    return;
  }
  const PauseAfterCommand pause;
  toolkit::RunCommandKeepingScreen(line);
}

}  // namespace

void ImagesPage(const KeyWatch& keys) {
  DrawPicture();
  bool saved = false;
  while (true) {
    switch (ReadKey()) {
      case platform::kKeyEsc:
        return;
      case 's':
      case 'S':
        toolkit::SaveScreen();
        saved = true;
        Status("Saved to TMP.$$$.");
        break;
      case 'c':
      case 'C':
        toolkit::ClearRegion(1, 2, 80, 22);
        Status("Cleared. R brings the saved screen back.");
        break;
      case 'r':
      case 'R':
        if (saved) {
          toolkit::RestoreScreen();
        } else {
          Status("Nothing saved yet: S first.");
        }
        break;
      case 'p':
      case 'P':
        PasteCopy();
        break;
      case platform::kKeyEnter:
        RunCommand(keys);
        break;
      default:
        break;
    }
  }
}

}  // namespace kalvent::tour
