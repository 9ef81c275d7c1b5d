// The program's dialogue: banner, pick list, output name, overwrite
// question, and the cleaning passes with their progress lines.
#pragma once

#include <string>

namespace kalvent::remover {

// Sets the foreground and background colour; its empty result lets a line be
// written as one sequence of items with the colour changes among them.
std::string ColourSwitch(float foreground, float background);

// The whole run on the machine's screen and keyboard; returns the exit
// status (0 done, 1 declined or nothing to pick).
int RunProgramFlow();

}  // namespace kalvent::remover
