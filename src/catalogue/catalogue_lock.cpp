#include "catalogue/catalogue_lock.h"

#include <cerrno>
#include <stdexcept>

#include "catalogue/database.h"
#include "platform/platform.h"
#include "platform/program_exit.h"

namespace tarvex {

namespace {

// The one lock of this process; holders nested inside the outermost share it.
struct HeldLock {
  LockHandle handle;
  LockKind kind = LockKind::Shared;
  int depth = 0;
};
HeldLock held;

CatalogueLockWait lockWait;

}  // namespace

void SetCatalogueLockWait(const CatalogueLockWait& wait) { lockWait = wait; }

CatalogueLock::CatalogueLock(LockKind kind) {
  if (held.depth > 0) {
    if (kind == LockKind::Exclusive && held.kind == LockKind::Shared)
      throw std::logic_error("catalogue lock: exclusive asked inside shared");
    ++held.depth;
    return;
  }
  LockHandle handle;
  int error = TheLocks().Lock(kDatabaseName, kind, kLockWaitMs, lockWait.pause, handle);
  if (error == EAGAIN && lockWait.ranOut) lockWait.ranOut();
  if (error != 0 && error != ENOENT) RunTimeError(error);
  held = HeldLock{handle, kind, 1};
  outermost_ = true;
}

CatalogueLock::~CatalogueLock() {
  --held.depth;
  if (!outermost_) return;
  TheLocks().Unlock(held.handle);
  held = HeldLock{};
}

bool CatalogueLockHeld(LockKind kind) {
  if (held.depth == 0) return false;
  return kind == LockKind::Shared || held.kind == LockKind::Exclusive;
}

}  // namespace tarvex
