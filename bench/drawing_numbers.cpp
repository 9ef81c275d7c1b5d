// The floor for reading a drawing: the file read in 64 KiB pieces and every
// number in it parsed with std::from_chars, nothing drawn. Prints the count
// and the sum so that no number goes unread.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string>
#include <vector>

namespace {

bool ends_number(char c) { return c == ',' || c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: drawing_numbers FILE\n");
    return 2;
  }
  const int fd = ::open(argv[1], O_RDONLY);
  if (fd < 0) {
    std::perror(argv[1]);
    return 1;
  }
  std::vector<char> buffer(64 * 1024);
  std::size_t kept = 0;  // the start of a number cut by the end of the last read
  double sum = 0;
  long count = 0;
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data() + kept, buffer.size() - kept);
    if (n < 0) {
      std::perror(argv[1]);
      return 1;
    }
    const char* p = buffer.data();
    const char* end = p + kept + n;
    for (;;) {
      while (p < end && ends_number(*p)) ++p;
      const char* stop = p;
      while (stop < end && !ends_number(*stop)) ++stop;
      if (stop == end && n > 0) break;
      if (p == stop) break;
      double value = 0;
      std::from_chars(*p == '-' ? p + 1 : p, stop, value);
      sum += *p == '-' ? -value : value;
      ++count;
      p = stop;
    }
    if (n == 0) break;
    kept = static_cast<std::size_t>(end - p);
    std::copy(p, end, buffer.data());
  }
  ::close(fd);
  std::printf("%ld numbers, sum %.17g\n", count, sum);
  return 0;
}
