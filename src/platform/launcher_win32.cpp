// The launcher on Windows: the console's process list, the common file
// dialog, message boxes and the console's control events, all through the
// wide-character API.
#include <windows.h>
// commdlg.h needs windows.h's types first.
#include <commdlg.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/launcher.h"
#include "util/utf8.h"

namespace platform {

namespace {

std::wstring wideOf(const std::string& text) {
  const std::u16string units = utf16Of(text);
  return std::wstring(units.begin(), units.end());
}

std::string utf8OfWide(const wchar_t* text) {
  return utf8Of(std::u16string(text, text + std::wcslen(text)));
}

// A close of the console window arrives on a thread of its own; the
// process ends as soon as the handler returns. The stop request is raised
// on this thread, where the handler in place either ends the process
// itself or has the main thread wind down, and the handler then waits for
// that end, which takes this thread with it (or for Windows's own limit of
// a few seconds).
BOOL WINAPI onConsoleEvent(DWORD event) {
  if (event != CTRL_CLOSE_EVENT) return FALSE;
  std::raise(SIGBREAK);
  ::Sleep(INFINITE);
  return TRUE;
}

}  // namespace

bool startedInOwnConsole() {
  // Standard error sent elsewhere than a console (a pipe, a file) means a
  // script or another program started this one and reads what it says:
  // behave as from a console, whatever console Windows gave the process.
  DWORD mode = 0;
  if (!::GetConsoleMode(::GetStdHandle(STD_ERROR_HANDLE), &mode)) return false;
  // Two slots are enough to tell "this process alone" from anything else:
  // a longer list gives its length and fills nothing.
  DWORD listed[2] = {0, 0};
  const DWORD count = ::GetConsoleProcessList(listed, 2);
  if (count == 0 || count > 2) return false;
  return consoleMadeForProcess(
      std::vector<std::uint32_t>(listed, listed + count),
      ::GetCurrentProcessId());
}

bool chooseArchiveToOpen(std::string* path) {
  // Long paths included: the dialog fills at most this many units.
  std::vector<wchar_t> chosen(32768, L'\0');
  static const wchar_t kFilter[] =
      L"cfsi archives (*.cfsi)\0*.cfsi\0All files (*.*)\0*.*\0";
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = ::GetConsoleWindow();
  dialog.lpstrFilter = kFilter;
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = chosen.data();
  dialog.nMaxFile = static_cast<DWORD>(chosen.size());
  dialog.lpstrTitle = L"Choose an archive to show";
  dialog.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY |
                 OFN_EXPLORER | OFN_DONTADDTORECENT;
  if (!::GetOpenFileNameW(&dialog)) return false;
  *path = utf8OfWide(chosen.data());
  return !path->empty();
}

void showFailureMessage(const std::string& title, const std::string& text) {
  ::MessageBoxW(::GetConsoleWindow(), wideOf(text).c_str(),
                wideOf(title).c_str(), MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

void tellInConsole(const std::string& text) {
  std::fflush(stdout);
  const HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (output != INVALID_HANDLE_VALUE && ::GetConsoleMode(output, &mode)) {
    const std::wstring wide = wideOf(text);
    DWORD written = 0;
    ::WriteConsoleW(output, wide.data(), static_cast<DWORD>(wide.size()),
                    &written, nullptr);
    return;
  }
  std::fputs(text.c_str(), stdout);
  std::fflush(stdout);
}

void setConsoleTitle(const std::string& title) {
  ::SetConsoleTitleW(wideOf(title).c_str());
}

void stopCleanlyWhenConsoleCloses() {
  ::SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

}  // namespace platform
