/*
 * Turns a memo field's bytes into a block number, and that block into text or an end offset. A
 * block number means a place only once multiplied by the block size, which ReadMemo and MemoEnd
 * take afresh from the memo's own header through MemoBlockSize. Writing always uses 512-byte
 * blocks: NextFreeBlock picks the place, and WriteMemo fills it and then moves the header's number
 * on. No state is kept between calls; what they share is in the memo file.
 */
#include "toolkit/dbase/memo.h"

#include <algorithm>
#include <array>

#include "toolkit/dbase/encoding.h"
#include <kalvent/platform/fatal_error.h>

namespace kalvent::toolkit::dbase {

namespace {

constexpr char kMemoEnd = 0x1A;

// Starts at the last byte, so the first ends up lowest: 00 02 gives 512. Empty input gives 0.
std::uint32_t little_endian(std::string_view bytes) {
  std::uint32_t value = 0;
  for (std::size_t i = bytes.size(); i-- > 0;) {
    value = (value << 8) | static_cast<std::uint8_t>(bytes[i]);
  }
  return value;
}

std::uint32_t big_endian(std::string_view bytes) {
  std::uint32_t value = 0;
  for (const char c : bytes) value = (value << 8) | static_cast<std::uint8_t>(c);
  return value;
}

}  // namespace

std::int64_t MemoBlockSize(platform::ByteFile& memo, MemoKind kind) {
  const std::string head = memo.read(1, 22);
  std::int64_t size = 0;
  if (kind == MemoKind::kFoxPro && head.size() >= 8) size = big_endian(head.substr(6, 2));
  if (kind == MemoKind::kDbase4 && head.size() >= 22) size = little_endian(head.substr(20, 2));
  // The fallback also keeps a stated 0 from becoming a divisor in MemoEnd.
  return size > 0 ? size : kDbase3Block;
}

namespace {

// dBASE IV memos start with FF FF 08 00 and their length.
constexpr std::string_view kDbase4Mark = "\xFF\xFF\x08\x00";

}  // namespace

MemoKind MemoKindOf(std::uint8_t version) {
  switch (version) {
    case 0x83:
      return MemoKind::kDbase3;
    case 0x8B:
    case 0x8E:
    case 0x7B:
      return MemoKind::kDbase4;
    case 0xF5:
    case 0x30:
    case 0x31:
    case 0x32:
      return MemoKind::kFoxPro;
    default:
      return MemoKind::kNone;
  }
}

std::string MemoFileName(std::string_view table_name, MemoKind kind) {
  return SiblingName(table_name, kind == MemoKind::kFoxPro ? "FPT" : "DBT");
}

std::int64_t MemoBlock(std::string_view field) {
  // Tested before any digits are looked at, so four bytes of text are taken as binary too.
  if (field.size() == 4) return little_endian(field);
  const auto padding = [](char c) { return c == ' ' || c == '\0'; };
  while (!field.empty() && padding(field.front())) field.remove_prefix(1);
  while (!field.empty() && padding(field.back())) field.remove_suffix(1);
  // A field of padding alone is empty by now, skips the loop and gives 0.
  std::int64_t block = 0;
  for (const char c : field) {
    if (c < '0' || c > '9') return -1;
    block = block * 10 + (c - '0');
  }
  return block;
}

std::string MemoPointer(std::int64_t block, std::size_t length) {
  std::string text = block > 0 ? std::to_string(block) : "";
  // Returned uncut: the subtraction below would wrap, and a shortened number would name another
  // block.
  if (text.size() > length) return text;
  return std::string(length - text.size(), ' ') + text;
}

std::string ReadMemo(platform::ByteFile& memo, MemoKind kind, std::int64_t block) {
  const std::int64_t size = MemoBlockSize(memo, kind);
  // File positions count from 1: block 2 of 512 bytes starts at 1025.
  const std::int64_t start = block * size + 1;
  if (kind == MemoKind::kFoxPro) {
    const std::string head = memo.read(start, 8);
    if (head.size() < 8) return {};
    // This length leaves out the 8 bytes before the text; the dBASE IV one below counts them,
    // hence its subtraction.
    return memo.read(start + 8, big_endian(head.substr(4, 4)));
  }
  const std::string head = memo.read(start, 8);
  if (head.size() == 8 && head.starts_with(kDbase4Mark)) {
    const std::uint32_t length = little_endian(head.substr(4, 4));
    return memo.read(start + 8, length >= 8 ? length - 8 : 0);
  }
  // dBASE III: up to the first 0x1A (most writers put two) or the end.
  std::string text;
  for (std::int64_t at = start;; at += 4096) {
    const std::string piece = memo.read(at, 4096);
    const std::size_t end = piece.find(kMemoEnd);
    // Without an end mark, end is npos and the whole piece is appended.
    text.append(piece, 0, end);
    if (end != std::string::npos || piece.size() < 4096) return text;
  }
}

std::int64_t MemoEnd(platform::ByteFile& memo, MemoKind kind, std::int64_t block) {
  const std::int64_t size = MemoBlockSize(memo, kind);
  const std::int64_t start = block * size;
  std::int64_t length = 0;
  if (kind == MemoKind::kFoxPro) {
    const std::string head = memo.read(start + 1, 8);
    length = 8 + (head.size() == 8 ? big_endian(head.substr(4, 4)) : 0);
  } else {
    const std::string head = memo.read(start + 1, 8);
    if (head.size() == 8 && head.starts_with(kDbase4Mark)) {
      length = little_endian(head.substr(4, 4));
    } else {
      // ReadMemo drops the end mark, so two bytes are added back for the usual pair.
      length = static_cast<std::int64_t>(ReadMemo(memo, kind, block).size()) + 2;
    }
  }
  // Rounds up to whole blocks: 600 bytes at block 2 of 512 end at 1024 + 1024 = 2048.
  return start + (length + size - 1) / size * size;
}

std::int64_t NextFreeBlock(platform::ByteFile& memo) {
  const std::int64_t stated = little_endian(memo.read(1, 4));
  const std::int64_t by_length = (memo.length() + kDbase3Block - 1) / kDbase3Block;
  // At least 1, since block 0 is the header.
  return std::max<std::int64_t>({stated, by_length, 1});
}

void SetNextFreeBlock(platform::ByteFile& memo, std::int64_t block) {
  std::array<char, 4> bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<char>(static_cast<std::uint32_t>(block) >> (8 * i));
  }
  memo.write(1, std::string_view(bytes.data(), bytes.size()));
}

std::int64_t WriteMemo(platform::ByteFile& memo, std::int64_t block, std::string_view text) {
  std::string bytes(text);
  bytes += "\x1A\x1A";
  // The marks count too: 510 characters fill one block, 511 need two.
  const std::int64_t blocks =
      (static_cast<std::int64_t>(bytes.size()) + kDbase3Block - 1) / kDbase3Block;
  bytes.resize(static_cast<std::size_t>(blocks * kDbase3Block), '\0');
  memo.write(block * kDbase3Block + 1, bytes);
  // Comes after the text, so a write that throws leaves the header's number unchanged.
  SetNextFreeBlock(memo, block + blocks);
  return block + blocks;
}

void CreateMemoFile(std::string_view dos_name) {
  std::string head(static_cast<std::size_t>(kDbase3Block), '\0');
  head[0] = 1;  // the next free block
  head[16] = 0x03;
  platform::create_file_whole(dos_name, head);
}

}  // namespace kalvent::toolkit::dbase
