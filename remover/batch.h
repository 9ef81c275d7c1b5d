// The program's entry behind main(): the command-line modes.
#pragma once

#include <span>

namespace kalvent::remover {

// kalvent            the dialogue on the terminal
// kalvent IN OUT     cleans IN into OUT without the dialogue
// kalvent --help | --version
// Returns the exit status.
int RunProgram(std::span<const char* const> arguments);

}  // namespace kalvent::remover
