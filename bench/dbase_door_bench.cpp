// The record door over a given table, timed by bench/dbase_door_bench.sh:
//   dbase_door_bench records FILE      records(): each deletion flag and field 0's text
//   dbase_door_bench records-all FILE  records(): each flag and every field's text
//   dbase_door_bench get FILE          get() of each record, without the caller's lock
#include <cstdio>
#include <string>
#include <string_view>

#include <kalvent/platform/fatal_error.h>
#include <kalvent/toolkit/dbase.h>

namespace {

using kalvent::platform::ByteFile;
namespace toolkit = kalvent::toolkit;

int run(int argc, char** argv) {
  const std::string_view mode = argc == 3 ? argv[1] : "";
  if (mode != "records" && mode != "records-all" && mode != "get") {
    std::fputs("usage: dbase_door_bench records|records-all|get FILE\n", stderr);
    return 2;
  }
  toolkit::Table table(argv[2], ByteFile::Access::kReadOnly, {});
  std::size_t bytes = 0;
  std::size_t deleted = 0;
  std::size_t records = 0;
  const std::size_t fields = table.field_names().size();
  if (mode == "get") {
    for (std::int64_t record = 1; record <= table.count(); ++record) {
      const toolkit::Record read = table.get(record);
      deleted += read.deleted() ? 1 : 0;
      bytes += read.text(0).size();
      ++records;
    }
  } else {
    const bool all = mode == "records-all";
    for (const toolkit::Record& read : table.records()) {
      deleted += read.deleted() ? 1 : 0;
      if (all) {
        for (std::size_t field = 0; field < fields; ++field) bytes += read.text(field).size();
      } else {
        bytes += read.text(0).size();
      }
      ++records;
    }
  }
  std::printf("%zu records, %zu deleted, %zu text bytes\n", records, deleted, bytes);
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
