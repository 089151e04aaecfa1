// POSIX systems start programs from the desktop through a terminal of the
// user's or with no terminal at all: nothing there is made for the program
// alone.
#include <cstdio>

#include "platform/launcher.h"

namespace platform {

bool startedInOwnConsole() { return false; }

bool chooseArchiveToOpen(std::string*) { return false; }

void showFailureMessage(const std::string&, const std::string&) {}

void tellInConsole(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  std::fflush(stdout);
}

void setConsoleTitle(const std::string&) {}

void stopCleanlyWhenConsoleCloses() {}

}  // namespace platform
