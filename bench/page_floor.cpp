// What a page of the file list costs a process that does nothing but what the page cannot do
// without, for bench/page_cost.py to set beside the door: wake on the caller's key and read it,
// write "Continue", sleep the 250 ms pause, read the page's seven records from TARVEX.DAT under
// a shared lock (with the look at the name that notices a replaced file), write the page. It
// speaks just enough of the door's screens for page_cost.py's caller.
//
//   page_floor            the line is $TARVEX_COM1, TARVEX.DAT is in the current directory
//   page_floor --bare     the same without the catalogue
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int kPauseMs = 250;
constexpr std::size_t kRecordBytes = 508;
constexpr std::size_t kPageRecords = 7;
constexpr std::size_t kPageBytes = 2840;  // about what the door sends for a page

void WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n <= 0) std::exit(1);
    data += n;
    size -= std::size_t(n);
  }
}

void Write(int fd, const std::string& text) { WriteAll(fd, text.data(), text.size()); }

char ReadKey(int fd) {
  for (;;) {
    pollfd line{fd, POLLIN, 0};
    if (poll(&line, 1, 1000) < 0) std::exit(1);
    char key;
    const ssize_t n = read(fd, &key, 1);
    if (n == 1) return key;
    if (n == 0 || (line.revents & (POLLHUP | POLLERR))) std::exit(1);
  }
}

void ReadRecords(int catalogue, std::size_t first) {
  std::array<char, kRecordBytes * kPageRecords> records;
  struct stat named;
  if (flock(catalogue, LOCK_SH) != 0 || stat("TARVEX.DAT", &named) != 0) std::exit(1);
  if (pread(catalogue, records.data(), records.size(), off_t(first * kRecordBytes)) < 0) std::exit(1);
  flock(catalogue, LOCK_UN);
}

}  // namespace

int main(int argc, char** argv) {
  const bool bare = argc > 1 && std::strcmp(argv[1], "--bare") == 0;
  const char* device = std::getenv("TARVEX_COM1");
  const int line = device ? open(device, O_RDWR | O_NOCTTY) : -1;
  const int catalogue = bare ? -1 : open("TARVEX.DAT", O_RDONLY);
  if (line < 0 || (!bare && catalogue < 0)) return 1;
  termios settings;
  if (tcgetattr(line, &settings) == 0) {
    cfmakeraw(&settings);
    tcsetattr(line, TCSANOW, &settings);
  }
  std::string page(kPageBytes, 'x');
  page.replace(page.size() - 6, 6, "top: ");
  Write(line, "Press Any Key");
  ReadKey(line);
  Write(line, "\xaf\xaf ");
  std::size_t first = 2;
  for (;;) {
    switch (ReadKey(line)) {
      case 'V':
      case 'C': {
        Write(line, "Continue\r\n");
        const timespec pause{0, kPauseMs * 1000000L};
        nanosleep(&pause, nullptr);
        if (!bare) ReadRecords(catalogue, first);
        first += kPageRecords;
        Write(line, page);
        break;
      }
      case 'S':
        Write(line, "Stop\r\n\xaf\xaf ");
        break;
      case 'Q':
        return 0;
      default:
        break;
    }
  }
}
