// The program's entry behind main(): the command-line modes.
#pragma once

#include <functional>
#include <span>

namespace kalvent::remover {

// kalvent                             the dialogue on the terminal
// kalvent [OPTIONS] IN OUT             cleans IN into OUT without the dialogue
//                                      ("-": standard input or output)
// kalvent [OPTIONS] --in-place FILE... cleans each file where it lies
//   OPTIONS: --quiet, and --keep NAME[,NAME...] or --dates-only
// kalvent --help | --version
// `run_dialogue` puts the dialogue on a terminal; the program's entry gives
// it, so that this library stays free of terminal and sound backends.
// Returns the exit status.
int RunProgram(std::span<const char* const> arguments, const std::function<int()>& run_dialogue);

}  // namespace kalvent::remover
