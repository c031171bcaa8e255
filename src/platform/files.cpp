/*
 * Carries out file operations on POSIX descriptors. The class keeps no state: a FileHandle is just
 * the descriptor number, which the caller has to close. A file opened by Open or OpenRegularFile
 * is judged by fstat on the descriptor, so the verdict is about the file really open and not about
 * a name that may have changed. Errors are picked up from errno before a clean-up call can
 * overwrite it. The path helpers at the end split on either separator, and the search without
 * regard to case goes through the Files interface, so it works with whichever implementation it is
 * given.
 */
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <utility>

namespace tarvex {

namespace {

// read and write may be cut short by a signal or move fewer bytes than asked on pipes; the
// door's callers expect "all or the end of the file", so both loop until done.
int ReadAll(int fd, void* buffer, std::size_t size, std::size_t& got) {
  got = 0;
  auto* out = static_cast<unsigned char*>(buffer);
  while (got < size) {
    ssize_t n = ::read(fd, out + got, size - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      // got still counts the bytes that arrived before the failure, and the file's position has
      // moved past them.
      return errno;
    }
    if (n == 0) break;  // end of the file
    got += std::size_t(n);
  }
  return 0;
}

int ReadAllAt(int fd, std::int64_t offset, void* buffer, std::size_t size, std::size_t& got) {
  got = 0;
  auto* out = static_cast<unsigned char*>(buffer);
  while (got < size) {
    // pread takes an absolute offset and leaves the position alone, so the bytes already read must
    // be added: after 4 of 10 bytes at offset 100, the next call asks for 6 at 104.
    ssize_t n = ::pread(fd, out + got, size - got, off_t(offset) + off_t(got));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) break;
    got += std::size_t(n);
  }
  return 0;
}

// An answer of 0 does not by itself mean that everything was written: callers compare written with
// size.
int WriteAll(int fd, const void* data, std::size_t size, std::size_t& written) {
  written = 0;
  auto* in = static_cast<const unsigned char*>(data);
  while (written < size) {
    ssize_t n = ::write(fd, in + written, size - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) break;  // a full device: the caller sees the short write
    written += std::size_t(n);
  }
  return 0;
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Folds A to Z only, whatever the locale. Bytes above 127 must match exactly, so accented letters
// that differ in case count as different.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool EqualNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

class PosixFiles : public Files {
 public:
  int Open(const std::string& path, OpenMode mode, FileHandle& file) override {
    file.fd = -1;
    int flags = (mode == OpenMode::ReadWrite ? O_RDWR : O_RDONLY) | O_CLOEXEC;
    // O_NOFOLLOW judges only the last part of the path; a folder before it may still be a link.
    // O_NONBLOCK stays set on the descriptor, which does not matter because only a regular file
    // gets past the checks below.
    if (mode == OpenMode::ReadPlain) flags |= O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
    int fd = ::open(path.c_str(), flags);
    if (fd < 0) return errno;
    // Linux opens a directory for reading; DOS refused, and the door relies on that to tell a
    // file from a folder of the same name.
    struct stat info;
    if (::fstat(fd, &info) != 0) {
      int error = errno;
      ::close(fd);
      return error;
    }
    // The folder test comes first, so a folder answers EISDIR in every mode, ReadPlain included.
    // For ReadPlain a link count of 2 gives EMLINK, and so does 0, a file deleted just after it
    // was opened.
    int refused = S_ISDIR(info.st_mode) ? EISDIR : 0;
    if (mode == OpenMode::ReadPlain && refused == 0)
      refused = !S_ISREG(info.st_mode) ? EINVAL : info.st_nlink != 1 ? EMLINK : 0;
    if (refused != 0) {
      ::close(fd);
      return refused;
    }
    file.fd = fd;
    return 0;
  }

  int Create(const std::string& path, FileHandle& file) override {
    // An existing file is emptied in place and keeps its inode and permissions; 0644, less the
    // umask, applies only to a new one.
    int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_RDWR | O_CLOEXEC, 0644);
    file.fd = fd;
    return fd < 0 ? errno : 0;
  }

  int Read(FileHandle file, void* buffer, std::size_t size, std::size_t& got) override {
    return ReadAll(file.fd, buffer, size, got);
  }

  int ReadAt(FileHandle file, std::int64_t offset, void* buffer, std::size_t size,
             std::size_t& got) override {
    if (offset < 0) return EINVAL;
    return ReadAllAt(file.fd, offset, buffer, size, got);
  }

  int Write(FileHandle file, const void* data, std::size_t size, std::size_t& written) override {
    return WriteAll(file.fd, data, size, written);
  }

  int Seek(FileHandle file, std::int64_t offset) override {
    return ::lseek(file.fd, off_t(offset), SEEK_SET) < 0 ? errno : 0;
  }

  int Length(FileHandle file, std::int64_t& length) override {
    struct stat info;
    if (::fstat(file.fd, &info) != 0) return errno;
    length = info.st_size;
    return 0;
  }

  int Identify(FileHandle file, FileIdentity& identity) override {
    struct stat info;
    if (::fstat(file.fd, &info) != 0) return errno;
    // Inode numbers are unique only within one device, so both are needed to tell files apart.
    identity = FileIdentity{std::uint64_t(info.st_dev), std::uint64_t(info.st_ino)};
    return 0;
  }

  int Flush(FileHandle file) override { return ::fsync(file.fd) != 0 ? errno : 0; }

  int SetPermissions(FileHandle file, unsigned permissions) override {
    // The mask drops the file type bits, so a full st_mode may be passed. Unlike the mode given in
    // Create, this one is not reduced by the umask.
    return ::fchmod(file.fd, mode_t(permissions & 07777)) != 0 ? errno : 0;
  }

  int Close(FileHandle file) override {
    // A close cut by a signal has still released the descriptor on Linux: no retry.
    return ::close(file.fd) != 0 && errno != EINTR ? errno : 0;
  }

  int LastWriteDate(FileHandle file, FileDate& date) override {
    struct stat info;
    if (::fstat(file.fd, &info) != 0) return errno;
    struct tm local;
    if (!::localtime_r(&info.st_mtime, &local)) return EOVERFLOW;
    // tm counts years from 1900 and months from 0: March 2024 arrives as 124 and 2.
    date = FileDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                    local.tm_hour,        local.tm_min,     local.tm_sec};
    return 0;
  }

