// The program's entry: the real terminal and speaker for the dialogue.
#include <span>

#include "remover/batch.h"
#include "remover/program_flow.h"
#include <kalvent/platform/terminal_machine.h>

int main(int argc, char** argv) {
  using namespace kalvent;
  return remover::RunProgram(std::span<const char* const>(argv, static_cast<std::size_t>(argc)),
                             [] {
                               // A fatal error unwinds through the terminal, which is
                               // restored before the report is written.
                               const platform::TerminalMachine terminal;
                               return remover::RunProgramFlow();
                             });
}
