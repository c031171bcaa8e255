#include "platform/locks.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <vector>

namespace tarvex {

namespace {

using Moment = std::chrono::steady_clock::time_point;

constexpr int kRandomLetters = 6;
constexpr int kMakeAttempts = 100;

// A lock let go is seen within this time; the pauses before it are shorter still.
constexpr int kLongestPauseMs = 32;

void SleepMs(int milliseconds) {
  timespec pause{milliseconds / 1000, long(milliseconds % 1000) * 1000000L};
  // A signal cuts the pause short; the caller only tries the lock again sooner.
  ::nanosleep(&pause, nullptr);
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::string InFolder(const std::string& parent, const std::string& name) {
  if (parent.empty()) return name;
  return parent.back() == '/' ? parent + name : parent + "/" + name;
}

// Empties the folder open on fd: its files, and the folders in it with what they hold (a
// program the door started keeps a folder of its own there). A link is removed, never followed.
int EmptyFolder(int fd) {
  int listFd = ::dup(fd);
  if (listFd < 0) return errno;
  DIR* folder = ::fdopendir(listFd);
  if (!folder) {
    int error = errno;
    ::close(listFd);
    return error;
  }
  std::vector<std::string> names;
  while (struct dirent* entry = ::readdir(folder)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(folder);
  int error = 0;
  for (const std::string& name : names) {
    if (::unlinkat(fd, name.c_str(), 0) == 0) continue;
    if (errno != EISDIR) {
      if (error == 0) error = errno;
      continue;
    }
    int inner = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    int innerError = inner < 0 ? errno : EmptyFolder(inner);
    if (inner >= 0) ::close(inner);
    if (::unlinkat(fd, name.c_str(), AT_REMOVEDIR) != 0) innerError = errno;
    if (error == 0) error = innerError;
  }
  return error;
}

// Empties the folder open on fd and removes it by its path.
int RemoveFolder(int fd, const std::string& path) {
  int error = EmptyFolder(fd);
  if (::rmdir(path.c_str()) != 0 && error == 0) error = errno;
  return error;
}

// One try: 0 with the lock, EWOULDBLOCK while another holds it (nothing stays open then), or
// the errno of a failed step.
int TryLock(const std::string& path, int operation, LockHandle& lock) {
  for (;;) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    int error = 0;
    while (::flock(fd, operation | LOCK_NB) != 0) {
      if (errno == EINTR) continue;
      error = errno;
      break;
    }
    struct stat held, named;
    if (error == 0 && ::fstat(fd, &held) != 0) error = errno;
    if (error == 0 && ::stat(path.c_str(), &named) != 0) error = errno;
    if (error == 0 && SameFile(held, named)) {
      lock = LockHandle{fd, true, std::int64_t(named.st_size)};
      return 0;
    }
    ::close(fd);
    if (error != 0) return error;
    // The file was replaced (a pack renamed its copy over it) after it was opened: the lock
    // belongs on the file that has the name now. A name that went away meanwhile answers
    // ENOENT.
  }
}

// One try on a file kept open: 0 with the lock, EWOULDBLOCK while another holds it, ESTALE or
// ENOENT when the path has stopped naming the file (nothing is held then).
int TryLockOpen(int fd, const FileIdentity& identity, const std::string& path, int operation,
                LockHandle& lock) {
  while (::flock(fd, operation | LOCK_NB) != 0)
    if (errno != EINTR) return errno;
  struct stat named;
  int error = ::stat(path.c_str(), &named) != 0 ? errno : 0;
  if (error == 0 && (std::uint64_t(named.st_dev) != identity.device ||
                     std::uint64_t(named.st_ino) != identity.inode))
    error = ESTALE;
  if (error != 0) {
    ::flock(fd, LOCK_UN);
    return error;
  }
  lock = LockHandle{fd, false, std::int64_t(named.st_size)};
  return 0;
}

// Tries until the lock is had, the wait runs out (EAGAIN) or a try fails otherwise.
template <typename Try>
int WaitForLock(int waitMs, const LockPause& pause, Try tryOnce) {
  const Moment deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  int pauseMs = 1;
  for (;;) {
    int error = tryOnce();
    if (error != EWOULDBLOCK) return error;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return EAGAIN;
    const int milliseconds = int(std::min<long long>(pauseMs, left.count()));
    if (pause) pause(milliseconds);
    else SleepMs(milliseconds);
    pauseMs = std::min(pauseMs * 2, kLongestPauseMs);
  }
}

class FlockLocks : public Locks {
 public:
  // flock has no time limit of its own, and a timer signal would cut into the door's end
  // signals; so the lock is asked for without blocking, with growing pauses in between. Locks
  // are held for a record or a scan, rarely longer than a pack, so the first tries succeed.
  int Lock(const std::string& path, LockKind kind, int waitMs, const LockPause& pause,
           LockHandle& lock) override {
    lock = LockHandle{};
    const int operation = kind == LockKind::Shared ? LOCK_SH : LOCK_EX;
    return WaitForLock(waitMs, pause, [&] { return TryLock(path, operation, lock); });
  }

  int LockOpenFile(FileHandle file, const FileIdentity& identity, const std::string& path,
                   LockKind kind, int waitMs, const LockPause& pause, LockHandle& lock) override {
    lock = LockHandle{};
    const int operation = kind == LockKind::Shared ? LOCK_SH : LOCK_EX;
    return WaitForLock(waitMs, pause,
                       [&] { return TryLockOpen(file.fd, identity, path, operation, lock); });
  }

  void Unlock(LockHandle& lock) override {
    if (lock.fd >= 0) {
      if (lock.ownsFd) ::close(lock.fd);
      else ::flock(lock.fd, LOCK_UN);
    }
    lock = LockHandle{};
  }

  int MakeWorkPlace(const std::string& parent, const std::string& prefix,
                    WorkPlace& place) override {
    place = WorkPlace{};
    for (int attempt = 0; attempt < kMakeAttempts; ++attempt) {
      std::string pattern = InFolder(parent, prefix + std::string(kRandomLetters, 'X'));
      std::vector<char> name(pattern.begin(), pattern.end());
      name.push_back('\0');
      if (!::mkdtemp(name.data())) return errno;  // 0700
      std::string path = name.data();
      // Another session's clean-up may take a folder in the moment before it is claimed; it
      // is then gone or held, and a new one is made.
      int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (fd < 0) {
        if (errno == ENOENT) continue;
        return errno;
      }
      struct stat info;
      if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &info) == 0 && info.st_nlink > 0) {
        place = WorkPlace{path, fd};
        return 0;
      }
      ::close(fd);
    }
    return EEXIST;
  }

  int RemoveWorkPlace(WorkPlace& place) override {
    if (place.fd < 0) return 0;
    int error = RemoveFolder(place.fd, place.path);
    ::close(place.fd);
    place = WorkPlace{};
    return error;
  }

  int RemoveStaleWorkPlaces(const std::string& parent, const std::string& prefix) override {
    DIR* folder = ::opendir(parent.empty() ? "." : parent.c_str());
    if (!folder) return errno;
    std::vector<std::string> names;
    while (struct dirent* entry = ::readdir(folder)) {
      std::string name = entry->d_name;
      if (name.size() == prefix.size() + kRandomLetters && name.compare(0, prefix.size(), prefix) == 0)
        names.push_back(name);
    }
    ::closedir(folder);
    for (const std::string& name : names) {
      std::string path = InFolder(parent, name);
      int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (fd < 0) continue;  // gone meanwhile, not a folder, or a link: none of ours
      // Held means its session still runs.
      if (::flock(fd, LOCK_EX | LOCK_NB) == 0) RemoveFolder(fd, path);
      ::close(fd);
    }
    return 0;
  }
};

}  // namespace

Locks& RealLocks() {
  static FlockLocks locks;
  return locks;
}

}  // namespace tarvex