  int Delete(const std::string& path) override {
    return ::unlink(path.c_str()) != 0 ? errno : 0;
  }

  int Rename(const std::string& from, const std::string& to) override {
    return ::rename(from.c_str(), to.c_str()) != 0 ? errno : 0;
  }

  int SyncFolder(const std::string& folder) override {
    // Flushing a file does not cover its name in the folder. For a replacement that survives a
    // power cut, the order is Flush on the new file, Rename, then SyncFolder.
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    int error = ::fsync(fd) != 0 ? errno : 0;
    ::close(fd);
    return error;
  }

  int LinkTarget(const std::string& path, std::string& target) override {
    target = path;
    struct stat info;
    // A missing name answers 0 with the path unchanged, so a file yet to be created passes. A link
    // whose target is missing does exist for lstat and fails in realpath below, answering ENOENT.
    if (::lstat(path.c_str(), &info) != 0) return errno == ENOENT ? 0 : errno;
    if (!S_ISLNK(info.st_mode)) return 0;
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) return errno;
    target = resolved;
    std::free(resolved);
    return 0;
  }

  int Attributes(const std::string& path, FileAttributes& attributes) override {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) return errno;
    attributes.directory = S_ISDIR(info.st_mode);
    attributes.permissions = unsigned(info.st_mode & 07777);
    return 0;
  }

  int ListDirectory(const std::string& folder, std::vector<std::string>& names) override {
    names.clear();
    std::vector<DirectoryEntry> entries;
    int error = ListDirectoryEntries(folder, entries);
    // Names read before a failure are still handed over along with the error.
    for (DirectoryEntry& entry : entries) names.push_back(std::move(entry.name));
    // The kernel's order depends on the file system's history; byte order keeps every listing
    // (and which of two names differing only in case is found) the same from run to run.
    std::sort(names.begin(), names.end());
    return error;
  }

  int ListDirectoryEntries(const std::string& folder,
                           std::vector<DirectoryEntry>& entries) override {
    entries.clear();
    DIR* directory = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!directory) return errno;
    errno = 0;
    while (struct dirent* entry = ::readdir(directory)) {
      DirectoryEntry found;
      found.name = entry->d_name;
      found.kind = entry->d_type == DT_REG   ? EntryKind::File
                   : entry->d_type == DT_DIR ? EntryKind::Folder
                                             : EntryKind::Other;
      if (found.name != "." && found.name != "..") entries.push_back(std::move(found));
      // readdir returns null both at the end and on an error, and only errno tells them apart. It
      // is cleared before each call because the work on the entry may have changed it.
      errno = 0;
    }
    int error = errno;
    ::closedir(directory);
    return error;
  }

  int CurrentDirectory(std::string& path) override {
    char buffer[PATH_MAX];
    if (!::getcwd(buffer, sizeof buffer)) return errno;
    path = buffer;
    return 0;
  }

  int ChangeDirectory(const std::string& path) override {
    // The current directory belongs to the whole process, so this changes what every later
    // relative path means.
    return ::chdir(path.c_str()) != 0 ? errno : 0;
  }
};

