// How the command interpreter reads one command line: the command word, the
// output redirections ("> name", ">> name") and what is left for the command.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kalvent::platform {

struct OutputRedirection {
  std::string target;   // a DOS name, quotes removed
  bool append = false;  // ">>"
  bool operator==(const OutputRedirection&) const = default;
};

struct ParsedCommand {
  std::string text;  // the line without its output redirections, blanks trimmed
  // In the order of the line; every target is created, the output goes to the last.
  std::vector<OutputRedirection> redirections;
};

// For DIR only the last ">" of the line redirects: a ">" inside its path or
// mask stays part of the argument and so can create no file. For every other
// command each unquoted ">" redirects, except the shell's numbered ones
// ("2>", ">&"), which stay in the text. A ">" with no name after it is
// "Bad file name or number".
ParsedCommand parse_command_line(std::string_view line);

// The command word of a line: leading blanks skipped, up to a blank or a
// redirection character.
std::string_view command_word(std::string_view line);

enum class OutputDevice { kFile, kNowhere, kScreen };
// The DOS devices a redirection may name: "NUL" (nowhere) and "CON" (the screen).
OutputDevice device_named(std::string_view target);

// The argument of a built-in DIR command, blanks trimmed; nothing when the
// line is another command.
std::optional<std::string> dir_argument(std::string_view text);

}  // namespace kalvent::platform
