#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cfloat>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <utility>

#include "platform/codepage/char_classes.h"
#include <kalvent/platform/dos/files.h>
#include <kalvent/platform/dos/names.h>
#include <kalvent/platform/dos/work_file.h>
#include <kalvent/platform/fatal_error.h>
#include <kalvent/platform/file_descriptor.h>

namespace kalvent::platform {

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;
constexpr int kEnd = -1;

bool is_line_end(int c) { return c == '\r' || c == '\n'; }

// A sign, digits, a "." and the fraction, and an exponent; reading stops at
// the first character that cannot go on, and no number at all reads as 0.
double number_from_text(std::string_view text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::string digits;
  bool any_digit = false;
  while (i < text.size() && is_digit(text[i])) {
    digits += text[i++];
    any_digit = true;
  }
  if (i < text.size() && text[i] == '.') {
    digits += text[i++];
    while (i < text.size() && is_digit(text[i])) {
      digits += text[i++];
      any_digit = true;
    }
  }
  if (!any_digit) return 0.0;
  if (i < text.size() && std::strchr("EeDd", text[i]) != nullptr) {
    std::size_t j = i + 1;
    std::string exponent = "e";
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) exponent += text[j++];
    const std::size_t exponent_digits = j;
    while (j < text.size() && is_digit(text[j])) exponent += text[j++];
    if (j > exponent_digits) digits += exponent;
  }
  double value = 0.0;
  std::from_chars(digits.data(), digits.data() + digits.size(), value);
  return negative ? -value : value;
}

bool ends_number(char c) { return c == ',' || is_blank(c) || is_line_end(c); }

// Up to 15 digits with a fraction, up to a separator, as m / 10^k: both are
// exact doubles, so the one rounding of the quotient gives the correctly
// rounded value, the one from_chars gives. Null for any other text.
static_assert(FLT_EVAL_METHOD == 0, "the quotient is rounded once, as a double");
const char* short_decimal(const char* p, const char* end, double& value) {
  constexpr int kMostDigits = 15;  // m below 2^53, whatever the digits
  constexpr double kPowers[kMostDigits + 1] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                               1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  std::uint64_t m = 0;
  int digits = 0;
  while (p < end && is_digit(*p) && digits < kMostDigits) {
    m = m * 10 + static_cast<unsigned>(*p++ - '0');
    ++digits;
  }
  int fraction = 0;
  if (p < end && *p == '.') {
    ++p;
    while (p < end && is_digit(*p) && digits < kMostDigits) {
      m = m * 10 + static_cast<unsigned>(*p++ - '0');
      ++digits;
      ++fraction;
    }
  }
  if (p == end || !ends_number(*p)) return nullptr;
  value = static_cast<double>(m) / kPowers[fraction];
  return p;
}

}  // namespace

TextReader::TextReader(std::string_view dos_name) : name_(dos_name) {
  if (dos_name.empty()) fail(ErrorCode::kBadFileName, dos_name);
  // Without O_NONBLOCK, opening a FIFO would wait for a writer for good.
  FileDescriptor file =
      open_retrying(resolve_dos_name(dos_name).string(), O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (!file) fail_errno(errno, dos_name);
  if (is_directory(file)) fail(ErrorCode::kPermissionDenied, dos_name);
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) fail_errno(errno, dos_name);
  if (!S_ISREG(status.st_mode)) fail(ErrorCode::kNotAFile, dos_name);
  const int flags = ::fcntl(file.get(), F_GETFL);
  if (flags < 0 || ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
    fail_errno(errno, dos_name);
  }
  file_ = std::move(file);
}

TextReader::TextReader(const WorkFile& file) : name_(file.name()), file_(file.duplicate()) {}

void TextReader::close() {
  if (!file_.close()) fail_errno(errno, name_);
}

void TextReader::fill() {
  if (next_ < buffer_.size() || eof_) return;
  if (!file_) fail(ErrorCode::kBadFileName, name_);
  buffer_.resize(kBufferSize);
  next_ = 0;
  ssize_t n = 0;
  do {
    n = ::read(file_.get(), buffer_.data(), buffer_.size());
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    buffer_.clear();
    fail_errno(errno, name_);
  }
  buffer_.resize(static_cast<std::size_t>(n));
  eof_ = n == 0;
}

int TextReader::peek() {
  fill();
  return next_ < buffer_.size() ? static_cast<unsigned char>(buffer_[next_]) : kEnd;
}

int TextReader::get() {
  const int c = peek();
  if (c != kEnd) ++next_;
  return c;
}

bool TextReader::at_end() { return peek() == kEnd; }

