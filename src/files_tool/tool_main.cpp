/*
 * Runs one tarvex-files command and turns its outcome into an exit status. FilesToolMain parses
 * the line, enters the door directory and lets RunCommand pick the function for the command. Those
 * functions check options and operands before they start work, so bad usage changes nothing.
 * Failures on the catalogue come back as a ProgramExit, caught in one place, while input errors
 * and refused files come back as return values.
 */
#include "files_tool/tool_main.h"

#include <cerrno>
#include <cstring>

#include "catalogue/catalogue_lock.h"
#include "catalogue/database.h"
#include "catalogue/last_visits.h"
#include "catalogue/pack.h"
#include "files_tool/add_command.h"
#include "files_tool/catalogue_change.h"
#include "files_tool/check_command.h"
#include "files_tool/list_command.h"
#include "files_tool/text_output.h"
#include "platform/platform.h"
#include "platform/program_exit.h"

namespace tarvex {

namespace {

// The exit statuses and options described here must be kept in step with the kTool codes,
// ParseCommand and the lists given to OptionsAllowed.
constexpr const char* kUsage =
    "Usage: tarvex-files [-C DIR] COMMAND [OPTION...] [ARGUMENT...]\n"
    "The catalogue TARVEX.DAT of the Tarvex door, in DIR or the current directory.\n"
    "\n"
    "Commands:\n"
    "  list [--csv | --json]   every record from the first file on, deleted ones marked D\n"
    "  add PATH...             catalogue these files\n"
    "  add --dir DIR           catalogue every file of the folder DIR\n"
    "  import FILES.BBS        catalogue the files of a FILES.BBS list with its descriptions\n"
    "  check [--repair]        report damaged records and files missing on disk; --repair\n"
    "                          puts a mended copy in the catalogue's place\n"
    "  pack                    remove the records marked deleted\n"
    "  visits [--forget NAME]  the callers' last visits, kept in TARVEX.USR for the door's\n"
    "                          New Files; --forget takes NAME's out (any letter case)\n"
    "\n"
    "Options:\n"
    "  -C DIR                  work in the door directory DIR (paths are stored as given and\n"
    "                          read from there, as the door reads them)\n"
    "  -v, --verbose           name every file added\n"
    "  -h, --help              show this help\n"
    "\n"
    "Descriptions come from FILE_ID.DIZ (or DESC.SDI) inside an archive of any kind libarchive\n"
    "reads, or from the FILES.BBS list. Exit status: 0 done, 1 problems found or files refused,\n"
    "2 bad usage or unreadable input, 3 the catalogue could not be read or written.\n";

// The line as ParseCommand sorted it, not yet judged: options may hold ones the command does not
// know, which OptionsAllowed refuses later.
struct Command {
  std::string name;
  std::vector<std::string> options;  // those beginning with "-"
  std::vector<std::string> operands;
  // From -C; empty means the current directory is kept.
  std::string folder;
  bool verbose = false;
  bool help = false;
};

bool Has(const Command& command, const std::string& option) {
  for (const std::string& given : command.options)
    if (given == option) return true;
  return false;
}

// Options anywhere on the line; "--" ends them, so a file named "-x" can be added.
bool ParseCommand(const std::vector<std::string>& arguments, Command& command,
                  std::ostream& errors) {
  bool optionsEnded = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& arg = arguments[i];
    // The first argument that is no option names the command, wherever it stands. A lone "-"
    // counts as such an argument too.
    if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
      if (command.name.empty()) command.name = arg;
      else command.operands.push_back(arg);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "-h" || arg == "--help") {
      command.help = true;
    } else if (arg == "-v" || arg == "--verbose") {
      command.verbose = true;
    } else if (arg == "-C" || arg == "--dir") {
      // Both options take the next argument whatever it begins with, so "-C -x" means the folder
      // "-x".
      if (i + 1 >= arguments.size()) {
        errors << "tarvex-files: " << arg << " needs a folder\n";
        return false;
      }
      (arg == "-C" ? command.folder : command.operands.emplace_back()) = arguments[++i];
      // The folder itself went into the operands, so "add --dir A B" has two of them and RunAdd
      // refuses it. Recording the option as well lets commands without --dir reject it.
      if (arg == "--dir") command.options.push_back(arg);
    } else {
      command.options.push_back(arg);
    }
  }
  return true;
}

// Only the options a command knows; anything else is a mistake worth stopping for.
bool OptionsAllowed(const Command& command, const std::vector<std::string>& allowed,
                    std::ostream& errors) {
  for (const std::string& given : command.options) {
    bool known = false;
    for (const std::string& option : allowed) known = known || option == given;
    if (!known) {
      errors << "tarvex-files: " << command.name << ": unknown option " << DisplayText(given)
             << "\n";
      return false;
    }
  }
  return true;
}

