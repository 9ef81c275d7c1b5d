// The table routines over a given table, for bench/dbase_bench.sh and
// bench/dbase_append_bench.sh:
//   dbase_bench find FILE FIELD TEXT      FindRecord from record 1
//   dbase_bench read FILE                 ReadRecord of every record
//   dbase_bench append FILE COUNT         a new table, then COUNT appends
//   dbase_bench append-locked FILE COUNT  the same appends under one LockTable
//   dbase_bench append-synced FILE COUNT  the appends of `append`, each synced
//                                         (SetTableDurability(kPowerLoss))
//   dbase_bench texts COUNT               only the program's texts of those records
//   dbase_bench floor FILE COUNT          those texts packed by hand into a new
//                                         table's bytes, written 256 KiB at a time
// The appended records are those of bench/make_table.py, byte for byte.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <kalvent/platform/fatal_error.h>
#include <kalvent/toolkit/dbase.h>

namespace {

using kalvent::platform::ByteFile;
namespace toolkit = kalvent::toolkit;

constexpr std::array<std::string_view, 8> kCities = {"Oslo",  "Lima",  "Quito", "Accra",
                                                     "Hanoi", "Perth", "Turku", "Cork"};

// A field's text built in place and then copied once, as a program that
// makes many records would.
class Text {
 public:
  Text() = default;
  Text(const Text&) = delete;
  Text& operator=(const Text&) = delete;
  Text& put(std::string_view text) {
    end_ = std::copy(text.begin(), text.end(), end_);
    return *this;
  }
  // The digits of a number, zeros before them up to the width.
  Text& put(int number, int width) {
    char* const start = end_;
    end_ = std::to_chars(end_, bytes_.data() + bytes_.size(), number).ptr;
    const auto length = static_cast<int>(end_ - start);
    if (length < width) {
      std::copy_backward(start, end_, end_ + (width - length));
      std::fill(start, start + (width - length), '0');
      end_ += width - length;
    }
    return *this;
  }
  void into(std::string& value) const {
    value.assign(bytes_.data(), static_cast<std::size_t>(end_ - bytes_.data()));
  }

