#include "platform/terminal_machine.h"

#include "platform/machine.h"
#include "platform/sdl/speaker.h"
#include "platform/terminal/session.h"

namespace kalvent::platform {

struct TerminalMachine::Parts {
  TerminalSession session;
  std::unique_ptr<Speaker> previous_speaker;
};

TerminalMachine::TerminalMachine() : parts_(std::make_unique<Parts>()) {
  parts_->previous_speaker = machine().install(std::make_unique<SdlSpeaker>());
}

TerminalMachine::~TerminalMachine() { restore(); }

void TerminalMachine::restore() {
  if (parts_->previous_speaker) machine().install(std::move(parts_->previous_speaker));
  parts_->session.restore();
}

}  // namespace kalvent::platform