// Returns the status, so that a caller can report the mistake and leave in one statement.
int Usage(std::ostream& errors, const std::string& message) {
  errors << "tarvex-files: " << message << "\nTry 'tarvex-files --help'.\n";
  return kToolUsage;
}

int RunList(const Command& command, std::ostream& out, std::ostream& errors) {
  if (!OptionsAllowed(command, {"--csv", "--json"}, errors)) return kToolUsage;
  if (!command.operands.empty()) return Usage(errors, "list takes no arguments");
  if (Has(command, "--csv") && Has(command, "--json"))
    return Usage(errors, "list: --csv or --json, not both");
  // Opened only to learn whether it can be read: a failure ends the command here, before a CSV
  // heading or "[" has gone out.
  FileHandle file;
  if (int error = TheFiles().Open(kDatabaseName, OpenMode::Read, file)) RunTimeError(error);
  TheFiles().Close(file);
  ListCatalogue(Has(command, "--csv")    ? ListFormat::Csv
                : Has(command, "--json") ? ListFormat::Json
                                         : ListFormat::Plain,
                out);
  return kToolDone;
}

// refusedBefore counts the list entries turned down before AddFiles ran. With 3 files added, 1
// refused by AddFiles and 1 before it, this prints "added 3 files, refused 2" and returns
// kToolProblems, even though files were added.
int Summary(const AddResult& result, int refusedBefore, std::ostream& out) {
  const int refused = result.refused + refusedBefore;
  out << "added " << result.added << (result.added == 1 ? " file" : " files");
  if (refused > 0) out << ", refused " << refused;
  out << '\n';
  return refused > 0 ? kToolProblems : kToolDone;
}

// Both forms end in the same list for AddFiles: --dir fills it from a folder, otherwise each
// operand becomes one entry with its path as given.
int RunAdd(const Command& command, std::ostream& out, std::ostream& errors) {
  if (!OptionsAllowed(command, {"--dir"}, errors)) return kToolUsage;
  std::vector<FileToAdd> files;
  if (Has(command, "--dir")) {
    if (command.operands.size() != 1) return Usage(errors, "add --dir takes one folder");
    if (!FilesOfFolder(command.operands[0], files, errors)) return kToolUsage;
  } else {
    if (command.operands.empty()) return Usage(errors, "add needs the files to add");
    for (const std::string& path : command.operands) {
      FileToAdd file;
      file.path = path;
      files.push_back(file);
    }
  }
  return Summary(AddFiles(files, command.verbose, out, errors), 0, out);
}

int RunImport(const Command& command, std::ostream& out, std::ostream& errors) {
  if (!OptionsAllowed(command, {}, errors)) return kToolUsage;
  if (command.operands.size() != 1) return Usage(errors, "import takes one FILES.BBS list");
  std::vector<FileToAdd> files;
  int refused = 0;
  // Entries refused here are counted but do not stop the import; only a false result does, and
  // then nothing is added.
  if (!FilesOfList(command.operands[0], files, refused, errors)) return kToolUsage;
  return Summary(AddFiles(files, command.verbose, out, errors), refused, out);
}

int RunCheck(const Command& command, std::ostream& out, std::ostream& errors) {
  if (!OptionsAllowed(command, {"--repair"}, errors)) return kToolUsage;
  if (!command.operands.empty()) return Usage(errors, "check takes no arguments");
  const CheckResult result = CheckCatalogue(Has(command, "--repair"), out);
  if (result.deleted > 0)
    out << result.deleted << " records marked deleted ('tarvex-files pack' removes them)\n";
  if (result.repaired)
    out << "repaired: " << (result.problems - result.unmendable) << " problems mended\n";
  if (result.problems == 0) out << "no problems found\n";
  // Without a finished repair every problem still stands. With 5 problems, 2 of them unmendable, a
  // repair prints 3 mended and 2 left, and the status is still kToolProblems. If none can be
  // mended, repaired stays false and all of them count.
  const int left = result.repaired ? result.unmendable : result.problems;
  if (result.repaired && left > 0)
    out << left << " problems left that a repair cannot mend\n";
  return left > 0 ? kToolProblems : kToolDone;
}

