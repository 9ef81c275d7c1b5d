// Fatal errors: the old system trapped none, so every failed file, screen or
// command operation ends the program with a report. Here the failing service
// throws FatalError; the program's entry catches it, restores the terminal,
// writes the report and exits with status 2. Nothing else catches it.
#pragma once

#include <exception>
#include <string>
#include <string_view>

#include <kalvent/platform/api.h>

namespace kalvent::platform {

enum class ErrorCode {
  kFileNotFound,
  kPathNotFound,
  kPermissionDenied,
  kBadFileName,  // "Bad file name or number"
  kBadRecordNumber,
  kDiskFull,
  kInputPastEnd,
  kTooManyFiles,
  kDeviceError,
  kFileAlreadyExists,
  kOutOfMemory,
  kCommandTooLong,
  kNotAFile,           // a FIFO, a device or a socket where a file was wanted
  kDanglingLink,       // a link that names no file, which nothing is written through
  kWorkFileNameInUse,  // something already stands under the name of a work file
  kIllegalFunctionCall,
  kRecordNumberNotExact,  // a record past 2^24 that a single-precision number misses
  kOverflow,              // a number too wide for where it must go
  kLayoutNotUnderstood,   // a table whose fields do not fill its records as dBASE III lays them
  kNoDisplay,             // no window system to open the graphics screen's window on
  kNoKeyboard,            // a key read before the program installed a machine
  kTypeMismatch,          // a value its field's type cannot hold; names the field
  kJournalMismatch,       // a pending journal beside a table that is not its table
  kNeedsRecovery,         // a table with a pending journal that cannot be rolled back here
  kFileAlreadyOpen,       // another handle of this process holds the table's lock
  kLinkLoop,              // links that lead to each other, never to a file
  kIsADirectory,          // a folder where a file to read or write was wanted
  kNotADrawing,           // neither a drawing file nor a shapefile
  kShapefileDamaged,      // a shapefile whose records or index do not hold together
  kNoTerminal,            // started with no controlling terminal to draw the screen on
};

KALVENT_API std::string_view error_name(ErrorCode code);
// The error that an errno value of a failed file operation stands for.
KALVENT_API ErrorCode error_from_errno(int error_number);

class KALVENT_API FatalError : public std::exception {
 public:
  FatalError(ErrorCode code, std::string file_name);
  // With where in the file: "Shapefile damaged: 'X', record 3".
  FatalError(ErrorCode code, std::string file_name, std::string_view where);
  ErrorCode code() const { return code_; }
  const std::string& file_name() const { return file_name_; }
  // "File not found: 'X'", or the bare name of the error without a file.
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  ErrorCode code_;
  std::string file_name_;
  std::string message_;
};

[[noreturn]] KALVENT_API void fail(ErrorCode code, std::string_view file_name = {});
[[noreturn]] KALVENT_API void fail_errno(int error_number, std::string_view file_name = {});

// The name the program was started under, without its folder: "kalvent",
// "kalvent-draw", or a program of one's own built on the toolkit.
KALVENT_API std::string program_name();

// The report line, "<program>: <error>\n", written to standard error.
KALVENT_API void write_fatal_report(const FatalError& error);

inline constexpr int kExitNormal = 0;
inline constexpr int kExitDeclined = 1;
inline constexpr int kExitFatal = 2;

}  // namespace kalvent::platform
