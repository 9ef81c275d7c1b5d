/*
 * Runs one DOS-style command line on the host. The line is cut at its terminator and parsed into
 * command text and redirections; a directory listing is then produced in the process itself, and
 * other text goes to the host shell as a child that is waited for. Redirection targets are opened
 * here and given to the child as its standard output. While something else writes to the terminal,
 * scope guards suspend the display and, for a child, ignore keyboard interrupts, undoing both on
 * the way out.
 */
#include "platform/command_interpreter.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/command_syntax.h"
#include "platform/dir_listing.h"
#include "platform/dos_names.h"
#include "platform/fatal_error.h"
#include "platform/file_descriptor.h"
#include "platform/machine.h"

extern char** environ;

namespace kalvent::platform {

namespace {

constexpr const char* kShell = "/bin/sh";

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Only a-z is folded, whatever the locale: 'c' (99) becomes 'C' (67), other bytes compare as
    // they are.
    const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
    if (upper(a[i]) != upper(b[i])) return false;
  }
  return true;
}

// The file a redirection writes into; no descriptor for "CON", the screen.
FileDescriptor open_redirection(const OutputRedirection& redirection) {
  if (equals_ignoring_case(redirection.target, "CON")) return {};
  const std::string host_path = equals_ignoring_case(redirection.target, "NUL")
                                    ? std::string("/dev/null")
                                    : resolve_dos_name(redirection.target).string();
  // A single ">" empties an existing file at this point, before the command has run; an appending
  // redirection keeps its contents.
  FileDescriptor fd = open_retrying(
      host_path, O_WRONLY | O_CREAT | (redirection.append ? O_APPEND : O_TRUNC), 0666);
  if (!fd) fail_errno(errno, redirection.target);
  return fd;
}

// Every target is created, as DOS did; the output goes to the last one.
FileDescriptor open_redirections(const std::vector<OutputRedirection>& redirections) {
  FileDescriptor output;
  // The last assignment wins even when it is empty: with targets A and then CON, A is created but
  // the output goes to the screen.
  for (const OutputRedirection& redirection : redirections) output = open_redirection(redirection);
  return output;
}

void write_all(int fd, std::string_view bytes, std::string_view name) {
  while (!bytes.empty()) {
    // A write may take only part of the bytes, so the loop drops what was written and goes on with
    // the rest.
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) fail_errno(errno, name);
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

// The terminal belongs to the other program while it runs.
class TerminalHandedOver {
 public:
  TerminalHandedOver() { machine().display().suspend(); }
  ~TerminalHandedOver() { machine().display().resume(); }
  TerminalHandedOver(const TerminalHandedOver&) = delete;
  TerminalHandedOver& operator=(const TerminalHandedOver&) = delete;
};

// Ctrl-C and Ctrl-\ at the terminal stop the command, not us, while we wait.
class InterruptsIgnored {
 public:
  InterruptsIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &saved_interrupt_);
    sigaction(SIGQUIT, &ignore, &saved_quit_);
  }
  ~InterruptsIgnored() {
    sigaction(SIGINT, &saved_interrupt_, nullptr);
    sigaction(SIGQUIT, &saved_quit_, nullptr);
  }
  InterruptsIgnored(const InterruptsIgnored&) = delete;
  InterruptsIgnored& operator=(const InterruptsIgnored&) = delete;

 private:
  struct sigaction saved_interrupt_ {};
  struct sigaction saved_quit_ {};
};

