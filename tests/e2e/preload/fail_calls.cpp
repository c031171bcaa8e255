// Loaded into a program under test with LD_PRELOAD: makes one step of writing a work file fail
// as a full or broken disk would, so that the program's answer to it can be seen from outside.
// TARVEX_FAIL_STEP names the step (create, write, permissions, flush, close, rename),
// TARVEX_FAIL_ERRNO the error. Only the work file made by mkostemp is touched: the terminal and
// every other descriptor of the program go on as they are.
// Two more steps take the curses library away from the program: "load-curses" makes it
// absent, "curses-calls" gives the program a library without the calls of curses.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int workFd = -1;

bool Failing(const char* step) {
  const char* wanted = std::getenv("TARVEX_FAIL_STEP");
  return wanted != nullptr && std::strcmp(wanted, step) == 0;
}

int Fail() {
  const char* number = std::getenv("TARVEX_FAIL_ERRNO");
  errno = number ? std::atoi(number) : EIO;
  return -1;
}

template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

int mkostemp(char* pattern, int flags) {
  if (Failing("create")) return Fail();
  static auto real = Next<int (*)(char*, int)>("mkostemp");
  workFd = real(pattern, flags);
  return workFd;
}

ssize_t write(int fd, const void* data, size_t size) {
  if (fd == workFd && Failing("write")) return Fail();
  static auto real = Next<ssize_t (*)(int, const void*, size_t)>("write");
  return real(fd, data, size);
}

int fchmod(int fd, mode_t mode) {
  if (fd == workFd && Failing("permissions")) return Fail();
  static auto real = Next<int (*)(int, mode_t)>("fchmod");
  return real(fd, mode);
}

int fsync(int fd) {
  if (fd == workFd && Failing("flush")) return Fail();
  static auto real = Next<int (*)(int)>("fsync");
  return real(fd);
}

int close(int fd) {
  static auto real = Next<int (*)(int)>("close");
  const bool work = fd == workFd;
  if (work) workFd = -1;
  const int answer = real(fd);
  return work && Failing("close") ? Fail() : answer;
}

void* dlopen(const char* name, int flags) {
  static auto real = Next<void* (*)(const char*, int)>("dlopen");
  if (name && std::strstr(name, "libncursesw")) {
    if (Failing("load-curses")) return real("libncursesw-absent.so.6", flags);
    if (Failing("curses-calls")) return real("libm.so.6", flags);
  }
  return real(name, flags);
}

int rename(const char* from, const char* to) {
  if (Failing("rename")) return Fail();
  static auto real = Next<int (*)(const char*, const char*)>("rename");
  return real(from, to);
}

}  // extern "C"
