#pragma once
// The real locks and work places with a log of what was asked and planned refusals: a lock
// that another program holds too long (EAGAIN) or a work place that cannot be made.
#include <functional>
#include <string>
#include <vector>

#include "platform/locks.h"

namespace tarvex {

class FakeLocks : public Locks {
 public:
  explicit FakeLocks(Locks& beneath = RealLocks()) : beneath_(beneath) {}

  int lockError = 0;  // answered by Lock in place of locking, when not 0
  int makeError = 0;  // answered by MakeWorkPlace, when not 0
  // "S" or "X" per lock taken, "-" per lock let go, in order.
  std::string log;
  int held = 0;
  std::vector<std::string> madePlaces;
  // Runs before each lock is asked for: another node's change that lands just before it.
  std::function<void(LockKind)> beforeLock;

  int Lock(const std::string& path, LockKind kind, int waitMs, const LockPause& pause,
           LockHandle& lock) override;
  int LockOpenFile(FileHandle file, const FileIdentity& identity, const std::string& path,
                   LockKind kind, int waitMs, const LockPause& pause, LockHandle& lock) override;
  void Unlock(LockHandle& lock) override;
  int MakeWorkPlace(const std::string& parent, const std::string& prefix,
                    WorkPlace& place) override;
  int RemoveWorkPlace(WorkPlace& place) override;
  int RemoveStaleWorkPlaces(const std::string& parent, const std::string& prefix) override;

 private:
  Locks& beneath_;
};

}  // namespace tarvex
