// The table routines with record numbers and counts that hold every record
// a table can have: the public routines pass their singles on, the Table
// handle its 64-bit numbers. A double holds every one of them exactly.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <kalvent/toolkit/dbase.h>

namespace kalvent::toolkit::dbase {

std::int16_t Read(double record, platform::ByteFile& file, std::int16_t slot,
                  const TableHeaders& headers, const TableDescriptors& descriptors,
                  std::vector<std::string>& values);

std::int16_t Write(double record, platform::ByteFile& file, std::int16_t slot,
                   const TableHeaders& headers, const TableDescriptors& descriptors,
                   const std::vector<std::string>& values);

std::int16_t Remove(double record, platform::ByteFile& file, std::int16_t slot,
                    TableHeaders& headers);

// The record found, 0 for none.
std::int64_t Find(platform::ByteFile& file, std::int16_t slot, std::string_view text,
                  std::int16_t field, const TableHeaders& headers,
                  const TableDescriptors& descriptors, std::int64_t start);

// The new record's number.
std::int64_t Append(platform::ByteFile& file, std::int16_t slot, TableHeaders& headers,
                    const TableDescriptors& descriptors, const std::vector<std::string>& values);

std::int16_t UpdateHeader(double count, bool stamp, platform::ByteFile& file, std::int16_t slot,
                          TableHeaders& headers);

}  // namespace kalvent::toolkit::dbase
