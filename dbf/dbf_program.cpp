/*
 * Runs one of three commands on a dBASE table: a list of its facts, its records as CSV, or a check
 * of its layout. RunDbf parses the arguments first, then answers help or version, refuses a
 * folder, and only then passes the options to the command. The commands report trouble by throwing
 * FatalError, which RunDbf turns into a line on the error stream and an exit status. Results go to
 * the output stream, so notices on the error stream do not mix with the CSV.
 */
#include "dbf/dbf_program.h"

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <kalvent/platform/command_line.h>
#include <kalvent/platform/fatal_error.h>
#include <kalvent/toolkit/dbase.h>

namespace kalvent::dbf {

namespace {

using platform::UsageError;

// Short enough to follow a usage error; --help adds the commands' details.
constexpr std::string_view kUsage =
    "usage: kalvent-dbf info TABLE\n"
    "       kalvent-dbf csv [--deleted] [--encoding NAME] TABLE\n"
    "       kalvent-dbf check TABLE\n"
    "  -d, --deleted        csv: the records marked deleted too\n"
    "  -e, --encoding NAME  the table's code page where it states none (CP866, 1251)\n"
    "  -h, --help           this text; -V, --version: the version\n";

constexpr std::string_view kHelp =
    "kalvent-dbf - a dBASE table's facts, its records as CSV, and its check.\n\n";

// The statuses listed here are the kExitNormal, kExitDeclined and kExitFatal that the functions
// below return; a change there has to be matched in this text.
constexpr std::string_view kDetails =
    "\n"
    "  info     the table's version, date, records, fields, encoding and memo file\n"
    "  csv      the records as CSV (RFC 4180, UTF-8, CRLF) on standard output\n"
    "  check    every rule of the layout; status 1 and the first fault when one fails\n"
    "\nExit status: 0 done, 1 check found a fault, 2 an error.\n";

// When help or version is set, command and table stay empty, so RunDbf has to answer those two
// before it looks at either.
struct Options {
  std::string command;
  std::string table;
  std::string encoding;
  bool deleted = false;
  bool help = false;
  bool version = false;
};

// GNU options through the common reader; throws UsageError naming what
// does not fit.
Options parse(std::span<const char* const> arguments) {
  using Value = platform::OptionSpec::Value;
  static constexpr std::array kSpecs{
      platform::OptionSpec{"deleted", 'd'},
      platform::OptionSpec{"encoding", 'e', Value::kRequired},
  };
  const platform::CommandLine line = platform::ParseCommandLine(arguments, kSpecs);
  Options options;
  options.help = line.help;
  options.version = line.version;
  options.deleted = line.has("deleted");
  // A missing --encoding and one given as empty text both end up empty here; only line.has() can
  // tell them apart.
  options.encoding = line.value("encoding").value_or("");
  // Returning before the operands are examined lets --help work with no command or table.
  if (options.help || options.version) return options;
  const std::vector<std::string>& words = line.operands;
  if (words.empty()) throw UsageError("missing command (info, csv or check)");
  options.command = words[0];
  // The command is judged before the operands are counted, so a mistyped command is named instead
  // of a missing TABLE. RunDbf relies on this test too: it takes whatever is not info or csv as
  // check.
  if (options.command != "info" && options.command != "csv" && options.command != "check") {
    throw UsageError("unknown command '" + options.command + "'");
  }
  if (words.size() < 2) throw UsageError("missing TABLE operand after '" + options.command + "'");
  if (words.size() > 2) throw UsageError("extra operand '" + words[2] + "'");
  // CheckTable is given only the path, so neither option could take effect. has() is asked because
  // an encoding of empty text would otherwise go unnoticed.
  if ((options.deleted || line.has("encoding")) && options.command == "check") {
    throw UsageError("check takes no --deleted or --encoding");
  }
  options.table = words[1];
  return options;
}

// A name ends at its first NUL or, when it fills the array, at the array's end: find() then gives
// npos and min() cuts that to the size.
std::string field_name(const toolkit::FieldDescriptor& field) {
  const std::string_view name(field.name, sizeof field.name);
  return std::string(name.substr(0, std::min(name.find('\0'), name.size())));
}

void write(std::FILE* out, std::string_view text) { std::fwrite(text.data(), 1, text.size(), out); }

// Keeps the last two digits only: 7 gives "07" and 123 gives "23".
std::string two_digits(int value) {
  return std::string(1, static_cast<char>('0' + value / 10 % 10)) +
         static_cast<char>('0' + value % 10);
}

// The counts come from walking the records, and "records" includes the deleted ones. The text is
// gathered whole and written last, so a table that fails halfway prints no partial facts.
int info(const Options& options, std::FILE* out) {
  toolkit::Table table(options.table, platform::ByteFile::Access::kReadOnly, {options.encoding});
  const toolkit::TableHeader& header = table.header();
  std::int64_t count = 0;
  std::int64_t deleted = 0;
  for (const toolkit::Record& record : table.records()) {
    ++count;
    if (record.deleted()) ++deleted;
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text = "version: 0x";
  // One hex digit for the upper four bits and one for the lower: 0x83 gives '8' then '3', and 3
  // gives "03".
  text += kDigits[header.version >> 4];
  text += kDigits[header.version & 15];
  // The header's year counts from 1900, so 124 prints as 2024.
  text += "\ndate: " + std::to_string(1900 + header.year) + "-" + two_digits(header.month) + "-" +
          two_digits(header.day) + "\n";
  text += "records: " + std::to_string(count) + "\n";
  text += "deleted: " + std::to_string(deleted) + "\n";
  text += "fields: " + std::to_string(table.field_count()) + "\n";
  // fields() is read from index 1 here, whereas field_names() and Record::text() in csv count from
  // 0.
  for (int i = 1; i <= table.field_count(); ++i) {
    const toolkit::FieldDescriptor& field = table.fields()[static_cast<std::size_t>(i)];
    text += "  " + field_name(field) + " " + std::string(1, field.type) + "(" +
            std::to_string(field.length);
    if (field.decimals > 0) text += "," + std::to_string(field.decimals);
    text += ")\n";
  }
  text += "encoding: " + (table.encoding().empty() ? "none" : table.encoding()) + " (" +
          table.encoding_source() + ")\n";
  const std::string memo = table.memo_file_name();
  text += "memo file: " +
          (memo.empty() ? std::string("none")
                        : memo + (platform::names_regular_file(memo) ? "" : " (missing)")) +
          "\n";
  write(out, text);
  return platform::kExitNormal;
}

// A text that reads whole as a number: "-12", "+3.5", " 7 ".
bool reads_as_number(std::string_view text) {
  // Only spaces are trimmed; a tab stays in the text and makes it no number. Blank text is no
  // number either.
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return false;
  text = text.substr(first, text.find_last_not_of(' ') - first + 1);
  // One sign is skipped at most, so "--5" fails at its second sign. Exponents are not accepted:
  // "-1e5" is no number here, and AppendCsvCell guards it as a formula.
  std::size_t at = text.front() == '-' || text.front() == '+' ? 1 : 0;
  bool digits = false;
  bool point = false;
  for (; at < text.size(); ++at) {
    if (text[at] >= '0' && text[at] <= '9') {
      digits = true;
    } else if (text[at] == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  // At least one digit is required, so "-" and "+." are refused while "5." and "-.5" pass.
  return digits;
}

int csv(const Options& options, std::FILE* out, std::FILE* err) {
  toolkit::Table table(options.table, platform::ByteFile::Access::kReadOnly, {options.encoding});
  // Only a notice, sent to the error stream; the export goes on.
  if (table.encoding().empty()) {
    std::fprintf(err,
                 "kalvent-dbf: %s states no encoding; its bytes pass as they stand "
                 "(--encoding NAME to convert them)\n",
                 options.table.c_str());
  }
  std::string line;
  const std::vector<std::string> names = table.field_names();
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) line += ',';
    AppendCsvCell(line, names[i]);
  }
  line += "\r\n";
  // The heading row starts the same buffer as the records, so a table without records still yields
  // its column names.
  std::string buffer = std::move(line);
  for (const toolkit::Record& record : table.records()) {
    if (record.deleted() && !options.deleted) continue;
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (i > 0) buffer += ',';
      AppendCsvCell(buffer, record.text(i));
    }
    buffer += "\r\n";
    // Tested only after a whole row, so the buffer may pass 256 KiB by part of a row. Writing it
    // out here keeps memory from growing with the table.
    if (buffer.size() >= 256 * 1024) {
      write(out, buffer);
      buffer.clear();
    }
  }
  write(out, buffer);
  // The stream may hold back bytes until it is flushed, so a full disk can first show here; the
  // failure becomes a FatalError instead of a normal exit.
  if (std::fflush(out) != 0) platform::fail(platform::ErrorCode::kDeviceError, "standard output");
  return platform::kExitNormal;
}

// A fault in the table is this command's result, so it goes to the output stream with
// kExitDeclined. A FatalError thrown on the way ends in RunDbf with kExitFatal instead.
int check(const Options& options, std::FILE* out) {
  const std::string fault = toolkit::CheckTable(options.table);
  if (fault.empty()) {
    write(out, options.table + ": whole\n");
    return platform::kExitNormal;
  }
  write(out, options.table + ": " + fault + "\n");
  return platform::kExitDeclined;
}

}  // namespace

// A text starting with =, +, - or @ counts as a formula unless it reads as a number: -12 passes
// unchanged, while =A1 becomes "'=A1", double quotes included. An empty text adds nothing, leaving
// just the commas around it.
void AppendCsvCell(std::string& line, std::string_view text) {
  const bool formula = !text.empty() &&
                       std::string_view("=+-@").find(text.front()) != std::string_view::npos &&
                       !reads_as_number(text);
  // A formula is quoted even without a comma, quote or line break in it.
  const bool quoted = formula || text.find_first_of(",\"\r\n") != std::string_view::npos;
  if (!quoted) {
    line += text;
    return;
  }
  line += '"';
  if (formula) line += '\'';
  for (const char c : text) {
    // A quote inside a quoted cell is doubled: a"b is written as "a""b".
    if (c == '"') line += '"';
    line += c;
  }
  line += '"';
}

int RunDbf(std::span<const char* const> arguments, std::FILE* out, std::FILE* err) {
  // Declared outside the try block so that the parsed options outlive it.
  std::optional<Options> options;
  try {
    options = parse(arguments);
  } catch (const UsageError& error) {
    std::fprintf(err, "kalvent-dbf: %s\n", error.what());
    write(err, kUsage);
    write(err, "Try 'kalvent-dbf --help' for more information.\n");
    return platform::kExitFatal;
  }
  if (options->help) {
    for (const std::string_view part : {kHelp, kUsage, kDetails}) write(out, part);
    return platform::kExitNormal;
  }
  if (options->version) {
    write(out, "kalvent-dbf " KALVENT_VERSION "\n");
    return platform::kExitNormal;
  }
  try {
    // The table routines know a folder only as no table.
    std::error_code error;
    // With an error code the test does not throw: a path that cannot be examined counts as no
    // folder, and the command then reports on it.
    if (std::filesystem::is_directory(options->table, error)) {
      platform::fail(platform::ErrorCode::kIsADirectory, options->table);
    }
    if (options->command == "info") return info(*options, out);
    if (options->command == "csv") return csv(*options, out, err);
    return check(*options, out);
  } catch (const platform::FatalError& failure) {
    // When csv fails midway, rows already written out of its buffer stay on the output; the status
    // is what tells the caller that the export is incomplete.
    std::fprintf(err, "kalvent-dbf: %s\n", failure.what());
    return platform::kExitFatal;
  }
}

}  // namespace kalvent::dbf
