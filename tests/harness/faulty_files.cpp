/*
 * Passes file operations to a wrapped Files object and swaps the result of one chosen call for a
 * planned error. FailAt sets the plan; most methods then go through Fails, which counts the call
 * and decides before the object beneath is touched. A failing call returns error_ and does not
 * reach beneath_, except in Close. The two current-directory methods have no step, so they are
 * passed on uncounted.
 */
#include "harness/faulty_files.h"

namespace tarvex {

const char* FileStepName(FileStep step) {
  // The step's number is the index, so the names must keep the order of the FileStep enumerators.
  // The array takes its size from kFileSteps: a step added without its name still compiles and
  // leaves a null pointer in the last place.
  static const char* const kNames[kFileSteps] = {
      "open",  "create", "read",   "write",      "seek",        "length",
      "flush", "set permissions",  "close",      "delete",      "rename",
      "sync folder", "link target", "attributes", "last-write date", "list directory",
      "list directory entries"};
  return kNames[std::size_t(step)];
}

void FaultyFiles::FailAt(FileStep step, int nth, int error) {
  // Clearing the counters makes nth count from here and not from construction: after three writes,
  // FailAt(FileStep::Write, 1, ENOSPC) fails the fourth.
  calls_ = {};
  planned_ = true;
  failed_ = false;
  step_ = step;
  nth_ = nth;
  error_ = error;
}

// Leaves calls_ alone, so Calls goes on rising from its old value. Failed turns false here even if
// the fault did happen, so a test must ask for it before healing.
void FaultyFiles::Heal() {
  planned_ = false;
  failed_ = false;
}

bool FaultyFiles::Fails(FileStep step) {
  // The count comes before the decision, so calls are also counted with no plan and after the
  // fault.
  int calls = ++calls_[std::size_t(step)];
  // With nth_ 2 the first call passes, the second fails and the third passes again. The counter is
  // at least 1 here, so an nth_ of 0 never matches.
  if (!planned_ || failed_ || step != step_ || calls != nth_) return false;
  failed_ = true;
  return true;
}

int FaultyFiles::Open(const std::string& path, OpenMode mode, FileHandle& file) {
  if (Fails(FileStep::Open)) {
    // Overwrites whatever descriptor the caller's handle held, so that a caller who overlooks the
    // error cannot go on with an old one.
    file.fd = -1;
    return error_;
  }
  return beneath_.Open(path, mode, file);
}

int FaultyFiles::Create(const std::string& path, FileHandle& file) {
  if (Fails(FileStep::Create)) {
    file.fd = -1;
    return error_;
  }
  return beneath_.Create(path, file);
}

int FaultyFiles::Read(FileHandle file, void* buffer, std::size_t size, std::size_t& got) {
  if (Fails(FileStep::Read)) {
    got = 0;
    return error_;
  }
  return beneath_.Read(file, buffer, size, got);
}

int FaultyFiles::ReadAt(FileHandle file, std::int64_t offset, void* buffer, std::size_t size,
                        std::size_t& got) {
  if (Fails(FileStep::Read)) {
    got = 0;
    return error_;
  }
  return beneath_.ReadAt(file, offset, buffer, size, got);
}

int FaultyFiles::Write(FileHandle file, const void* data, std::size_t size,
                       std::size_t& written) {
  if (Fails(FileStep::Write)) {
    // The fault is a write that took nothing: the file beneath is unchanged, and a partial write
    // is not imitated.
    written = 0;
    return error_;
  }
  return beneath_.Write(file, data, size, written);
}

int FaultyFiles::Seek(FileHandle file, std::int64_t offset) {
  return Fails(FileStep::Seek) ? error_ : beneath_.Seek(file, offset);
}

int FaultyFiles::Length(FileHandle file, std::int64_t& length) {
  return Fails(FileStep::Length) ? error_ : beneath_.Length(file, length);
}

int FaultyFiles::Identify(FileHandle file, FileIdentity& identity) {
  return Fails(FileStep::Length) ? error_ : beneath_.Identify(file, identity);
}

int FaultyFiles::Flush(FileHandle file) {
  return Fails(FileStep::Flush) ? error_ : beneath_.Flush(file);
}

// A close that fails has still given the descriptor back on Linux; so does this one.
int FaultyFiles::Close(FileHandle file) {
  // Decided first, but the file beneath is closed either way, so a planned fault leaks no
  // descriptor. The planned error wins over a real one.
  bool fails = Fails(FileStep::Close);
  int error = beneath_.Close(file);
  return fails ? error_ : error;
}

int FaultyFiles::SetPermissions(FileHandle file, unsigned permissions) {
  return Fails(FileStep::SetPermissions) ? error_ : beneath_.SetPermissions(file, permissions);
}

int FaultyFiles::LastWriteDate(FileHandle file, FileDate& date) {
  return Fails(FileStep::LastWriteDate) ? error_ : beneath_.LastWriteDate(file, date);
}

int FaultyFiles::Delete(const std::string& path) {
  return Fails(FileStep::Delete) ? error_ : beneath_.Delete(path);
}

int FaultyFiles::Rename(const std::string& from, const std::string& to) {
  return Fails(FileStep::Rename) ? error_ : beneath_.Rename(from, to);
}

int FaultyFiles::SyncFolder(const std::string& folder) {
  return Fails(FileStep::SyncFolder) ? error_ : beneath_.SyncFolder(folder);
}

int FaultyFiles::LinkTarget(const std::string& path, std::string& target) {
  return Fails(FileStep::LinkTarget) ? error_ : beneath_.LinkTarget(path, target);
}

int FaultyFiles::Attributes(const std::string& path, FileAttributes& attributes) {
  return Fails(FileStep::Attributes) ? error_ : beneath_.Attributes(path, attributes);
}

int FaultyFiles::ListDirectory(const std::string& folder, std::vector<std::string>& names) {
  return Fails(FileStep::ListDirectory) ? error_ : beneath_.ListDirectory(folder, names);
}

int FaultyFiles::ListDirectoryEntries(const std::string& folder,
                                      std::vector<DirectoryEntry>& entries) {
  return Fails(FileStep::ListDirectoryEntries) ? error_
                                               : beneath_.ListDirectoryEntries(folder, entries);
}

int FaultyFiles::CurrentDirectory(std::string& path) { return beneath_.CurrentDirectory(path); }

int FaultyFiles::ChangeDirectory(const std::string& path) {
  return beneath_.ChangeDirectory(path);
}

}  // namespace tarvex
