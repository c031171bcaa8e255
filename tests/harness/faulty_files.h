#pragma once
// The real file system with one planned fault: the nth call of a chosen step fails with a
// chosen errno, as a full disk (ENOSPC), a lost device (EIO) or a refused rename (EACCES)
// would make it fail. Every other call, and every call before and after the fault, goes to the
// files beneath. Install it with ThePlatform().files = &faulty.
#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "platform/files.h"

namespace tarvex {

enum class FileStep {
  Open,
  Create,
  Read,
  Write,
  Seek,
  Length,
  Flush,
  SetPermissions,
  Close,
  Delete,
  Rename,
  SyncFolder,
  LinkTarget,
  Attributes,
  LastWriteDate,
  ListDirectory,
  ListDirectoryEntries,
};
inline constexpr std::size_t kFileSteps = std::size_t(FileStep::ListDirectoryEntries) + 1;

const char* FileStepName(FileStep step);

class FaultyFiles : public Files {
 public:
  explicit FaultyFiles(Files& beneath = RealFiles()) : beneath_(beneath) {}

  // From now on, the nth call (1-based) of the step fails with the error. One fault at a time;
  // a new plan replaces the old one and starts the count again.
  void FailAt(FileStep step, int nth, int error);
  // No fault planned.
  void Heal();
  // The planned fault has happened.
  bool Failed() const { return failed_; }
  // Calls of the step since the plan was made (the failing one included).
  int Calls(FileStep step) const { return calls_[std::size_t(step)]; }

  int Open(const std::string& path, OpenMode mode, FileHandle& file) override;
  int Create(const std::string& path, FileHandle& file) override;
  int Read(FileHandle file, void* buffer, std::size_t size, std::size_t& got) override;
  // Counted as a read.
  int ReadAt(FileHandle file, std::int64_t offset, void* buffer, std::size_t size,
             std::size_t& got) override;
  int Write(FileHandle file, const void* data, std::size_t size, std::size_t& written) override;
  int Seek(FileHandle file, std::int64_t offset) override;
  int Length(FileHandle file, std::int64_t& length) override;
  // Counted as a length query: both ask the file's status.
  int Identify(FileHandle file, FileIdentity& identity) override;
  int Flush(FileHandle file) override;
  int Close(FileHandle file) override;
  int SetPermissions(FileHandle file, unsigned permissions) override;
  int LastWriteDate(FileHandle file, FileDate& date) override;
  int Delete(const std::string& path) override;
  int Rename(const std::string& from, const std::string& to) override;
  int SyncFolder(const std::string& folder) override;
  int LinkTarget(const std::string& path, std::string& target) override;
  int Attributes(const std::string& path, FileAttributes& attributes) override;
  int ListDirectory(const std::string& folder, std::vector<std::string>& names) override;
  int ListDirectoryEntries(const std::string& folder,
                           std::vector<DirectoryEntry>& entries) override;
  int CurrentDirectory(std::string& path) override;
  int ChangeDirectory(const std::string& path) override;

 private:
  // Counts the call; true when this is the one to fail.
  bool Fails(FileStep step);

  Files& beneath_;
  std::array<int, kFileSteps> calls_{};
  bool planned_ = false;
  bool failed_ = false;
  FileStep step_ = FileStep::Open;
  int nth_ = 0;
  int error_ = 0;
};

}  // namespace tarvex
