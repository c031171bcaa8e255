#pragma once
// The sysop's terminal as the system's own pieces meet it: the one wait polls its keys, a child
// program is handed it, and a line that is that very terminal is refused. The screen layer's
// terminal is one; installing the screen installs it here too.
namespace tarvex {

class LocalTerminal {
 public:
  // False when the door runs headless (standard input or output not a terminal, or they are
  // the caller's line): then nothing is drawn and no local key ever arrives.
  virtual bool HasDisplay() = 0;
  virtual bool KeyWaiting() = 0;
  // Hands the terminal to a child program and takes it back.
  virtual void Suspend() = 0;
  virtual void Resume() = 0;
  // The descriptor a wait polls for keys; -1 when there is none.
  virtual int InputFd() = 0;

 protected:
  // Owned as the screen layer's terminal, never through this view.
  ~LocalTerminal() = default;
};

// Null until a terminal is installed.
LocalTerminal* TheLocalTerminal();
void InstallLocalTerminal(LocalTerminal* terminal);

}  // namespace tarvex
