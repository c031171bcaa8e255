#pragma once
// What the download tests share: a catalogue of real files in the door directory, its records
// and counts read back, and an lrzsz receiver on a socket.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "catalogue/file_record.h"
#include "e2e/pty_door.h"

namespace tarvex::e2e {

struct CatalogueFile {
  std::string name;
  std::string content;
};

// Bytes of a file that compresses not at all, the same for the same seed.
inline std::string RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = char(random() & 0xFF);
  return bytes;
}

// TARVEX.DAT: the placeholder, then one record per file, path "files/NAME"; the files are
// written into directory/files.
inline void WriteCatalogue(const std::string& directory, const std::vector<CatalogueFile>& files) {
  std::string data(kRecordSize, '\0');
  int number = 1;
  for (const CatalogueFile& file : files) {
    WriteText(directory + "/files/" + file.name, file.content);
    FileRecord record;
    record.recordNumber = number++;
    record.path = "files/" + file.name;
    record.name = file.name;
    record.size = std::to_string(file.content.size());
    record.date = "03/07/94";
    record.description[0] = "The file " + file.name;
    RecordBytes bytes = EncodeRecord(record);
    data.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  WriteText(directory + "/TARVEX.DAT", data);
}

// Every record of TARVEX.DAT after the placeholder.
inline std::vector<FileRecord> CatalogueRecords(const std::string& directory) {
  const std::string data = ReadText(directory + "/TARVEX.DAT");
  std::vector<FileRecord> records;
  for (std::size_t at = kRecordSize; at + kRecordSize <= data.size(); at += kRecordSize) {
    RecordBytes bytes;
    std::copy_n(data.begin() + std::ptrdiff_t(at), kRecordSize, bytes.begin());
    records.push_back(DecodeRecord(bytes));
  }
  return records;
}

// The download count of each record after the placeholder.
inline std::vector<int> DownloadCounts(const std::string& directory) {
  std::vector<int> counts;
  for (const FileRecord& record : CatalogueRecords(directory)) counts.push_back(record.downloads);
  return counts;
}

// A receiver (rz, rx, rb) in the directory with the socket as its standard input and output.
inline pid_t StartReceiver(const std::vector<std::string>& argv, const std::string& directory,
                           int socket) {
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(directory.c_str()) != 0) _exit(120);
    dup2(socket, 0);
    dup2(socket, 1);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    for (int fd = 3; fd < 64; ++fd) close(fd);
    std::vector<char*> words;
    for (const std::string& word : argv) words.push_back(const_cast<char*>(word.c_str()));
    words.push_back(nullptr);
    execvp(words[0], words.data());
    _exit(127);
  }
  return pid;
}

}  // namespace tarvex::e2e