 private:
  std::array<char, 40> bytes_;
  char* end_ = bytes_.data();
};

// Record i of count as a program hands it over: the texts unpadded, the
// numbers as texts with their field's decimals.
void FillRecord(std::int32_t i, std::int32_t count, std::vector<std::string>& values) {
  if (i == count) {
    Text().put("LAST-RECORD-0xQ").into(values[1]);
  } else {
    Text().put("Customer ").put(i, 7).into(values[1]);
  }
  Text().put(kCities[static_cast<std::size_t>(i) % kCities.size()]).into(values[2]);
  Text().put("C").put(i % 9973, 5).into(values[3]);
  Text().put(i % 1000, 1).into(values[4]);
  // The price in cents, as money is kept.
  const int cents = i % 100000;
  Text().put(cents / 100, 1).put(".").put(cents % 100, 2).into(values[5]);
}

void Append(const char* name, std::int32_t count, bool locked) {
  auto table = toolkit::Table::Create(name, {{},
                                             toolkit::MakeField("NAME", 'C', 30),
                                             toolkit::MakeField("CITY", 'C', 20),
                                             toolkit::MakeField("CODE", 'C', 10),
                                             toolkit::MakeField("QTY", 'N', 8),
                                             toolkit::MakeField("PRICE", 'N', 11, 2)});
  std::vector<std::string> values(6);
  if (locked) table.lock();
  for (std::int32_t i = 1; i <= count; ++i) {
    FillRecord(i, count, values);
    table.append(values);
  }
  if (locked) table.unlock();
  const std::int32_t appended = table.count();
  table.close();
  std::printf("%d records appended\n", appended);
}

// What the program spends on its texts, without a table.
void Texts(std::int32_t count) {
  std::vector<std::string> values(6);
  std::size_t bytes = 0;
  for (std::int32_t i = 1; i <= count; ++i) {
    FillRecord(i, count, values);
    for (const std::string& value : values) bytes += value.size();
  }
  std::printf("%d records, %zu text bytes\n", count, bytes);
}

// The least any writer of the table does with those texts: no checks, no
// lock, no journal, the bytes straight into a buffer and out in big writes.
void Floor(const char* name, std::int32_t count) {
  constexpr std::array<std::string_view, 5> kNames = {"NAME", "CITY", "CODE", "QTY", "PRICE"};
  constexpr std::array<std::size_t, 5> kLengths = {30, 20, 10, 8, 11};
  constexpr std::size_t kRecordLength = 80;
  constexpr std::size_t kHeaderLength = 32 * (kNames.size() + 1) + 1;
  std::vector<char> buffer(256 * 1024 + kRecordLength, '\0');
  char* at = buffer.data();
  const std::time_t now = std::time(nullptr);
  std::tm today{};
  ::localtime_r(&now, &today);
  *at++ = 3;
  *at++ = static_cast<char>(today.tm_year);
  *at++ = static_cast<char>(today.tm_mon + 1);
  *at++ = static_cast<char>(today.tm_mday);
  for (int shift = 0; shift < 32; shift += 8) *at++ = static_cast<char>(count >> shift);
  *at++ = static_cast<char>(kHeaderLength & 0xFF);
  *at++ = static_cast<char>(kHeaderLength >> 8);
  *at++ = static_cast<char>(kRecordLength);
  at = buffer.data() + 32;
  for (std::size_t f = 0; f < kNames.size(); ++f) {
    std::copy(kNames[f].begin(), kNames[f].end(), at);
    at[11] = f < 3 ? 'C' : 'N';
    at[16] = static_cast<char>(kLengths[f]);
    at[17] = f == 4 ? 2 : 0;
    at += 32;
  }
  *at++ = '\r';
  const int fd = ::open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("cannot make the table");
  const auto write_out = [fd, &buffer, &at] {
    const auto size = static_cast<std::size_t>(at - buffer.data());
    if (::write(fd, buffer.data(), size) != static_cast<ssize_t>(size)) {
      throw std::runtime_error("cannot write the table");
    }
    at = buffer.data();
  };
  std::vector<std::string> values(6);
  for (std::int32_t i = 1; i <= count; ++i) {
    FillRecord(i, count, values);
    *at++ = ' ';
    for (std::size_t f = 0; f < kNames.size(); ++f) {
      const std::string& text = values[f + 1];
      const std::size_t length = kLengths[f];
      const std::size_t blanks = length - text.size();
      // Texts on the left, numbers on the right.
      char* const text_at = f < 3 ? at : at + blanks;
      std::memset(f < 3 ? at + text.size() : at, ' ', blanks);
      std::memcpy(text_at, text.data(), text.size());
      at += length;
    }
    if (at - buffer.data() >= 256 * 1024) write_out();
  }
  *at++ = '\x1a';
  write_out();
  ::close(fd);
  std::printf("%d records written\n", count);
}

int run(int argc, char** argv) {
  const std::string_view mode = argc > 2 ? argv[1] : "";
  if (mode == "texts" && argc == 3) {
    Texts(std::stoi(argv[2]));
    return 0;
  }
  if (mode == "floor" && argc == 4) {
    Floor(argv[2], std::stoi(argv[3]));
    return 0;
  }
  const bool append =
      (mode == "append" || mode == "append-locked" || mode == "append-synced") && argc == 4;
  if (!(mode == "read" && argc == 3) && !(mode == "find" && argc == 5) && !append) {
    std::fputs(
        "usage: dbase_bench find FILE FIELD TEXT | dbase_bench read FILE\n"
        "       dbase_bench append FILE COUNT | dbase_bench append-locked FILE COUNT\n"
        "       dbase_bench append-synced FILE COUNT\n"
        "       dbase_bench texts COUNT | dbase_bench floor FILE COUNT\n",
        stderr);
    return 2;
  }
  if (append) {
    // Each change synced as a rollback-journal database syncs in its full
    // mode, the table's creation included.
    if (mode == "append-synced") toolkit::SetTableDurability(toolkit::TableDurability::kPowerLoss);
    Append(argv[2], std::stoi(argv[3]), mode == "append-locked");
    return 0;
  }
  toolkit::Table table(argv[2], ByteFile::Access::kReadOnly);
  if (mode == "find") {
    std::printf("%lld\n", static_cast<long long>(table.find(argv[4], std::stoi(argv[3]))));
    return 0;
  }
  // ReadRecord itself, into values that keep their capacity: Table::read
  // hands back new texts for every record.
  const toolkit::TableHeaders headers{{}, table.header()};
  const toolkit::TableDescriptors descriptors{{}, table.fields()};
  std::vector<std::string> values;
  std::size_t bytes = 0;
  const std::int32_t count = table.count();
  for (std::int32_t record = 1; record <= count; ++record) {
    toolkit::ReadRecord(static_cast<float>(record), table.file(), 1, headers, descriptors, values);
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
  } catch (const std::exception& error) {
    std::fprintf(stderr, "dbase_bench: %s\n", error.what());
    return 1;
  }
}
