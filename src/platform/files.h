#pragma once
// Files of the door: every operation answers 0 or the errno of its failure.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tarvex {

struct FileHandle {
  int fd = -1;
};

struct FileDate {
  int year = 0;  // four digits
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

struct FileAttributes {
  bool directory = false;
  unsigned permissions = 0;  // the mode's permission bits (07777)
};

// ReadPlain reads a file that came from outside the door (an archiver's FILE_ID.DIZ): only a
// regular file with one link is opened, never through a symbolic link (ELOOP), never waiting
// on a FIFO or a device (EINVAL once seen), never one that is also another file's name
// (EMLINK).
enum class OpenMode { Read, ReadWrite, ReadPlain };

// Which file an open handle or a path is, whatever its name: a file renamed over another has
// an identity of its own.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// What a folder's listing says an entry is, without looking further: Other is a symbolic link,
// a device, or an entry whose file system does not tell (only Attributes knows more).
enum class EntryKind { File, Folder, Other };

struct DirectoryEntry {
  std::string name;
  EntryKind kind = EntryKind::Other;
};

class Files {
 public:
  virtual ~Files() = default;
  // Opens an existing file. A directory is refused with EISDIR, as DOS refused to open one.
  virtual int Open(const std::string& path, OpenMode mode, FileHandle& file) = 0;
  // Creates the file empty (replacing one of that name), open for reading and writing.
  virtual int Create(const std::string& path, FileHandle& file) = 0;
  // Reads up to size bytes; got < size only at the end of the file.
  virtual int Read(FileHandle file, void* buffer, std::size_t size, std::size_t& got) = 0;
  // Read at an offset, without moving the file's position: one call where Seek and Read are two.
  virtual int ReadAt(FileHandle file, std::int64_t offset, void* buffer, std::size_t size,
                     std::size_t& got) = 0;
  virtual int Write(FileHandle file, const void* data, std::size_t size, std::size_t& written) = 0;
  virtual int Seek(FileHandle file, std::int64_t offset) = 0;
  virtual int Length(FileHandle file, std::int64_t& length) = 0;
  virtual int Identify(FileHandle file, FileIdentity& identity) = 0;
  // Puts what was written to the file on the disk (fsync) before the call returns.
  virtual int Flush(FileHandle file) = 0;
  virtual int Close(FileHandle file) = 0;
  virtual int SetPermissions(FileHandle file, unsigned permissions) = 0;
  virtual int LastWriteDate(FileHandle file, FileDate& date) = 0;
  virtual int Delete(const std::string& path) = 0;
  // Replaces `to` in one step when it exists.
  virtual int Rename(const std::string& from, const std::string& to) = 0;
  // Puts the folder's entries (a rename into it) on the disk; "" is the current directory.
  virtual int SyncFolder(const std::string& folder) = 0;
  // The file a path names at the end of its symbolic links: the path itself when it is no link
  // (or names nothing), else the final target's path.
  virtual int LinkTarget(const std::string& path, std::string& target) = 0;
  // Fails with ENOENT when nothing of that name exists; follows symbolic links.
  virtual int Attributes(const std::string& path, FileAttributes& attributes) = 0;
  // The names in a folder ("" is the current directory), without "." and "..", in byte order.
  virtual int ListDirectory(const std::string& folder, std::vector<std::string>& names) = 0;
  // The same entries with their kinds, in the order the folder gives them.
  virtual int ListDirectoryEntries(const std::string& folder,
                                   std::vector<DirectoryEntry>& entries) = 0;
  virtual int CurrentDirectory(std::string& path) = 0;
  virtual int ChangeDirectory(const std::string& path) = 0;
};

// The real file system.
Files& RealFiles();

// What a path names at the end of its symbolic links.
enum class FileKind { None, File, Folder, Fifo, Socket, Device };

// What the path names on the real file system; 0 or the errno of the failure (kind None).
int KindOfFile(const std::string& path, FileKind& kind);

// Opens a regular file of the real file system for reading, and never anything else. The kind
// is looked at before the open, since opening a device or a FIFO can block or act (a tape
// rewinds, a modem raises DTR); the open neither waits for a FIFO's writer nor takes a terminal
// as the controlling one, and the open file is looked at again, so that a name swapped for such
// a thing after the first look is refused as well. Answers 0 with the file open (kind File);
// else no file is open, kind says what the path names, and the answer is EISDIR for a folder,
// ENXIO for a FIFO, socket or device, or the errno of the failure.
int OpenRegularFile(const std::string& path, FileHandle& file, FileKind& kind);

// The absolute path without symbolic links, "." or ".." (realpath); the path must exist.
int ResolvedPath(const std::string& path, std::string& resolved);

// Path helpers. "/" stands where DOS has a backslash; a "\" is accepted as well when splitting.
// The folder part of a path, with its final separator ("" for a bare name).
std::string FolderOf(const std::string& path);
// The part after the last separator.
std::string NameOf(const std::string& path);
// The path as it is spelled on disk when its last part matches an entry of its folder without
// regard to case; the path unchanged when the exact name exists or nothing matches.
std::string FindNameNoCase(Files& files, const std::string& path);

}  // namespace tarvex
