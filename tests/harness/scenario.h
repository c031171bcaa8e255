#pragma once
// Runs the whole door in-process: a temporary directory as the current directory, TARVEX.CFG, a
// drop file and a catalogue written by the test, scripted local keys and caller bytes on the
// fake clock, a fake process runner. Run() goes through the door's main path to its exit code;
// afterwards the test reads the local screen, the caller's bytes and the files on disk.
#include <string>
#include <vector>

#include "catalogue/file_record.h"
#include "doorkit/serial.h"
#include "harness/fakes.h"

namespace tarvex {

class Scenario {
 public:
  // Makes a fresh temporary directory the current directory and resets every program-wide
  // record; the destructor goes back and removes the directory.
  Scenario();
  ~Scenario();
  Scenario(const Scenario&) = delete;
  Scenario& operator=(const Scenario&) = delete;

  FakePlatform fakes;
  std::string directory;  // absolute path, ends without "/"

  void WriteFile(const std::string& name, const std::string& content);
  std::string ReadFile(const std::string& name) const;
  bool FileThere(const std::string& name) const;
  // The session's work folders (TVWORK.*) in the directory, by name.
  std::vector<std::string> WorkPlaces() const;
  // The path, relative to the directory, of a work file in the session's one work folder;
  // "<no work place>/name" when there is none.
  std::string WorkFile(const std::string& name) const;
  // TARVEX.CFG of eight lines ended by CR LF.
  void WriteConfig(const std::vector<std::string>& lines);
  // TARVEX.DAT: the zero placeholder, then the records numbered 1, 2, ... in order.
  void WriteCatalogue(const std::vector<FileRecord>& records);
  std::vector<FileRecord> ReadCatalogue() const;  // every record, the placeholder included

  // A local session (/L) of a caller named name: the typed name is scripted for the logon.
  int RunLocal(const std::string& name = "Sysop Local");
  // The door with these parameters (without the program name).
  int Run(const std::vector<std::string>& parameters);

  // The local screen: rows 1-25, trailing blanks cut, joined by "\n".
  std::string ScreenText() const;
  std::string Row(int row) const;  // one row, trailing blanks cut
  // Bytes the caller received.
  // What the caller received, the door's queued output included.
  const std::string& Sent() const {
    ComFlush();
    return fakes.lineState.sent;
  }
  // Bytes the caller received with the ANSI sequences taken out (for reading texts).
  std::string SentText() const;

 private:
  // Put back by the destructor, so that scenarios may nest.
  std::string previousDirectory_;
  Platform previousPlatform_;
  Lines previousLines_;
  Screen previousScreen_;
};

}  // namespace tarvex
