/*
 * Splits a command line into the text to run and the output files it names. The command word picks
 * one of two readings: DIR gives up only its last ">", while any other line is scanned character
 * by character with quotes respected. Both leave the target's name to read_target, cut the
 * redirection out and trim what remains. dir_argument expects that remaining text, because it does
 * not look for redirections itself.
 */
#include "platform/dos/command_syntax.h"

#include "platform/codepage/char_classes.h"
#include <kalvent/platform/codepage/ascii_case.h>
#include <kalvent/platform/fatal_error.h>

namespace kalvent::platform {

namespace {

// Where a redirection's target name ends when it is not quoted.
bool ends_target(char c) {
  return is_blank(c) || c == '<' || c == '>' || c == '|' || c == ';' || c == '&' || c == '(' ||
         c == ')';
}

bool ends_command_word(char c) { return is_blank(c) || c == '<' || c == '>' || c == '|'; }

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

// Reads the target name that follows a ">" at `from` and returns where it ends.
std::size_t read_target(std::string_view line, std::size_t from, std::string& target) {
  std::size_t i = from;
  while (i < line.size() && is_blank(line[i])) ++i;
  // A quoted name may hold blanks and ">", and reading goes on after the closing quote. Without a
  // closing quote the mark is taken as the first character of an unquoted name.
  if (i < line.size() && line[i] == '"') {
    const std::size_t close = line.find('"', i + 1);
    if (close != std::string_view::npos) {
      target.assign(line.substr(i + 1, close - i - 1));
      if (target.empty()) fail(ErrorCode::kBadFileName, line);
      return close + 1;
    }
  }
  const std::size_t start = i;
  while (i < line.size() && !ends_target(line[i])) ++i;
  target.assign(line.substr(start, i - start));
  if (target.empty()) fail(ErrorCode::kBadFileName, line);
  return i;
}

ParsedCommand parse_dir_line(std::string_view line) {
  ParsedCommand parsed;
  std::size_t start = line.rfind('>');
  if (start == std::string_view::npos) {
    parsed.text.assign(trim_blanks(line));
    return parsed;
  }
  OutputRedirection redirection;
  const std::size_t after = start + 1;
  // In "DIR >>A" the last ">" is at 5. Stepping back to 4 cuts both marks out of the text, while
  // `after` stays at 6, where the name begins.
  if (start > 0 && line[start - 1] == '>') {
    redirection.append = true;
    --start;
  }
  const std::size_t end = read_target(line, after, redirection.target);
  std::string text(line.substr(0, start));
  // Words after the target still belong to the command: "DIR >A *.C" leaves the argument "*.C".
  text.append(line.substr(end));
  parsed.text.assign(trim_blanks(text));
  parsed.redirections.push_back(std::move(redirection));
  return parsed;
}

// A ">" that belongs to one of the shell's own forms: "2>", "2>>", ">&".
bool is_shell_redirection(std::string_view line, std::size_t at) {
  if (at + 1 < line.size() && line[at + 1] == '&') return true;
  // The digit must be a word of its own to be a descriptor number. In "ls 2>e" it is; in "echo
  // a2>e" it ends a word, so that ">" redirects the output to "e" and the text keeps "a2".
  return at > 0 && is_digit(line[at - 1]) && (at == 1 || is_blank(line[at - 2]));
}

ParsedCommand parse_shell_line(std::string_view line) {
  ParsedCommand parsed;
  std::string text;
  char quote = 0;
  std::size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    // The quote marks are copied as well, since the shell has yet to read them. An unclosed quote
    // runs to the end of the line, so no later ">" redirects.
    if (quote != 0) {
      if (c == quote) quote = 0;
      text += c;
      ++i;
      continue;
    }
    if (c == '"' || c == '\'') {
      quote = c;
      text += c;
      ++i;
      continue;
    }
    if (c != '>') {
      text += c;
      ++i;
      continue;
    }
    if (is_shell_redirection(line, i)) {
      // Copy the whole operator so that its second ">" is not taken for ours.
      const std::size_t length = (i + 1 < line.size() && line[i + 1] == '>') ? 2 : 1;
      text.append(line.substr(i, length));
      i += length;
      continue;
    }
    OutputRedirection redirection;
    std::size_t after = i + 1;
    if (after < line.size() && line[after] == '>') {
      redirection.append = true;
      ++after;
    }
    i = read_target(line, after, redirection.target);
    parsed.redirections.push_back(std::move(redirection));
  }
  parsed.text.assign(trim_blanks(text));
  return parsed;
}

}  // namespace

std::string_view command_word(std::string_view line) {
  std::size_t start = 0;
  while (start < line.size() && is_blank(line[start])) ++start;
  std::size_t end = start;
  while (end < line.size() && !ends_command_word(line[end])) ++end;
  return line.substr(start, end - start);
}

ParsedCommand parse_command_line(std::string_view line) {
  if (equal_ignoring_case(command_word(line), "DIR")) return parse_dir_line(line);
  return parse_shell_line(line);
}

OutputDevice device_named(std::string_view target) {
  if (equal_ignoring_case(target, "NUL")) return OutputDevice::kNowhere;
  if (equal_ignoring_case(target, "CON")) return OutputDevice::kScreen;
  return OutputDevice::kFile;
}

std::optional<std::string> dir_argument(std::string_view text) {
  const std::string_view word = command_word(text);
  if (!equal_ignoring_case(word, "DIR")) return std::nullopt;
  // `word` is a view into `text`, so the pointer difference is its offset: for "  DIR A" that is
  // 2, and the argument is looked for from 5 on.
  const std::size_t word_end = static_cast<std::size_t>(word.data() - text.data()) + word.size();
  std::string_view argument = trim_blanks(text.substr(word_end));
  // The size check keeps a lone quote mark from counting as both the opening and the closing one.
  if (argument.size() >= 2 && argument.front() == '"' && argument.back() == '"') {
    argument = argument.substr(1, argument.size() - 2);
  }
  return std::string(argument);
}

}  // namespace kalvent::platform
