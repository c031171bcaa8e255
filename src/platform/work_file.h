#pragma once
// A work file of the door (FILES.DL, TARVEX.TXT, an extracted FILE_ID.DIZ) that must not
// outlive a session ending inside the step that uses it: a hang-up at the protocol choice,
// during a transfer or an extraction, an end signal, a run-time error. The door leaves the door
// directory as it found it; the step's own ways out keep the file as they always have.
#include <exception>
#include <string>

#include "platform/platform.h"

namespace tarvex {

class WorkFileGuard {
 public:
  explicit WorkFileGuard(std::string name)
      : name_(std::move(name)), unwinding_(std::uncaught_exceptions()) {}
  WorkFileGuard(const WorkFileGuard&) = delete;
  WorkFileGuard& operator=(const WorkFileGuard&) = delete;
  // Only while the program is on its way out; a failure to delete is the least of its troubles
  // then and is ignored.
  ~WorkFileGuard() {
    if (std::uncaught_exceptions() > unwinding_) TheFiles().Delete(name_);
  }

 private:
  std::string name_;
  int unwinding_;
};

}  // namespace tarvex
