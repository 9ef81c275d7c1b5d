#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos/child_process.h"
#include "platform/dos/command_syntax.h"
#include "platform/dos/dir_listing.h"
#include <kalvent/platform/codepage/ascii_case.h>
#include <kalvent/platform/dos/command_interpreter.h>
#include <kalvent/platform/dos/names.h>
#include <kalvent/platform/dos/work_file.h>
#include <kalvent/platform/fatal_error.h>
#include <kalvent/platform/file_descriptor.h>
#include <kalvent/platform/machine.h>

namespace kalvent::platform {

namespace {

constexpr const char* kShell = "/bin/sh";

// The work file's own descriptor, emptied for ">" and at its end for ">>".
FileDescriptor into_work_file(const WorkFile& work_file, bool append) {
  FileDescriptor file = work_file.duplicate();
  const bool placed =
      append ? ::lseek(file.get(), 0, SEEK_END) >= 0 : ::ftruncate(file.get(), 0) == 0;
  if (!placed) fail_errno(errno, work_file.name());
  return file;
}

// The file a redirection writes into; no descriptor for "CON", the screen.
FileDescriptor open_redirection(const OutputRedirection& redirection, const WorkFile* work_file) {
  if (work_file != nullptr && equal_ignoring_case(redirection.target, work_file->name())) {
    return into_work_file(*work_file, redirection.append);
  }
  const OutputDevice device = device_named(redirection.target);
  if (device == OutputDevice::kScreen) return {};
  const std::string host_path = device == OutputDevice::kNowhere
                                    ? std::string("/dev/null")
                                    : resolve_dos_name(redirection.target).string();
  FileDescriptor fd = open_retrying(
      host_path, O_WRONLY | O_CREAT | (redirection.append ? O_APPEND : O_TRUNC), 0666);
  if (!fd) fail_errno(errno, redirection.target);
  return fd;
}

// Every target is created, as DOS did; the output goes to the last one.
FileDescriptor open_redirections(const std::vector<OutputRedirection>& redirections,
                                 const WorkFile* work_file) {
  FileDescriptor output;
  for (const OutputRedirection& redirection : redirections) {
    output = open_redirection(redirection, work_file);
  }
  return output;
}

void write_listing(int fd, std::string_view listing, std::string_view name) {
  if (const int error = write_all(fd, listing)) fail_errno(error, name);
}

// The terminal belongs to the other program while it runs. Taking it back
// can fail (a terminal that hung up): take_back() lets that failure out; the
// destructor, which takes it back only when something failed first, must not
// throw over that first failure.
class TerminalHandedOver {
 public:
  TerminalHandedOver() { machine().display().suspend(); }
  ~TerminalHandedOver() {
    if (taken_back_) return;
    try {
      machine().display().resume();
    } catch (...) {
      // The failure already on its way is the one reported.
    }
  }
  TerminalHandedOver(const TerminalHandedOver&) = delete;
  TerminalHandedOver& operator=(const TerminalHandedOver&) = delete;

  void take_back() {
    taken_back_ = true;
    machine().display().resume();
  }

 private:
  bool taken_back_ = false;
};

// Runs the program with the terminal handed over.
void run_program(std::vector<std::string> arguments, int output_fd) {
  TerminalHandedOver handed_over;
  run_and_wait(std::move(arguments), output_fd);
  handed_over.take_back();
}

// The user's own shell.
std::string user_shell() {
  const char* shell = std::getenv("SHELL");
  if (shell != nullptr && shell[0] == '/') return shell;
  return kShell;
}

void run_dir(std::string_view argument, const std::vector<OutputRedirection>& redirections,
             const WorkFile* work_file) {
  const ListingRequest request = listing_request(argument);
  FileDescriptor output = open_redirections(redirections, work_file);
  std::optional<FileIdentity> output_file;
  struct stat status {};
  if (output && ::fstat(output.get(), &status) == 0) {
    output_file = FileIdentity{status.st_dev, status.st_ino};
  }
  const std::string listing = format_listing(request, matching_entries(request, output_file));
  if (output) {
    write_listing(output.get(), listing, redirections.back().target);
    if (!output.close()) fail_errno(errno, redirections.back().target);
    return;
  }
  TerminalHandedOver handed_over;
  std::fflush(stdout);
  write_listing(STDOUT_FILENO, listing, "CON");
  handed_over.take_back();
}

}  // namespace

void run_command(std::string_view command_line, const WorkFile* work_file) {
  if (command_line.size() > kMaxCommandLine) fail(ErrorCode::kCommandTooLong, command_line);
  // A DOS command line ends at its CR.
  const std::string_view line =
      command_line.substr(0, command_line.find_first_of(std::string_view("\r\0", 2)));
  const ParsedCommand parsed = parse_command_line(line);

  if (const std::optional<std::string> argument = dir_argument(parsed.text)) {
    run_dir(*argument, parsed.redirections, work_file);
    return;
  }
  const FileDescriptor output = open_redirections(parsed.redirections, work_file);
  if (!parsed.text.empty()) {
    run_program({kShell, "-c", parsed.text}, output.get());
  } else if (parsed.redirections.empty()) {
    run_program({user_shell()}, -1);
  }
}

void run_in_user_shell(std::string_view command_line) {
  if (command_line.size() > kMaxCommandLine) fail(ErrorCode::kCommandTooLong, command_line);
  if (command_line.empty()) {
    run_program({user_shell()}, -1);
  } else {
    run_program({user_shell(), "-c", std::string(command_line)}, -1);
  }
}

}  // namespace kalvent::platform
