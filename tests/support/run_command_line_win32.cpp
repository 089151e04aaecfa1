// run_command_line LINE: starts the program of the command line LINE with
// LINE exactly as given, as Explorer starts an association's command once
// it has put the file's path in place of %1 (CreateProcessW, which leaves
// the line to the program to split), with the standard handles shared;
// waits for it and exits with its status. For tests/installer_test.sh,
// since Wine's ShellExecute does not read the user's own file types.
#include <windows.h>
// shellapi.h needs windows.h's types first.
#include <shellapi.h>

#include <cstdio>
#include <vector>

int main() {
  int count = 0;
  wchar_t** arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (arguments == nullptr || count != 2) {
    std::fprintf(stderr, "usage: run_command_line LINE\n");
    return 2;
  }
  std::vector<wchar_t> line(arguments[1],
                            arguments[1] + ::lstrlenW(arguments[1]) + 1);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0,
                        nullptr, nullptr, &startup, &process)) {
    std::fprintf(stderr,
                 "run_command_line: cannot start the line (error %lu)\n",
                 ::GetLastError());
    return 2;
  }
  ::WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 2;
  ::GetExitCodeProcess(process.hProcess, &status);
  return static_cast<int>(status);
}
