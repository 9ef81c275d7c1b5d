#include "platform/sdl/tone_player.h"
#include "platform/terminal/session.h"
#include <kalvent/platform/machine.h>
#include <kalvent/platform/terminal_machine.h>

namespace kalvent::platform {

struct TerminalMachine::Parts {
  TerminalSession session;
  std::unique_ptr<Speaker> previous_speaker;
  const Keyboard* terminal_keys = nullptr;
};

TerminalMachine::TerminalMachine() : parts_(std::make_unique<Parts>()) {
  parts_->terminal_keys = &machine().keyboard();
  parts_->previous_speaker = machine().install(std::make_unique<SdlSpeaker>());
}

TerminalMachine::~TerminalMachine() { restore(); }

void TerminalMachine::restore() {
  if (parts_->previous_speaker) machine().install(std::move(parts_->previous_speaker));
  // A key read once the terminal is given back is a program's mistake, and
  // says so, as before the terminal was taken.
  if (&machine().keyboard() == parts_->terminal_keys) machine().install(no_keyboard());
  parts_->terminal_keys = nullptr;
  parts_->session.restore();
}

}  // namespace kalvent::platform
