// The dialogue on the real terminal, with the speaker.
#include <memory>

#include "platform/machine.h"
#include "platform/sdl_speaker.h"
#include "platform/terminal_session.h"
#include "remover/program_flow.h"

namespace kalvent::remover {

int RunDialogue() {
  // A fatal error unwinds through the session, which restores the terminal
  // before the report is written.
  platform::TerminalSession session;
  platform::machine().install(std::make_unique<platform::SdlSpeaker>());
  return RunProgramFlow();
}

}  // namespace kalvent::remover
