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
  std::int64_t length = -1;
};
HeldLock held;

// TARVEX.DAT as this process keeps it open between holders. A file that the holder in force
// has locked is not closed before the holder ends: closing it would let go of the lock.
struct KeptCatalogue {
  FileHandle file;
  FileIdentity identity;
  FileHandle retired;  // forgotten while locked: closed when the holder ends
};
KeptCatalogue kept;

CatalogueLockWait lockWait;

void CloseKept() {
  if (kept.file.fd < 0) return;
  TheFiles().Close(kept.file);
  kept.file = FileHandle{};
}

// The lock on the kept file when there is one and the name still stands for it; otherwise the
// old file goes and the lock is taken on the file the name stands for now (or on none).
int TakeLock(LockKind kind, LockHandle& handle) {
  // The first lock of the session is taken on the file the session then keeps, rather than on
  // an opening of its own.
  // A file that cannot be kept open is locked by its name as before, which reports the fault.
  FileHandle unused;
  if (kept.file.fd < 0) HeldCatalogueFile(unused);
  if (kept.file.fd >= 0) {
    int error = TheLocks().LockOpenFile(kept.file, kept.identity, kDatabaseName, kind,
                                        kLockWaitMs, lockWait.pause, handle);
    if (error != ESTALE && error != ENOENT) return error;
    CloseKept();
  }
  return TheLocks().Lock(kDatabaseName, kind, kLockWaitMs, lockWait.pause, handle);
}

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
  int error = TakeLock(kind, handle);
  if (error == EAGAIN && lockWait.ranOut) lockWait.ranOut();
  if (error != 0 && error != ENOENT) RunTimeError(error);
  held = HeldLock{handle, kind, 1, error == 0 ? handle.length : -1};
  outermost_ = true;
}

CatalogueLock::~CatalogueLock() {
  --held.depth;
  if (!outermost_) return;
  TheLocks().Unlock(held.handle);
  held = HeldLock{};
  if (kept.retired.fd >= 0) TheFiles().Close(kept.retired);
  kept.retired = FileHandle{};
}

bool CatalogueLockHeld(LockKind kind) {
  if (held.depth == 0) return false;
  return kind == LockKind::Shared || held.kind == LockKind::Exclusive;
}

int HeldCatalogueFile(FileHandle& file) {
  if (kept.file.fd < 0) {
    FileHandle opened;
    if (int error = TheFiles().Open(kDatabaseName, OpenMode::ReadWrite, opened)) return error;
    FileIdentity identity;
    if (int error = TheFiles().Identify(opened, identity)) {
      TheFiles().Close(opened);
      return error;
    }
    kept.file = opened;
    kept.identity = identity;
  }
  file = kept.file;
  return 0;
}

std::int64_t HeldCatalogueLength() { return held.depth > 0 ? held.length : -1; }

void CatalogueWritten() { held.length = -1; }

void ForgetCatalogueFile() {
  held.length = -1;
  if (kept.file.fd < 0) return;
  if (held.depth > 0 && !held.handle.ownsFd && held.handle.fd == kept.file.fd) {
    kept.retired = kept.file;
    kept.file = FileHandle{};
    return;
  }
  CloseKept();
}

// The Files that opened the file may be gone by now (a test's); the handle is a descriptor of
// the real file system whichever opened it.
void CloseCatalogueFile() {
  for (FileHandle* file : {&kept.file, &kept.retired}) {
    if (file->fd >= 0) RealFiles().Close(*file);
    *file = FileHandle{};
  }
}

}  // namespace tarvex
