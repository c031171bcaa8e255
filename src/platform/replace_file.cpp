#include "platform/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/files.h"
#include "platform/program_exit.h"

namespace tarvex {

namespace {

// What the new file should look like: the old one's mode and owner, or a new file's defaults.
struct Target {
  std::string path;
  bool exists = false;
  mode_t mode = 0;
  uid_t owner = 0;
  gid_t group = 0;
};

// The file a path names: a symbolic link's target (a dangling link is replaced itself).
std::string ResolvedPath(const std::string& path) {
  struct stat link;
  if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return path;
  char resolved[PATH_MAX];
  if (!::realpath(path.c_str(), resolved)) return path;
  return resolved;
}

mode_t NewFileMode() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

int FindTarget(const std::string& path, Target& target) {
  target.path = ResolvedPath(path);
  struct stat info;
  if (::stat(target.path.c_str(), &info) != 0) {
    if (errno != ENOENT) return errno;
    target.mode = NewFileMode();
    return 0;
  }
  if (S_ISDIR(info.st_mode)) return EISDIR;
  if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return EACCES;
  if (::access(target.path.c_str(), W_OK) != 0) return errno;
  target.exists = true;
  target.mode = info.st_mode & 07777;
  target.owner = info.st_uid;
  target.group = info.st_gid;
  return 0;
}

int WriteWhole(int fd, const std::string& contents) {
  std::size_t done = 0;
  while (done < contents.size()) {
    ssize_t n = ::write(fd, contents.data() + done, contents.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return kShortWrite;
    done += std::size_t(n);
  }
  return 0;
}

// Fills the open work file and gives it the target's mode and owner before it takes the name.
int FillWorkFile(int fd, const Target& target, const std::string& contents) {
  if (int error = WriteWhole(fd, contents)) return error;
  if (::fchmod(fd, target.mode) != 0) return errno;
  // Root may give the file back to its owner; for anyone else the old file was their own or
  // their group's already, and a refusal only leaves the new file theirs.
  if (target.exists) {
    int refused = ::fchown(fd, target.owner, target.group);
    (void)refused;
  }
  if (::fsync(fd) != 0) return errno;
  return 0;
}

// The rename is on the disk only once the folder is: best effort, the file itself is safe.
void SyncFolder(const std::string& folder) {
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

int ReplaceFileWhole(const std::string& path, const std::string& contents) {
  Target target;
  if (int error = FindTarget(path, target)) return error;
  const std::string folder = FolderOf(target.path);
  std::string work = folder + "." + NameOf(target.path) + ".XXXXXX";
  int fd = ::mkostemp(work.data(), O_CLOEXEC);
  if (fd < 0) return errno;
  int error = FillWorkFile(fd, target, contents);
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(work.c_str(), target.path.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(work.c_str());
    return error;
  }
  SyncFolder(folder);
  return 0;
}

}  // namespace tarvex