std::string TextReader::read_line() {
  if (at_end()) fail(ErrorCode::kInputPastEnd, name_);
  std::string line;
  bool ended = false;
  while (!ended && peek() != kEnd) {
    const char* start = buffer_.data() + next_;
    const std::size_t available = buffer_.size() - next_;
    const auto* line_feed = static_cast<const char*>(std::memchr(start, '\n', available));
    const std::size_t taken = line_feed == nullptr ? available : line_feed - start;
    line.append(start, taken);
    next_ += taken;
    if (line_feed != nullptr) {
      ++next_;
      ended = true;
    }
  }
  if (ended && !line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

void TextReader::skip_to_item() {
  for (;;) {
    while (next_ < buffer_.size() && (is_blank(buffer_[next_]) || is_line_end(buffer_[next_]))) {
      ++next_;
    }
    if (next_ < buffer_.size()) return;
    if (peek() == kEnd) fail(ErrorCode::kInputPastEnd, name_);
  }
}

// An item ends with blanks and then one comma or one line end, which go with it.
void TextReader::skip_separator() {
  while (next_ < buffer_.size() && is_blank(buffer_[next_])) ++next_;
  if (next_ + 1 < buffer_.size()) {  // the separator and what follows it are both here
    const char c = buffer_[next_];
    if (c == ',' || c == '\n') {
      ++next_;
    } else if (c == '\r') {
      next_ += buffer_[next_ + 1] == '\n' ? 2 : 1;
    }
    return;
  }
  while (is_blank(peek())) get();
  const int c = peek();
  if (c == ',' || c == '\n') {
    get();
  } else if (c == '\r') {
    get();
    if (peek() == '\n') get();
  }
}

char TextReader::skip_line() {
  if (at_end()) fail(ErrorCode::kInputPastEnd, name_);
  const int first = peek();
  while (peek() != kEnd) {
    const char* start = buffer_.data() + next_;
    const std::size_t available = buffer_.size() - next_;
    const auto* line_feed = static_cast<const char*>(std::memchr(start, '\n', available));
    if (line_feed == nullptr) {
      next_ += available;
      continue;
    }
    next_ += static_cast<std::size_t>(line_feed - start) + 1;
    break;
  }
  return is_line_end(first) ? '\0' : static_cast<char>(first);
}

template <typename Keep>
void TextReader::take_item(Keep keep) {
  skip_to_item();
  if (peek() == '"') {
    get();
    while (peek() != kEnd && peek() != '"' && !is_line_end(peek())) keep(get());
    if (peek() == '"') get();
  } else {
    // A text item may hold blanks; only a comma or a line end ends it.
    while (peek() != kEnd && peek() != ',' && !is_line_end(peek())) keep(get());
  }
  skip_separator();
}

std::string TextReader::read_item() {
  std::string item;
  skip_to_item();
  const bool quoted = peek() == '"';
  take_item([&](int c) { item += static_cast<char>(c); });
  if (!quoted) {
    while (!item.empty() && is_blank(static_cast<unsigned char>(item.back()))) item.pop_back();
  }
  return item;
}

void TextReader::skip_item() {
  take_item([](int) {});
}

double TextReader::read_number() {
  // Past this, a number text is no longer any value a double can tell apart.
  constexpr std::size_t kLongestNumber = 1100;
  // Most numbers are read where they lie: from_chars takes the whole item
  // up to a comma or line end that is still in the buffer.
  const char* const end = buffer_.data() + buffer_.size();
  const char* start = buffer_.data() + next_;
  while (start < end && (is_blank(*start) || is_line_end(*start))) ++start;
  next_ = static_cast<std::size_t>(start - buffer_.data());
  const char* const digits = start < end && (*start == '-' || *start == '+') ? start + 1 : start;
  if (digits < end && is_digit(*digits)) {
    double value = 0.0;
    const char* stop = short_decimal(digits, end, value);
    if (stop == nullptr) stop = std::from_chars(digits, end, value).ptr;
    if (stop + 1 < end && ends_number(*stop) &&
        static_cast<std::size_t>(stop - start) <= kLongestNumber) {
      if (*stop == ',' || *stop == '\n') {
        next_ += static_cast<std::size_t>(stop + 1 - start);
      } else if (*stop == '\r') {
        next_ += static_cast<std::size_t>(stop + (stop[1] == '\n' ? 2 : 1) - start);
      } else {
        next_ += static_cast<std::size_t>(stop - start);
        skip_separator();
      }
      return *start == '-' ? -value : value;
    }
  }
  // Any other item, and one that may go on past the buffer, as it comes.
  skip_to_item();
  std::string item;
  while (peek() != kEnd && peek() != ',' && !is_blank(peek()) && !is_line_end(peek())) {
    if (item.size() == kLongestNumber) fail(ErrorCode::kOverflow, name_);
    item += static_cast<char>(get());
  }
  skip_separator();
  return number_from_text(item);
}

}  // namespace kalvent::platform
