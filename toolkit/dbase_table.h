// dBASE III tables read and changed in place through the caller's open file.
// The caller owns the header array (one header per table slot, slots from 1),
// the descriptor table ([slot][field index from 1]) and the field values
// (from index 1); the routines grow these vectors rather than write past
// them, and a slot that was never loaded reads as an all-zero header.
//
// Record numbers below 1, and slots below 0, end with a fatal error report.
// Nothing loops or writes past the end of the file, whatever its header
// says, except WriteRecord, which writes where the record number points.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/files.h"

namespace kalvent::toolkit {

// Bytes 0-11 of the file, in their order and widths.
struct TableHeader {
  std::uint8_t version;
  std::uint8_t year;  // the year modulo 100
  std::uint8_t month;
  std::uint8_t day;
  std::int32_t record_count;
  std::int16_t header_length;
  std::int16_t record_length;  // the deletion flag included
};
static_assert(sizeof(TableHeader) == 12);

// Bytes 0-17 of a field descriptor.
struct FieldDescriptor {
  char name[11];  // padded with NUL bytes
  char type;      // "N" is numeric for WriteRecord; every other type is text
  std::uint8_t reserved[4];
  std::uint8_t length;
  std::uint8_t decimals;
};
static_assert(sizeof(FieldDescriptor) == 18);

using TableHeaders = std::vector<TableHeader>;
using TableDescriptors = std::vector<std::vector<FieldDescriptor>>;

// Reads the header and the descriptors of the file into the slot. A header
// length below 64 gives no fields; bytes the file does not have read as 0.
void LoadTableLayout(platform::ByteFile& file, std::int16_t slot, TableHeaders& headers,
                     TableDescriptors& descriptors);

// Writes the new count (and, when stamp is 1, today's date) into the slot's
// header and the file. 1 when the file's length did not fit the header
// before the update, else 0.
std::int16_t UpdateTableHeader(float count, float stamp, platform::ByteFile& file,
                               std::int16_t slot, TableHeaders& headers);

// 0 when the fields were read (shorter or empty past the end of the file);
// 1 when nothing was read: a record number that gives no whole byte
// position, or a table whose record length is 0.
std::int16_t ReadRecord(float record, platform::ByteFile& file, std::int16_t slot,
                        const TableHeaders& headers, const TableDescriptors& descriptors,
                        std::vector<std::string>& values);

// Writes the field texts of one record; numeric fields are formatted. A new
// record (N + 1, where the end mark or the end of the file is) gets a blank
// deletion flag and the end mark after it. The header is not changed. 2 when
// the record's position was not a whole byte position (the record is written
// all the same), else 0.
std::int16_t WriteRecord(float record, platform::ByteFile& file, std::int16_t slot,
                         const TableHeaders& headers, const TableDescriptors& descriptors,
                         const std::vector<std::string>& values);

// Moves the later records back over the record, each with its own deletion
// flag, puts the end mark after the new last record, and lowers the count
// with today's date. The file keeps its length. 1 when the record number
// exceeds the count (nothing changed), else 0.
std::int16_t RemoveRecord(float record, platform::ByteFile& file, std::int16_t slot,
                          TableHeaders& headers);

// The first record from start on whose field holds the text (bytes compared
// exactly), deleted records included; 0 when none does. Record numbers are
// single-precision numbers, exact for every record up to 16,777,216 (2^24);
// past it only the numbers a single holds are, and finding any other record
// ends with the fatal error "Record number past 16,777,216 that a
// single-precision number cannot hold" rather than return its neighbour.
float FindRecord(platform::ByteFile& file, std::int16_t slot, std::string_view text,
                 std::int16_t field, const TableHeaders& headers,
                 const TableDescriptors& descriptors, std::int16_t start);

}  // namespace kalvent::toolkit
