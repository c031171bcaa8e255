#pragma once
// The lock every program of the door directory takes on TARVEX.DAT: the door on each node and
// tarvex-files. Changes (a download count, an appended record, an edited record, a pack) are
// made under the exclusive lock, and re-read what they change once they hold it; reads (a
// page, a search, the all-files list) hold the shared lock, so they never see a record half
// written and never a catalogue half packed.
//
//   {
//     CatalogueLock hold(LockKind::Exclusive);
//     CountRecords();  // counted again: another node may have appended meanwhile
//     ...
//   }                  // let go here
//
// The catalogue operations (database.h) take the shared or the exclusive lock themselves, one
// operation long; a holder around several of them makes them one step for the other nodes. A
// holder inside another holder of this process takes nothing more: a shared one inside either
// kind, an exclusive one inside an exclusive one. An exclusive one inside a shared one is a
// fault of the program (std::logic_error), since flock cannot turn the one into the other
// without letting go in between.
//
// The lock is on the file TARVEX.DAT names when it is granted (a pack's rename replaces the
// file; waiters then lock the new one). The process keeps the catalogue open from one holder
// to the next and locks that open file: when a holder is granted and the name has come to
// stand for another file meanwhile (another program's pack), the old one is closed and the new
// one opened and locked instead, so every holder reads the catalogue the name stands for. Another holder is waited for at most kLockWaitMs; after
// that the program ends with the run-time error EAGAIN (11). No lock is ever held across a
// wait for a key or a transfer. No TARVEX.DAT: nothing is locked and the operations inside
// find no catalogue, as they would without a lock.
#include <cstdint>
#include <functional>

#include "platform/files.h"
#include "platform/locks.h"

namespace tarvex {

inline constexpr int kLockWaitMs = 30000;

// How the program waits while another holder has the lock. pause sleeps between two tries
// (Locks::Lock) and may end the program instead of returning: the door sleeps in its own wait,
// so that an end signal or a hang-up ends the session at once. ranOut runs when the time is
// up, before the program ends with EAGAIN: the door tells the caller. Without them the program
// sleeps plainly and ends with EAGAIN; a signal then acts as its disposition says
// (tarvex-files is ended by SIGINT and SIGTERM as any tool is, holding nothing).
struct CatalogueLockWait {
  LockPause pause;
  std::function<void()> ranOut;
};

void SetCatalogueLockWait(const CatalogueLockWait& wait);

class CatalogueLock {
 public:
  explicit CatalogueLock(LockKind kind);
  ~CatalogueLock();
  CatalogueLock(const CatalogueLock&) = delete;
  CatalogueLock& operator=(const CatalogueLock&) = delete;

 private:
  bool outermost_ = false;
};

// The kind of lock this process holds now, when it holds one.
bool CatalogueLockHeld(LockKind kind);

// The open TARVEX.DAT of the holder in force (opened for reading and writing when it is not
// open yet): 0, or the errno of the failed open, ENOENT when there is none.
int HeldCatalogueFile(FileHandle& file);
// The file's length when the outermost holder was granted, while nothing this process wrote to
// it since may have changed it; -1 when it is not known.
std::int64_t HeldCatalogueLength();
// After a write to the open catalogue: its length is asked again.
void CatalogueWritten();
// After this process renamed a new catalogue over the old one: the old one is let go (at the
// end of the holder in force, when it is the file locked) and the next access opens the new.
void ForgetCatalogueFile();
// For tests, between two holders: the open catalogue is closed.
void CloseCatalogueFile();

}  // namespace tarvex
