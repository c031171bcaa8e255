#include "platform/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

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

// The kernel's rule for sticky world-writable folders (fs.protected_symlinks, applied here
// whatever the system's setting): a link lying in such a folder is followed only by its owner,
// or when the folder's owner owns it. Anyone may plant a link in /tmp, no one may move another's.
bool MayFollow(const struct stat& link, const std::string& folder) {
  struct stat holder;
  if (::stat(folder.empty() ? "/" : folder.c_str(), &holder) != 0) return false;
  const bool shared = (holder.st_mode & S_ISVTX) != 0 && (holder.st_mode & S_IWOTH) != 0;
  return !shared || link.st_uid == ::geteuid() || link.st_uid == holder.st_uid;
}

// The parts of a path in reverse order, so that the next one is at the back.
void PushParts(const std::string& path, std::vector<std::string>& parts) {
  std::vector<std::string> ahead;
  std::size_t from = 0;
  while (from <= path.size()) {
    std::size_t end = path.find('/', from);
    if (end == std::string::npos) end = path.size();
    if (end > from) ahead.push_back(path.substr(from, end - from));
    from = end + 1;
  }
  parts.insert(parts.end(), ahead.rbegin(), ahead.rend());
}

// Walks the path part by part as the kernel does, every link met (in a folder on the way or at
// its end) checked by the rule before it is followed. The walked path is never looked up again
// through a link, so the file replaced is the file checked.
int WalkLinks(const std::string& path, std::string& target, bool& forbidden) {
  target = path;
  forbidden = false;
  std::string done = path.rfind('/', 0) == 0 ? "" : ".";  // without its final "/"
  std::vector<std::string> parts;
  PushParts(path, parts);
  bool followed = false;
  int links = 0;
  while (!parts.empty()) {
    const std::string part = parts.back();
    parts.pop_back();
    if (part == ".") continue;
    const std::string next = done + "/" + part;
    struct stat info;
    if (::lstat(next.c_str(), &info) != 0) {
      // Nothing of that name: a new file is made, a dangling link is replaced itself.
      if (errno != ENOENT) return errno;
      target = path;
      return 0;
    }
    if (!S_ISLNK(info.st_mode)) {
      done = next;
      continue;
    }
    if (!MayFollow(info, done)) {
      forbidden = true;
      return EACCES;
    }
    if (++links > 40) return ELOOP;
    char text[PATH_MAX];
    const ssize_t length = ::readlink(next.c_str(), text, sizeof text - 1);
    if (length < 0) return errno;
    const std::string linked(text, std::size_t(length));
    if (linked.rfind('/', 0) == 0) done = "";
    PushParts(linked, parts);
    followed = true;
  }
  if (followed) target = done.empty() ? "/" : done;
  return 0;
}

mode_t NewFileMode() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

int FindTarget(const std::string& path, Target& target) {
  bool forbidden = false;
  if (int error = WalkLinks(path, target.path, forbidden)) return error;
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

bool LinksMayBeFollowed(const std::string& path) {
  std::string target;
  bool forbidden = false;
  WalkLinks(path, target, forbidden);
  return !forbidden;
}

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
