#include "platform/work_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace tarvex {

namespace {

// unlinkat of every entry, depth first, relative to the open folder, so a link inside is
// removed itself and a rename meanwhile cannot lead the removal elsewhere.
void EmptyFolder(int folderFd) {
  DIR* directory = ::fdopendir(folderFd);
  if (!directory) {
    ::close(folderFd);
    return;
  }
  while (struct dirent* entry = ::readdir(directory)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (::unlinkat(::dirfd(directory), name.c_str(), 0) == 0) continue;
    int inner = ::openat(::dirfd(directory), name.c_str(),
                         O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (inner < 0) continue;
    EmptyFolder(inner);
    ::unlinkat(::dirfd(directory), name.c_str(), AT_REMOVEDIR);
  }
  ::closedir(directory);
}

}  // namespace

int MakeWorkFolder(std::string& path) {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/tarvex-work.XXXXXX";
  if (!::mkdtemp(pattern.data())) return errno;
  path = pattern;
  return 0;
}

void RemoveWorkFolder(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) EmptyFolder(fd);
  ::rmdir(path.c_str());
}

}  // namespace tarvex
