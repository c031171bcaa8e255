/*
 * Wraps a real Locks object so a test can plan refusals and read back what was locked. A planned
 * error returns before the wrapped object is reached, so the log and held stay as they were.
 * Successful locks add a letter and raise held, and Unlock reverses the count.
 */
#include "harness/fake_locks.h"

namespace tarvex {

int FakeLocks::Lock(const std::string& path, LockKind kind, int waitMs, const LockPause& pause,
                    LockHandle& lock) {
  // The hook runs ahead of the lockError check, so a refusal it sets already applies to this call.
  if (beforeLock) beforeLock(kind);
  if (lockError != 0) return lockError;
  int error = beneath_.Lock(path, kind, waitMs, pause, lock);
  if (error == 0) {
    log += kind == LockKind::Shared ? "S" : "X";
    ++held;
  }
  return error;
}

int FakeLocks::LockOpenFile(FileHandle file, const FileIdentity& identity,
                            const std::string& path, LockKind kind, int waitMs,
                            const LockPause& pause, LockHandle& lock) {
  if (beforeLock) beforeLock(kind);
  if (lockError != 0) return lockError;
  int error = beneath_.LockOpenFile(file, identity, path, kind, waitMs, pause, lock);
  if (error == 0) {
    log += kind == LockKind::Shared ? "S" : "X";
    ++held;
  }
  return error;
}

void FakeLocks::Unlock(LockHandle& lock) {
  // A handle with a negative fd leaves log and held alone, yet is still passed on.
  if (lock.fd >= 0) {
    log += "-";
    --held;
  }
  beneath_.Unlock(lock);
}

int FakeLocks::MakeWorkPlace(const std::string& parent, const std::string& prefix,
                             WorkPlace& place) {
  if (makeError != 0) return makeError;
  int error = beneath_.MakeWorkPlace(parent, prefix, place);
  if (error == 0) madePlaces.push_back(place.path);
  return error;
}

int FakeLocks::RemoveWorkPlace(WorkPlace& place) { return beneath_.RemoveWorkPlace(place); }

int FakeLocks::RemoveStaleWorkPlaces(const std::string& parent, const std::string& prefix) {
  return beneath_.RemoveStaleWorkPlaces(parent, prefix);
}

}  // namespace tarvex