int RunPack(const Command& command, std::ostream& out, std::ostream& errors) {
  if (!OptionsAllowed(command, {}, errors)) return kToolUsage;
  if (!command.operands.empty()) return Usage(errors, "pack takes no arguments");
  std::int32_t before = 0;
  // Both counts are taken inside the same exclusive hold as the pack, so a record added by another
  // program cannot distort the difference.
  ChangeCatalogue([&] {
    CountRecords();
    before = RecordCount;
    PackDatabase();
    CountRecords();
  });
  // The placeholder is in RecordCount but is no file. From 10 records with 3 marked deleted, 7
  // remain: "3 deleted records removed, 6 files left". The test for zero avoids printing -1 for a
  // catalogue without even a placeholder.
  out << "packed: " << (before - RecordCount) << " deleted records removed, "
      << (RecordCount > 0 ? RecordCount - 1 : 0) << " files left\n";
  return kToolDone;
}

// One line per caller: the date, two blanks, the name as the drop file gave it (its control
// bytes shown safely).
int RunVisits(const Command& command, std::ostream& out, std::ostream& errors) {
  if (!OptionsAllowed(command, {"--forget"}, errors)) return kToolUsage;
  if (!Has(command, "--forget")) {
    if (!command.operands.empty()) return Usage(errors, "visits takes no arguments");
    for (const Visit& visit : ReadVisits()) out << visit.date << "  " << DisplayText(visit.name) << '\n';
    return kToolDone;
  }
  // The name must be a single argument, so one with blanks in it has to be quoted in the shell.
  if (command.operands.size() != 1) return Usage(errors, "visits --forget takes one name");
  const std::string& name = command.operands[0];
  const int error = ForgetVisit(name);
  // ENOENT is taken as an answer, not a failure of the file: nobody by that name is recorded, so
  // the status is 1 rather than 3.
  if (error == ENOENT) {
    errors << "tarvex-files: no last visit of " << DisplayText(name) << '\n';
    return kToolProblems;
  }
  // This error is returned, not thrown, and is reported here under the visits file's name; the
  // handler in FilesToolMain would name TARVEX.DAT.
  if (error != 0) {
    errors << "tarvex-files: " << kVisitsName << ": " << std::strerror(error) << '\n';
    return kToolCatalogueError;
  }
  out << "forgotten: " << DisplayText(name) << '\n';
  return kToolDone;
}

int RunCommand(const Command& command, std::ostream& out, std::ostream& errors) {
  if (command.name == "visits") return RunVisits(command, out, errors);
  if (command.name == "list") return RunList(command, out, errors);
  if (command.name == "add") return RunAdd(command, out, errors);
  if (command.name == "import") return RunImport(command, out, errors);
  if (command.name == "check") return RunCheck(command, out, errors);
  if (command.name == "pack") return RunPack(command, out, errors);
  return Usage(errors, "unknown command '" + DisplayText(command.name) + "'");
}

// Words for the code a ProgramExit carries. The two short transfer codes are tested first because
// they are not errno values strerror could explain.
std::string CatalogueError(int code) {
  if (code == kShortRead) return "the file ends inside a record";
  if (code == kShortWrite) return "a record could not be written whole (disk full?)";
  // The one wait that ends this way: the catalogue lock (regular files never answer EAGAIN).
  if (code == EAGAIN)
    return "locked by another program for " + std::to_string(kLockWaitMs / 1000) +
           " seconds; try again later";
  return std::strerror(code);
}

}  // namespace

int FilesToolMain(const std::vector<std::string>& arguments, std::ostream& out,
                  std::ostream& errors) {
  Command command;
  if (!ParseCommand(arguments, command, errors)) return kToolUsage;
  // Help comes before the checks for a command and its options, so "--help" alone works. Only a -C
  // or --dir without its folder, which fails the parse, goes ahead of it.
  if (command.help) {
    out << kUsage;
    return kToolDone;
  }
  if (command.name.empty()) return Usage(errors, "no command given");
  if (!command.folder.empty()) {
    // Must precede the command: TARVEX.DAT and relative operands are looked up from the new
    // directory. With "-C /door add files/a.zip" the file read is /door/files/a.zip, wherever the
    // tool was started.
    if (int error = TheFiles().ChangeDirectory(command.folder)) {
      errors << "tarvex-files: " << DisplayText(command.folder) << ": " << std::strerror(error)
             << '\n';
      return kToolUsage;
    }
  }
  // Rows or messages written before a failure stay on out; the error line and status 3 tell the
  // caller that the output may be incomplete.
  try {
    return RunCommand(command, out, errors);
  } catch (const ProgramExit& failure) {
    errors << "tarvex-files: " << kDatabaseName << ": " << CatalogueError(failure.code) << '\n';
    return kToolCatalogueError;
  }
}

}  // namespace tarvex
