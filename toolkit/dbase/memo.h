// Memo files: the texts a table's memo fields point at. dBASE III .DBT
// files are read and written; dBASE IV .DBT and FoxPro .FPT files are read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <kalvent/platform/dos/files.h>

namespace kalvent::toolkit::dbase {

enum class MemoKind { kNone, kDbase3, kDbase4, kFoxPro };

inline constexpr std::int64_t kDbase3Block = 512;

// The memo file a table of the version names, and its kind; kNone for a
// table without memos.
MemoKind MemoKindOf(std::uint8_t version);
std::string MemoFileName(std::string_view table_name, MemoKind kind);

// The block a memo field's bytes point at: ASCII digits with blanks or NUL
// bytes around them, or (in a 4-byte field) a little-endian number; 0 for
// none. -1 for a pointer that is neither.
std::int64_t MemoBlock(std::string_view field);
// The pointer text of a 10-byte field.
std::string MemoPointer(std::int64_t block, std::size_t length);

// The block size the file states; dBASE III's 512 where it states none.
std::int64_t MemoBlockSize(platform::ByteFile& memo, MemoKind kind);

// The whole memo at the block, as its file holds it.
std::string ReadMemo(platform::ByteFile& memo, MemoKind kind, std::int64_t block);

// Where a memo at the block ends, in bytes from the file's start: the
// first block it does not use. For checks and packs.
std::int64_t MemoEnd(platform::ByteFile& memo, MemoKind kind, std::int64_t block);

// The block that the next memo goes to: the header's next free block, or
// the file's end when that lies past it.
std::int64_t NextFreeBlock(platform::ByteFile& memo);

// A dBASE III memo written at the block, ended by 0x1A 0x1A and filled to
// whole blocks; the header's next free block moved past it. The block
// after it.
std::int64_t WriteMemo(platform::ByteFile& memo, std::int64_t block, std::string_view text);
void SetNextFreeBlock(platform::ByteFile& memo, std::int64_t block);

// A new, empty dBASE III memo file (its header block alone), made whole.
void CreateMemoFile(std::string_view dos_name);

}  // namespace kalvent::toolkit::dbase
