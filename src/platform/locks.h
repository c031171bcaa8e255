#pragma once
// Locks shared by the door's nodes and work places private to one of them. Both rest on
// flock(2): a lock lasts as long as its descriptor is open, and the kernel lets it go when the
// process ends in any way, so a killed session never leaves a lock or a claim behind.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/files.h"

namespace tarvex {

enum class LockKind { Shared, Exclusive };

// Sleeps about the milliseconds given between two tries for a lock another holder has; it may
// end the program instead (ProgramExit), as a wait of the door does.
using LockPause = std::function<void(int milliseconds)>;

struct LockHandle {
  int fd = -1;
  bool ownsFd = true;        // false for a lock on a file the caller keeps open
  std::int64_t length = -1;  // the locked file's length when the lock was granted
};

// A private folder of this process, held until it is removed.
struct WorkPlace {
  std::string path;  // as given: parent + prefix + six characters, without a final "/"
  int fd = -1;       // holds the claim
};

class Locks {
 public:
  virtual ~Locks() = default;
  // Locks the file the path names at the moment the lock is granted (a file renamed over the
  // path while the call waited is let go and the new one locked). Waits at most waitMs for
  // another holder, asking again after each pause (a plain sleep when none is given; nothing
  // is held or open during a pause); answers 0, ENOENT when there is no such file, EAGAIN when
  // the wait ran out, or the errno of a failed step.
  virtual int Lock(const std::string& path, LockKind kind, int waitMs, const LockPause& pause,
                   LockHandle& lock) = 0;
  // Lock on a file the caller keeps open, and which the path named when it was opened (its
  // identity): the same wait as Lock. Answers ESTALE when, by the time the lock is granted, the
  // path names another file (one renamed over it) and ENOENT when it names none; nothing is held
  // then. Unlock lets go of the lock and leaves the file open.
  virtual int LockOpenFile(FileHandle file, const FileIdentity& identity, const std::string& path,
                           LockKind kind, int waitMs, const LockPause& pause,
                           LockHandle& lock) = 0;
  virtual void Unlock(LockHandle& lock) = 0;
  // Makes a new folder, readable by its owner only, named prefix + six random characters under
  // parent ("" is the current directory), and claims it for this process.
  virtual int MakeWorkPlace(const std::string& parent, const std::string& prefix,
                            WorkPlace& place) = 0;
  // Removes the folder with what it holds (files, and folders that programs started by this
  // process made in it) and gives up the claim. Links in it are removed, never followed.
  virtual int RemoveWorkPlace(WorkPlace& place) = 0;
  // Removes the folders of that prefix under parent that no living process claims: what a
  // killed session left behind.
  virtual int RemoveStaleWorkPlaces(const std::string& parent, const std::string& prefix) = 0;
};

Locks& RealLocks();

}  // namespace tarvex
