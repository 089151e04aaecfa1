// How a program started from the desktop rather than from a console meets
// its user: Explorer, the Start menu and a file's association start a
// console program in a console window made for it alone, which closes the
// moment the program ends. Such a start wants a file chooser instead of a
// usage text, a window that says what goes on, and failures that stay on
// screen after the window is gone. On systems without such starts the
// calls below answer "no" and do nothing.
#ifndef EXTRACTGAMEFILE_PLATFORM_LAUNCHER_H_
#define EXTRACTGAMEFILE_PLATFORM_LAUNCHER_H_

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// True when |attached|, the processes a console has as Windows lists them
// (GetConsoleProcessList), is |self| alone: Windows made that console for
// this process as it started it. A console a user opened also holds the
// shell that started the program, and a program started with no console
// at all (an empty list, as under a service or Wine without a terminal)
// has no window to speak in; both are false.
bool consoleMadeForProcess(const std::vector<std::uint32_t>& attached,
                           std::uint32_t self);

// consoleMadeForProcess for this process and its console, as the system
// tells them now; always false where there are no such consoles.
bool startedInOwnConsole();

// Asks the user for an archive to open in the system's file dialog, which
// offers "*.cfsi" files first. Sets |path| (UTF-8) and returns true when
// one was chosen; false when the dialog was cancelled or could not be
// shown, or where the system has no such dialog.
bool chooseArchiveToOpen(std::string* path);

// Shows |text| in a message box titled |title| that stays until the user
// dismisses it, over the program's console window; does nothing where the
// system has no such boxes.
void showFailureMessage(const std::string& title, const std::string& text);

// Writes |text| (UTF-8) to standard output, and when that is a console
// window, as the wide characters it shows whatever its code page.
void tellInConsole(const std::string& text);

// Names the program's console window |title|; does nothing where there is
// none.
void setConsoleTitle(const std::string& title);

// From here on, closing the console window asks the program to stop as an
// interrupt does (the stop requests' handler in place then runs: a server
// stops serving and returns, files in progress are removed) and holds the
// window's closing until the program has ended, where Windows would
// otherwise end it the moment the request is answered. Does nothing where
// consoles have no such windows.
void stopCleanlyWhenConsoleCloses();

}  // namespace platform

#endif  // EXTRACTGAMEFILE_PLATFORM_LAUNCHER_H_
