#pragma once
// Real archives for tests, made by zip and arj themselves: a folder of members packed into a
// ZIP or an ARJ. Programs are run without a shell; the exit code is the program's (-1 when it
// could not be run, 1000 + n when signal n stopped it).
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace tarvex::archives {

// Runs argv in the folder, standard input from /dev/null, the output into /dev/null.
inline int RunIn(const std::string& folder, const std::vector<std::string>& argv) {
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    if (chdir(folder.c_str()) != 0) _exit(120);
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    std::vector<char*> words;
    for (const std::string& word : argv) words.push_back(const_cast<char*>(word.c_str()));
    words.push_back(nullptr);
    execvp(words[0], words.data());
    _exit(127);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
}

using Members = std::vector<std::pair<std::string, std::string>>;  // name, content

// The archive (its name ending in .zip or .arj, any case) made in the folder from the members,
// which are written there first and removed afterwards. True when the archiver succeeded.
inline bool MakeArchive(const std::string& folder, const std::string& archive,
                        const Members& members) {
  namespace fs = std::filesystem;
  const std::string stage = folder + "/stage-" + fs::path(archive).filename().string();
  fs::create_directories(stage);
  std::vector<std::string> names;
  for (const auto& [name, content] : members) {
    fs::create_directories(fs::path(stage + "/" + name).parent_path());
    std::ofstream(stage + "/" + name, std::ios::binary) << content;
    names.push_back(name);
  }
  const std::string target = fs::absolute(folder + "/" + archive).string();
  std::string extension = fs::path(archive).extension().string();
  for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
  std::vector<std::string> argv;
  if (extension == ".zip")
    argv = {"zip", "-q", "-X", target};
  else
    argv = {"arj", "a", "-y", target};
  argv.insert(argv.end(), names.begin(), names.end());
  const bool made = RunIn(stage, argv) == 0;
  fs::remove_all(stage);
  return made;
}

// A FILE_ID.DIZ of that many lines "Line 1", "Line 2", ... ended by CR LF; a line of width
// characters (when not 0) stands in place of line 2.
inline std::string DizLines(int count, int width = 0) {
  std::string text;
  for (int i = 1; i <= count; ++i)
    text += (i == 2 && width > 0 ? std::string(std::size_t(width), 'w')
                                 : "Line " + std::to_string(i)) + "\r\n";
  return text;
}

}  // namespace tarvex::archives
