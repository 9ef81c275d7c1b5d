// The DOS command interpreter, rebuilt: one command line of at most 124
// characters, ">" redirection into a file, a built-in DIR that writes the DOS
// listing layout, and every other command run by the user's shell.
#pragma once

#include <cstddef>
#include <string_view>

#include <kalvent/platform/api.h>

namespace kalvent::platform {

class WorkFile;

inline constexpr std::size_t kMaxCommandLine = 124;

// Runs the line and waits until it ends. A redirection into the name of
// `work_file` writes through that work file's descriptor, never by its name.
KALVENT_API void run_command(std::string_view command_line, const WorkFile* work_file = nullptr);

// Runs the line with the user's own shell ($SHELL -c, /bin/sh when SHELL is
// unset or not a path) and waits until it ends; an empty line starts that
// shell for the user to leave. The terminal is handed over meanwhile, and
// Ctrl-C reaches the shell only. A line over kMaxCommandLine characters is
// fatal; how the shell ends is not looked at.
KALVENT_API void run_in_user_shell(std::string_view command_line);

}  // namespace kalvent::platform
