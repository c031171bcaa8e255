// RunProgram: where a program is looked for, how batch files reach the command interpreter,
// how the parameter text becomes arguments, and what comes back.
#include "browse/run_program.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "doorkit/console.h"
#include "doorkit/serial.h"
#include "harness/scenario.h"
#include "platform/platform.h"

namespace tarvex {
namespace {

namespace fs = std::filesystem;

// Sets environment variables for one test and puts the old values back afterwards.
class Environment {
 public:
  ~Environment() {
    // A name that was not set before the test is removed again rather than left as an empty value,
    // which a program could tell apart.
    for (const auto& [name, value] : saved_) {
      if (value) setenv(name.c_str(), value->c_str(), 1);
      else unsetenv(name.c_str());
    }
  }
  // Passing nullopt removes the variable.
  void Set(const std::string& name, const std::optional<std::string>& value) {
    // Only the first Set of a name saves the old value. A test that sets COMSPEC four times still
    // gets back what was there before the first. The text is copied because setenv may invalidate
    // the pointer getenv returned.
    if (!saved_.count(name)) {
      const char* old = std::getenv(name.c_str());
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value) setenv(name.c_str(), value->c_str(), 1);
    else unsetenv(name.c_str());
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

class RunProgramTest : public ::testing::Test {
 protected:
  Scenario scenario;
  Environment environment;

  std::string At(const std::string& relative) const { return scenario.directory + "/" + relative; }
  // Parent folders are created first, so "bin/Z.Bat" works in an empty directory. The execute
  // permission matters to the tests that use the real runner.
  void MakeFile(const std::string& relative, const std::string& content = "#!/bin/sh\n") {
    fs::create_directories(fs::path(At(relative)).parent_path());
    scenario.WriteFile(relative, content);
    chmod(At(relative).c_str(), 0755);
  }
  void MakeFolder(const std::string& relative) { fs::create_directories(At(relative)); }
  const std::vector<RecordedRun>& Runs() const { return scenario.fakes.process.runs; }
};

struct SearchCase {
  const char* name;
  std::vector<const char*> files;    // relative to the test directory
  std::vector<const char*> folders;  // entries that are directories
  const char* path;                  // PATH, "@" standing for the test directory
  const char* program;
  const char* found;  // relative program run ("" none); "@" for the test directory
};

// Replaces each "@", so with /t as the directory "@/a:@/b" becomes "/t/a:/t/b". Text without one
// is unchanged, which is how an expected "GSZ.EXE" differs from a hit found through PATH.
std::string Expand(const std::string& text, const std::string& directory) {
  std::string out;
  for (char c : text) out += c == '@' ? directory : std::string(1, c);
  return out;
}

TEST_F(RunProgramTest, FindsTheProgramInTheCurrentDirectoryFirstThenAlongPathInOrder) {
  const SearchCase cases[] = {
      {"current directory before PATH", {"GSZ.EXE", "a/GSZ.EXE"}, {}, "@/a", "GSZ.EXE", "GSZ.EXE"},
      {"second PATH directory", {"b/GSZ.EXE", "c/GSZ.EXE"}, {"a"}, "@/a:@/b:@/c", "GSZ.EXE",
       "@/b/GSZ.EXE"},
      {"directory ending in a slash", {"a/GSZ.EXE"}, {}, "@/a/", "GSZ.EXE", "@/a/GSZ.EXE"},
      {"directories of that name skipped", {"b/GSZ.EXE"}, {"GSZ.EXE", "a/GSZ.EXE"}, "@/a:@/b",
       "GSZ.EXE", "@/b/GSZ.EXE"},
      {"empty PATH entries skipped", {"a/GSZ.EXE"}, {}, "::@/a:", "GSZ.EXE", "@/a/GSZ.EXE"},
      {"a path as passed", {"bin/GSZ.EXE"}, {}, "", "bin/GSZ.EXE", "bin/GSZ.EXE"},
      {"a relative path along PATH", {"a/bin/GSZ.EXE"}, {}, "@/a", "bin/GSZ.EXE",
       "@/a/bin/GSZ.EXE"},
      {"names match exactly", {"gsz.exe"}, {}, "@", "GSZ.EXE", ""},
      {"nowhere", {}, {"a"}, "@/a", "GSZ.EXE", ""},
      {"empty program text", {"GSZ.EXE"}, {}, "@", "", ""},
  };
  for (const SearchCase& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario fresh;  // each case in its own directory
    // This one hides the fixture's member on purpose of scope: PATH goes back to its old value at
    // the end of each case, before the case's directory object is destroyed.
    Environment environment;
    environment.Set("PATH", Expand(c.path, fresh.directory));
    for (const char* file : c.files) {
      fs::create_directories(fs::path(fresh.directory + "/" + file).parent_path());
      fresh.WriteFile(file, "#!/bin/sh\n");
    }
    for (const char* folder : c.folders) fs::create_directories(fresh.directory + "/" + folder);
    RunResult result = RunProgram(c.program, " sz /files/A.ZIP");
    const std::string found = Expand(c.found, fresh.directory);
    // When nothing is found the runner must not be called at all, and the result is start error 2
    // with exit code 0.
    if (found.empty()) {
      EXPECT_EQ(result.startError, 2);
      EXPECT_EQ(result.exitCode, 0);
      EXPECT_TRUE(fresh.fakes.process.runs.empty());
    } else {
      EXPECT_EQ(result.startError, 0);
      ASSERT_EQ(fresh.fakes.process.runs.size(), 1u);
      // The program is recorded as it was found: by the relative name when it came from the
      // current directory, with the directory in front when it came from PATH.
      EXPECT_EQ(fresh.fakes.process.runs[0].program, found);
      EXPECT_EQ(fresh.fakes.process.runs[0].arguments,
                (std::vector<std::string>{"sz", "/files/A.ZIP"}));
    }
  }
}

TEST_F(RunProgramTest, ParametersAreSplitOnBlanksIntoArgumentsWithoutAShell) {
  MakeFile("GSZ.EXE");
  const std::string longWord(200, 'x');
  // Double, leading and trailing blanks must not produce empty arguments. Quotes, semicolons and
  // "$(id)" are ordinary characters, so "/files/a;rm" stays one word, and the 200-character word
  // checks that nothing is cut short.
  RunProgram("GSZ.EXE", " ha  both sx /files/a;rm -f 'q' \"$(id)\" " + longWord + " ");
  ASSERT_EQ(Runs().size(), 1u);
  EXPECT_EQ(Runs()[0].arguments,
            (std::vector<std::string>{"ha", "both", "sx", "/files/a;rm", "-f", "'q'", "\"$(id)\"",
                                      longWord}));
  RunProgram("GSZ.EXE", "");
  EXPECT_TRUE(Runs()[1].arguments.empty());
  // Only a batch file's tail is the interpreter's.
  RunProgram("GSZ.EXE", "/C x");
  EXPECT_EQ(Runs()[2].arguments, (std::vector<std::string>{"/C", "x"}));
}

// An optional holding nothing means the variable is absent for that case, and arguments is the
// whole list the interpreter is expected to receive.
struct BatchCase {
  const char* name;
  std::optional<std::string> comspec;
  std::optional<std::string> shell;
  const char* program;
  std::vector<std::string> arguments;
};

TEST_F(RunProgramTest, BatchFilesRunThroughTheCommandInterpreter) {
  MakeFile("X.BAT");
  MakeFile("y.bat");
  MakeFile("bin/Z.Bat");
  // With "-c" a POSIX shell takes the next word as its command and the one after it as $0, so the
  // command sources the batch file and the remaining words become $1 and up. They are thus data,
  // not shell text. The "./" matters because the dot command looks along PATH for a name without a
  // slash.
  const BatchCase cases[] = {
      {"COMSPEC first", "/bin/dash", "/bin/bash", "/bin/dash",
       {"-c", ". \"$0\"", "./X.BAT", "sz", "/files/A.ZIP"}},
      {"SHELL without COMSPEC", std::nullopt, "/usr/bin/bash", "/usr/bin/bash",
       {"-c", ". \"$0\"", "./X.BAT", "sz", "/files/A.ZIP"}},
      {"/bin/sh without either", std::nullopt, std::nullopt, "/bin/sh",
       {"-c", ". \"$0\"", "./X.BAT", "sz", "/files/A.ZIP"}},
      {"an interpreter that is no POSIX shell keeps /C", "/opt/dos/COMMAND.COM", std::nullopt,
       "/opt/dos/COMMAND.COM", {"/C", "./X.BAT", "sz", "/files/A.ZIP"}},
  };
  for (const BatchCase& c : cases) {
    SCOPED_TRACE(c.name);
    environment.Set("COMSPEC", c.comspec);
    environment.Set("SHELL", c.shell);
    // Earlier runs are dropped so that index 0 is the run of this case.
    scenario.fakes.process.runs.clear();
    RunProgram("X.BAT", " sz /files/A.ZIP");
    ASSERT_EQ(Runs().size(), 1u);
    EXPECT_EQ(Runs()[0].program, c.program);
    EXPECT_EQ(Runs()[0].arguments, c.arguments);
  }
  // Only an upper-case ".BAT", anywhere in the program text, is a batch file; a lower-case
  // one is a program of its own and runs directly with its words.
  MakeFile("OLD.BAT.SH");
  // With an interpreter configured, a direct run of the lower-case names shows that the name
  // decided it and not a missing COMSPEC.
  environment.Set("COMSPEC", "/bin/sh");
  scenario.fakes.process.runs.clear();
  RunProgram("y.bat", " a");
  RunProgram("bin/Z.Bat", " b");
  RunProgram("OLD.BAT.SH", " c");
  ASSERT_EQ(Runs().size(), 3u);
  EXPECT_EQ(Runs()[0].program, "y.bat");
  EXPECT_EQ(Runs()[0].arguments, (std::vector<std::string>{"a"}));
  EXPECT_EQ(Runs()[1].program, "bin/Z.Bat");
  EXPECT_EQ(Runs()[1].arguments, (std::vector<std::string>{"b"}));
  EXPECT_EQ(Runs()[2].program, "/bin/sh");
  EXPECT_EQ(Runs()[2].arguments, (std::vector<std::string>{"-c", ". \"$0\"", "./OLD.BAT.SH", "c"}));
}

// Results queued on the fake runner come back through RunProgram. A start error forces the exit
// code to 0, so {8, 5} gives 8 and 0. An exit code above one byte, such as 0x100, is passed on
// whole.
TEST_F(RunProgramTest, GivesTheStartErrorAndTheExitCode) {
  MakeFile("GSZ.EXE");
  struct Case {
    ProgramResult ran;
    int startError;
    int exitCode;
  };
  const Case cases[] = {
      {{0, 0}, 0, 0}, {{0, 1}, 0, 1}, {{0, 0x100}, 0, 0x100}, {{8, 5}, 8, 0}, {{13, 0}, 13, 0}};
  for (const Case& c : cases) {
    scenario.fakes.process.results.push_back(c.ran);
    RunResult result = RunProgram("GSZ.EXE", "");
    EXPECT_EQ(result.startError, c.startError);
    EXPECT_EQ(result.exitCode, c.exitCode);
  }
}

TEST_F(RunProgramTest, LeavesTheLocalColourRedWhetherOrNotAnythingRan) {
  // The colour starts as something other than the expected 4 on 0, so the check cannot pass on a
  // leftover value. It is set again before the second run for the same reason.
  DoorSetColor(14, 1);
  RunProgram("", "");
  EXPECT_EQ(CurrentForeground(), 4);
  EXPECT_EQ(CurrentBackground(), 0);
  MakeFile("GSZ.EXE");
  DoorSetColor(14, 1);
  RunProgram("GSZ.EXE", "");
  EXPECT_EQ(CurrentForeground(), 4);
  EXPECT_EQ(CurrentBackground(), 0);
}

// A line that does nothing but report descriptor 7 and a present carrier. Send claims the full
// size, so a caller does not see a partial write.
class LineWithDescriptor : public Line {
 public:
  std::size_t Receive(std::uint8_t*, std::size_t) override { return 0; }
  std::size_t Send(const std::uint8_t*, std::size_t size, int) override { return size; }
  bool Carrier() override { return true; }
  void SetSpeed(std::int32_t) override {}
  void SetFormat(int, int, int) override {}
  int Fd() override { return 7; }
  void Close() override {}
};

// Both ways of opening give the same kind of line, so the test does not depend on which of them
// ComOpen uses.
class OpensLineWithDescriptor : public LineOpener {
 public:
  std::unique_ptr<Line> Open(int, std::string&) override {
    return std::make_unique<LineWithDescriptor>();
  }
  std::unique_ptr<Line> OpenHandle(int, bool, std::string&) override {
    return std::make_unique<LineWithDescriptor>();
  }
};

TEST_F(RunProgramTest, TheChildGetsTheCallersLineWhenOneIsOpen) {
  MakeFile("GSZ.EXE");
  // The run before ComOpen is the comparison: without an open line the recorded descriptor is -1.
  RunProgram("GSZ.EXE", "");
  OpensLineWithDescriptor opener;
  TheLines().opener = &opener;
  ComOpen(1);
  RunProgram("GSZ.EXE", "");
  // Done before the ASSERT, which may leave the test early, so that the opened line does not stay
  // behind in the shared serial state.
  ResetSerial();
  ASSERT_EQ(Runs().size(), 2u);
  EXPECT_EQ(Runs()[0].lineFd, -1);
  EXPECT_EQ(Runs()[1].lineFd, 7);
}

// The real runner with real scripts: every word arrives as one argument, and no text of the
// parameters is taken as a command, for a program and for a batch file alike.
class RunProgramRealTest : public RunProgramTest {
 protected:
  void SetUp() override {
    // Starting from a copy of the installed platform swaps the process runner alone and keeps the
    // scenario's other services.
    Platform platform = ThePlatform();
    platform.process = &RealProcessRunner();
    InstallPlatform(platform);
    // Writes its arguments one per line and ends with the code named by its first one.
    const std::string script =
        "#!/bin/sh\n"
        "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > ARGS.TXT\n"
        "exit \"$1\"\n";
    MakeFile("GSZ.EXE", script);
    // There is no "#!" line because the file is sourced, not executed. The sourcing shell's own
    // parameters are visible in it, so "$@" holds the words, and exit ends that shell with the
    // wanted code.
    MakeFile("RUN.BAT", "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > ARGS.TXT\n"
                        "exit \"$1\"\n");
    chmod(At("RUN.BAT").c_str(), 0644);  // a batch file needs no execute permission
    // With COMSPEC absent the choice falls to SHELL, so the outcome does not depend on the
    // environment the tests are started in.
    environment.Set("COMSPEC", std::nullopt);
    environment.Set("SHELL", "/bin/sh");
  }
};

TEST_F(RunProgramRealTest, HostileWordsReachTheProgramIntactAndRunNothing) {
  // The leading 0 is the exit code the script is to return. Splitting happens at blanks alone, so
  // "$(touch PWNED2)" arrives as the two words "$(touch" and "PWNED2)", while "${IFS}" stays as
  // written and keeps its word in one piece.
  const std::string tail = " 0 /files/a;touch${IFS}PWNED1 'b' \"c\" $(touch PWNED2) `touch PWNED3` |x&y";
  const std::string expected =
      "0\n/files/a;touch${IFS}PWNED1\n'b'\n\"c\"\n$(touch\nPWNED2)\n`touch\nPWNED3`\n|x&y\n";
  for (const char* program : {"GSZ.EXE", "RUN.BAT"}) {
    SCOPED_TRACE(program);
    RunResult result = RunProgram(program, tail);
    EXPECT_EQ(result.startError, 0);
    EXPECT_EQ(result.exitCode, 0);
    // The script's ">" replaces ARGS.TXT on each run, so the second program is judged by its own
    // output.
    EXPECT_EQ(scenario.ReadFile("ARGS.TXT"), expected);
    // Any of these files would show that part of the tail had been run as a command.
    for (const char* marker : {"PWNED1", "PWNED2", "PWNED3", "touch${IFS}PWNED1"})
      EXPECT_FALSE(scenario.FileThere(marker)) << marker;
  }
}

TEST_F(RunProgramRealTest, ExitCodesComeBackFromProgramsAndBatchFiles) {
  for (const char* program : {"GSZ.EXE", "RUN.BAT"}) {
    SCOPED_TRACE(program);
    RunResult failed = RunProgram(program, " 1");
    EXPECT_EQ(failed.startError, 0);
    EXPECT_EQ(failed.exitCode, 1);
    // A success after a failure shows that the earlier exit code is not kept.
    RunResult fine = RunProgram(program, " 0");
    EXPECT_EQ(fine.startError, 0);
    EXPECT_EQ(fine.exitCode, 0);
  }
  // The real runner setup reports a missing program with the same start error 2 as the search
  // cases.
  EXPECT_EQ(RunProgram("MISSING.EXE", " 0").startError, 2);
}

}  // namespace
}  // namespace tarvex
