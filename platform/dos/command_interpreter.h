// The DOS command interpreter, rebuilt: one command line of at most 124
// characters, ">" redirection into a file, a built-in DIR that writes the DOS
// listing layout, and every other command run by the user's shell.
#pragma once

#include <string_view>

namespace kalvent::platform {

class WorkFile;

inline constexpr std::size_t kMaxCommandLine = 124;

// Runs the line and waits until it ends. A redirection into the name of
// `work_file` writes through that work file's descriptor, never by its name.
void run_command(std::string_view command_line, const WorkFile* work_file = nullptr);

}  // namespace kalvent::platform
