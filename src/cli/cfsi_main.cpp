// cfsi: lists, extracts, verifies and repacks cfsi archives with the engine
// extractGameFile uses.
#include <string>
#include <utility>
#include <vector>

#include "cli/cfsi_cli.h"
#include "platform/launcher.h"
#include "platform/platform.h"
#include "util/report.h"

namespace {

int runArguments(std::vector<std::string> arguments) {
  std::vector<char*> pointers;
  for (std::string& argument : arguments) pointers.push_back(&argument[0]);
  pointers.push_back(nullptr);
  return runCfsi(static_cast<int>(arguments.size()), pointers.data());
}

// A start from Explorer, the Start menu or an archive's association, in a
// console window of its own that closes when the program ends: with no
// arguments the user chooses an archive to show; the window says what goes
// on; a failure is shown again in a box that outlasts the window.
int runInOwnConsole(std::vector<std::string> arguments) {
  if (arguments.size() == 1) {
    std::string archive;
    if (!platform::chooseArchiveToOpen(&archive)) return 0;
    arguments = {arguments[0], "view", archive};
  }
  if (arguments.size() == 3 && arguments[1] == "view") {
    const std::string& archive = arguments[2];
    const std::size_t slash = platform::lastFolderSeparator(archive);
    const std::string name = printable(
        slash == std::string::npos ? archive : archive.substr(slash + 1));
    platform::setConsoleTitle(name + " - cfsi viewer");
    platform::tellInConsole("Showing " + name +
                            " in your browser. Close this window to stop.\n\n");
  }
  platform::stopCleanlyWhenConsoleCloses();
  std::string failures;
  copyErrorsTo(&failures);
  const int status = runArguments(std::move(arguments));
  copyErrorsTo(nullptr);
  if (status != 0 && !failures.empty())
    platform::showFailureMessage("cfsi", failures);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  platform::holdStandardDescriptors();
  // A reader that goes away, or a file-size limit, must not stop an
  // extraction or a pack half-way; the commands notice the failed writes
  // themselves.
  platform::reportWriteFailuresAsErrors();
  // Stopped by a user, an extraction or a pack leaves no file half-written.
  platform::removeFilesInProgressOnStop();
  setProgramName("cfsi");
  std::vector<std::string> arguments =
      platform::commandLineArguments(argc, argv);
  if (platform::startedInOwnConsole())
    return runInOwnConsole(std::move(arguments));
  return runArguments(std::move(arguments));
}
