/*
 * Turns error codes and errno values into the exceptions and one-line reports that tell the user
 * what went wrong. A system failure enters through fail_errno, is mapped to an ErrorCode by
 * error_from_errno, and leaves through fail as a thrown FatalError. The exception builds its
 * message in its constructors, from the fixed text for the code, the file name and an optional
 * place. At the end of that path, write_fatal_report puts the program's name in front and writes
 * the line to standard error.
 */
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include <kalvent/platform/fatal_error.h>
#include <kalvent/platform/file_descriptor.h>

namespace kalvent::platform {

// The views point at string literals, so they stay valid for the whole run. The switch has no
// default, which lets a compiler warn about an enumerator added without a text; a value outside
// the cases falls through to "Unknown error".
std::string_view error_name(ErrorCode code) {
  switch (code) {
    case ErrorCode::kFileNotFound:
      return "File not found";
    case ErrorCode::kPathNotFound:
      return "Path not found";
    case ErrorCode::kPermissionDenied:
      return "Permission denied";
    case ErrorCode::kBadFileName:
      return "Bad file name or number";
    case ErrorCode::kBadRecordNumber:
      return "Bad record number";
    case ErrorCode::kDiskFull:
      return "Disk full";
    case ErrorCode::kInputPastEnd:
      return "Input past end of file";
    case ErrorCode::kTooManyFiles:
      return "Too many files";
    case ErrorCode::kDeviceError:
      return "Device I/O error";
    case ErrorCode::kFileAlreadyExists:
      return "File already exists";
    case ErrorCode::kOutOfMemory:
      return "Out of memory";
    case ErrorCode::kCommandTooLong:
      return "Command line too long";
    case ErrorCode::kNotAFile:
      return "Not a regular file";
    case ErrorCode::kDanglingLink:
      return "Link to a missing file";
    case ErrorCode::kWorkFileNameInUse:
      return "Work file name taken, move the file away";
    case ErrorCode::kIllegalFunctionCall:
      return "Illegal function call";
    case ErrorCode::kRecordNumberNotExact:
      return "Record number past 16,777,216 that a single-precision number cannot hold";
    case ErrorCode::kOverflow:
      return "Overflow";
    case ErrorCode::kLayoutNotUnderstood:
      return "Table layout not understood";
    case ErrorCode::kNoDisplay:
      return "No display: set DISPLAY, or write a picture with --png";
    case ErrorCode::kNoKeyboard:
      return "No keyboard installed: create a platform::TerminalMachine first (tests: "
             "platform::install_headless())";
    case ErrorCode::kTypeMismatch:
      return "Type mismatch";
    case ErrorCode::kJournalMismatch:
      return "Table journal does not match";
    case ErrorCode::kNeedsRecovery:
      return "Table needs recovery";
    case ErrorCode::kFileAlreadyOpen:
      return "File already open";
    case ErrorCode::kLinkLoop:
      return "Too many levels of symbolic links";
    case ErrorCode::kIsADirectory:
      return "Is a directory";
    case ErrorCode::kNotADrawing:
      return "Not a drawing file or shapefile";
    case ErrorCode::kShapefileDamaged:
      return "Shapefile damaged";
    case ErrorCode::kNoTerminal:
      return "No terminal: run it in a terminal";
  }
  return "Unknown error";
}

// Several errno values share one code, so the exact errno is lost here. ENOENT becomes
// kFileNotFound even where a directory was missing; a caller that can tell the difference has to
// test errno first, as create_file_whole does. Unlisted values, 0 among them, become kDeviceError.
ErrorCode error_from_errno(int error_number) {
  switch (error_number) {
    case ENOENT:
      return ErrorCode::kFileNotFound;
    case ENOTDIR:
      return ErrorCode::kPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
      return ErrorCode::kPermissionDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return ErrorCode::kDiskFull;
    case EMFILE:
    case ENFILE:
      return ErrorCode::kTooManyFiles;
    case EEXIST:
      return ErrorCode::kFileAlreadyExists;
    case ENAMETOOLONG:
    case EISDIR:
    case EINVAL:
    case EBADF:
      return ErrorCode::kBadFileName;
    case ENOMEM:
      return ErrorCode::kOutOfMemory;
    case ELOOP:
      return ErrorCode::kLinkLoop;
    default:
      return ErrorCode::kDeviceError;
  }
}

// The parameter has been moved from by the time the body runs, so the body must read the member
// file_name_. With kDiskFull and "A.DAT" the message is "Disk full: 'A.DAT'"; with an empty name
// it is "Disk full" alone.
FatalError::FatalError(ErrorCode code, std::string file_name)
    : code_(code), file_name_(std::move(file_name)), message_(error_name(code)) {
  if (!file_name_.empty()) message_ += ": '" + file_name_ + "'";
}

// Delegating first means message_ already holds the text and the quoted name when the place is
// appended after a comma.
FatalError::FatalError(ErrorCode code, std::string file_name, std::string_view where)
    : FatalError(code, std::move(file_name)) {
  if (!where.empty()) message_ += ", " + std::string(where);
}

// The name is copied into the exception, which may outlive the buffer behind the caller's view.
void fail(ErrorCode code, std::string_view file_name) {
  throw FatalError(code, std::string(file_name));
}

// The error number comes in as an argument, so it is read before later calls can change errno, and
// functions that return their error, such as write_all_at, can use it too.
void fail_errno(int error_number, std::string_view file_name) {
  fail(error_from_errno(error_number), file_name);
}

std::string program_name() {
  // glibc's last part of argv[0]; empty only when the program was started
  // without one, and then the file it runs from names it.
  std::string name = program_invocation_short_name;
  if (name.empty()) {
    // With an error_code, a failing read_symlink returns an empty path and does not throw, so
    // reporting one error cannot raise another here; the name then stays empty.
    std::error_code error;
    name = std::filesystem::read_symlink("/proc/self/exe", error).filename().string();
  }
  return name;
}

void write_fatal_report(const FatalError& error) {
  const std::string line = program_name() + ": " + error.what() + "\n";
  // Nothing is left to tell a failure to.
  write_all(STDERR_FILENO, line);
}

}  // namespace kalvent::platform
