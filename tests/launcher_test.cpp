// The launcher's decision whether Windows made the console for this process.
#include "platform/launcher.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Arbitrary process ids; the cases need only that they differ.
constexpr std::uint32_t kSelf = 4242;
constexpr std::uint32_t kShell = 1234;

struct ConsoleCase {
  const char* what;
  std::vector<std::uint32_t> attached;
  bool madeForProcess;
};

// A console counts as made for the process only when the attached list holds exactly that process:
// an empty list, another process alone, or any list shared with other processes, in either order,
// gives false.
TEST(Launcher, AConsoleIsMadeForTheProcessOnlyWhenItHoldsThatProcessAlone) {
  const ConsoleCase cases[] = {
      {"Explorer's start: the process alone", {kSelf}, true},
      {"no console at all", {}, false},
      {"started from a shell's console", {kShell, kSelf}, false},
      {"the shell listed after the process", {kSelf, kShell}, false},
      {"a console of another process alone", {kShell}, false},
      {"a console shared by three", {kShell, 77, kSelf}, false},
  };
  for (const ConsoleCase& c : cases) {
    EXPECT_EQ(platform::consoleMadeForProcess(c.attached, kSelf),
              c.madeForProcess)
        << c.what;
  }
}

}  // namespace