FileKind KindOfMode(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::File;
  if (S_ISDIR(mode)) return FileKind::Folder;
  if (S_ISFIFO(mode)) return FileKind::Fifo;
  if (S_ISSOCK(mode)) return FileKind::Socket;
  // The modes come from stat or fstat, which follow links, so what remains here is a character or
  // block device.
  return FileKind::Device;
}

int NotRegular(FileKind kind) { return kind == FileKind::Folder ? EISDIR : ENXIO; }

}  // namespace

int KindOfFile(const std::string& path, FileKind& kind) {
  kind = FileKind::None;
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return errno;
  kind = KindOfMode(info.st_mode);
  return 0;
}

int OpenRegularFile(const std::string& path, FileHandle& file, FileKind& kind) {
  file.fd = -1;
  if (int error = KindOfFile(path, kind)) return error;
  if (kind != FileKind::File) return NotRegular(kind);
  struct stat info;
  // There is no O_NOFOLLOW, unlike ReadPlain: a symbolic link to a regular file is accepted, in
  // line with KindOfFile, which follows it too.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    // The first look had set kind to File, which no longer holds once the open fails.
    kind = FileKind::None;
    return errno;
  }
  int error = ::fstat(fd, &info) != 0 ? errno : 0;
  if (error == 0) {
    kind = KindOfMode(info.st_mode);
    if (kind != FileKind::File) error = NotRegular(kind);
  }
  // Reads of the file block as reads of any file do.
  if (error == 0 && ::fcntl(fd, F_SETFL, O_RDONLY) != 0) error = errno;
  if (error != 0) {
    ::close(fd);
    return error;
  }
  file.fd = fd;
  return 0;
}

int ResolvedPath(const std::string& path, std::string& resolved) {
  char* found = ::realpath(path.c_str(), nullptr);
  if (!found) return errno;
  resolved = found;
  std::free(found);
  return 0;
}

Files& RealFiles() {
  static PosixFiles files;
  return files;
}

std::string FolderOf(const std::string& path) {
  // i stands one past the character tested, so the unsigned counter stops at 0 without wrapping.
  // For "data/names.dat" the slash is at 4, i is 5, and the folder is "data/".
  for (std::size_t i = path.size(); i > 0; --i)
    if (IsSeparator(path[i - 1])) return path.substr(0, i);
  return "";
}

std::string NameOf(const std::string& path) { return path.substr(FolderOf(path).size()); }

std::string FindNameNoCase(Files& files, const std::string& path) {
  FileAttributes attributes;
  if (files.Attributes(path, attributes) == 0) return path;
  std::string folder = FolderOf(path);
  std::string name = NameOf(path);
  std::vector<std::string> names;
  if (name.empty() || files.ListDirectory(folder, names) != 0) return path;
  // The list is in byte order, where capitals come first: asked for "name.dat" with "NAME.DAT" and
  // "Name.dat" present, this finds "NAME.DAT". Only the last part is matched this way; the folder
  // must be spelled exactly.
  for (const std::string& candidate : names)
    if (EqualNoCase(candidate, name)) return folder + candidate;
  return path;
}

}  // namespace tarvex