// Owns the two spawn objects for one child. A negative output_fd adds no file action, so the child
// inherits our standard output; standard error is inherited in either case.
class SpawnSettings {
 public:
  explicit SpawnSettings(int output_fd) {
    posix_spawn_file_actions_init(&actions_);
    posix_spawnattr_init(&attributes_);
    if (output_fd >= 0) posix_spawn_file_actions_adddup2(&actions_, output_fd, STDOUT_FILENO);
    // The child starts with the signal state a shell expects, whatever we ignore or block.
    sigset_t defaults;
    sigemptyset(&defaults);
    for (const int signal_number :
         {SIGINT, SIGQUIT, SIGPIPE, SIGHUP, SIGTERM, SIGTSTP, SIGTTIN, SIGTTOU, SIGCHLD}) {
      sigaddset(&defaults, signal_number);
    }
    sigset_t unblocked;
    sigemptyset(&unblocked);
    posix_spawnattr_setsigdefault(&attributes_, &defaults);
    posix_spawnattr_setsigmask(&attributes_, &unblocked);
    // Without these flags posix_spawn disregards both sets, and the signals ignored by
    // InterruptsIgnored would stay ignored in the command, since ignoring survives exec.
    posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  }
  ~SpawnSettings() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attributes_);
  }
  SpawnSettings(const SpawnSettings&) = delete;
  SpawnSettings& operator=(const SpawnSettings&) = delete;

  const posix_spawn_file_actions_t* actions() const { return &actions_; }
  const posix_spawnattr_t* attributes() const { return &attributes_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
};

// Runs the program with the terminal handed over and waits until it ends. What
// the program itself reports through its exit status is not our concern.
void run_program(std::vector<std::string> arguments, int output_fd) {
  std::vector<char*> argv;
  // The pointers lead into the strings of arguments, which must stay unchanged until the spawn.
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  const SpawnSettings settings(output_fd);
  const TerminalHandedOver handed_over;
  const InterruptsIgnored interrupts_ignored;
  // Text still buffered here would otherwise appear after the child's output.
  std::fflush(stdout);
  pid_t child = 0;
  const int error =
      posix_spawn(&child, argv[0], settings.actions(), settings.attributes(), argv.data(), environ);
  // posix_spawn returns its error number instead of setting errno.
  if (error != 0) fail_errno(error, argv[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
}

// The user's own shell, for a line with nothing to run.
std::string interactive_shell() {
  const char* shell = std::getenv("SHELL");
  // Only an absolute path is accepted, because posix_spawn does not search PATH.
  if (shell != nullptr && shell[0] == '/') return shell;
  return kShell;
}

void run_dir(std::string_view argument, const std::vector<OutputRedirection>& redirections) {
  const ListingRequest request = listing_request(argument);
  FileDescriptor output = open_redirections(redirections);
  std::optional<FileIdentity> output_file;
  struct stat status {};
  // The target is opened before the directory is read, so its device and inode can be passed to
  // the matching.
  if (output && ::fstat(output.get(), &status) == 0) {
    output_file = FileIdentity{status.st_dev, status.st_ino};
  }
  const std::string listing = format_listing(request, matching_entries(request, output_file));
  if (output) {
    write_all(output.get(), listing, redirections.back().target);
    // Closed explicitly because some write errors are reported only by close.
    if (!output.close()) fail_errno(errno, redirections.back().target);
    return;
  }
  const TerminalHandedOver handed_over;
  std::fflush(stdout);
  write_all(STDOUT_FILENO, listing, "CON");
}

}  // namespace

void run_command(std::string_view command_line) {
  // The limit applies to the whole text, including characters after a CR.
  if (command_line.size() > kMaxCommandLine) fail(ErrorCode::kCommandTooLong, command_line);
  // A DOS command line ends at its CR.
  const std::string_view line =
      command_line.substr(0, command_line.find_first_of(std::string_view("\r\0", 2)));
  const ParsedCommand parsed = parse_command_line(line);

  if (const std::optional<std::string> argument = dir_argument(parsed.text)) {
    run_dir(*argument, parsed.redirections);
    return;
  }
  const FileDescriptor output = open_redirections(parsed.redirections);
  // Redirections without a command just create or empty their targets; the interactive shell
  // starts only when both are absent.
  if (!parsed.text.empty()) {
    run_program({kShell, "-c", parsed.text}, output.get());
  } else if (parsed.redirections.empty()) {
    run_program({interactive_shell()}, -1);
  }
}

}  // namespace kalvent::platform
