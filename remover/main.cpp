// The program's entry: the real terminal and speaker for the dialogue.
#include <memory>
#include <span>

#include "platform/machine.h"
#include "platform/sdl/speaker.h"
#include "platform/terminal/session.h"
#include "remover/batch.h"
#include "remover/program_flow.h"

int main(int argc, char** argv) {
  using namespace kalvent;
  return remover::RunProgram(
      std::span<const char* const>(argv, static_cast<std::size_t>(argc)), [] {
        // A fatal error unwinds through the session, which
        // restores the terminal before the report is written.
        platform::TerminalSession session;
        platform::machine().install(std::make_unique<platform::SdlSpeaker>());
        return remover::RunProgramFlow();
      });
}
