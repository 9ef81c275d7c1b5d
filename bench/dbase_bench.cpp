// The table routines over a given table, for bench/dbase_bench.sh:
//   dbase_bench find FILE FIELD TEXT   FindRecord from record 1
//   dbase_bench read FILE              ReadRecord of every record
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/files.h"
#include "platform/fatal_error.h"
#include "toolkit/dbase_table.h"

namespace {

using kalvent::platform::ByteFile;
namespace toolkit = kalvent::toolkit;

int run(int argc, char** argv) {
  const std::string_view mode = argc > 2 ? argv[1] : "";
  if (!(mode == "read" && argc == 3) && !(mode == "find" && argc == 5)) {
    std::fputs("usage: dbase_bench find FILE FIELD TEXT | dbase_bench read FILE\n", stderr);
    return 2;
  }
  ByteFile file(argv[2], ByteFile::Access::kReadOnly);
  toolkit::TableHeaders headers;
  toolkit::TableDescriptors descriptors;
  toolkit::LoadTableLayout(file, 1, headers, descriptors);
  if (mode == "find") {
    const auto field = static_cast<std::int16_t>(std::stoi(argv[3]));
    std::printf("%.0f\n", toolkit::FindRecord(file, 1, argv[4], field, headers, descriptors, 1));
    return 0;
  }
  std::vector<std::string> values;
  std::size_t bytes = 0;
  const std::int32_t count = headers[1].record_count;
  for (std::int32_t record = 1; record <= count; ++record) {
    toolkit::ReadRecord(static_cast<float>(record), file, 1, headers, descriptors, values);
    for (const std::string& value : values) bytes += value.size();
  }
  std::printf("%d records, %zu field bytes\n", count, bytes);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const kalvent::platform::FatalError& error) {
    kalvent::platform::write_fatal_report(error);
    return kalvent::platform::kExitFatal;
  }
}
