// kalvent-dbf: a table's facts, its records as CSV, and its check, for the
// shell.
#pragma once

#include <cstdio>
#include <span>
#include <string>
#include <string_view>

namespace kalvent::dbf {

// The program on its arguments (argv), writing to the streams; the status.
int RunDbf(std::span<const char* const> arguments, std::FILE* out, std::FILE* err);

// One CSV cell as RFC 4180 writes it, a leading quote before a text that a
// spreadsheet would take as a formula.
void AppendCsvCell(std::string& line, std::string_view text);

}  // namespace kalvent::dbf
