// The rules of the platform layer that every system shares.
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <csignal>
#include <vector>

namespace {

extern "C" void onStop(int) {}

using Handler = void (*)(int);

// Sets |sig|'s action to |action| and returns the one it had.
Handler swap(int sig, Handler action) { return std::signal(sig, action); }

// The action |sig| has now, left as it is.
Handler actionOf(int sig) {
  const Handler now = swap(sig, SIG_DFL);
  swap(sig, now);
  return now;
}

TEST(StopSignals, ARequestIgnoredFromTheStartStaysIgnored) {
  // As under nohup: the first stop request is ignored, the others are not.
  const std::vector<int> stops = platform::stopSignals();
  ASSERT_GE(stops.size(), 2u);
  std::vector<Handler> before;
  for (const int sig : stops) before.push_back(swap(sig, SIG_DFL));
  swap(stops[0], SIG_IGN);

  platform::removeFilesInProgressOnStop();
  EXPECT_EQ(actionOf(stops[0]), SIG_IGN);
  for (std::size_t i = 1; i < stops.size(); ++i) {
    EXPECT_NE(actionOf(stops[i]), SIG_DFL) << stops[i];
    EXPECT_NE(actionOf(stops[i]), SIG_IGN) << stops[i];
  }

  platform::releaseStopSignals();
  EXPECT_EQ(actionOf(stops[0]), SIG_IGN);
  for (std::size_t i = 1; i < stops.size(); ++i)
    EXPECT_EQ(actionOf(stops[i]), SIG_DFL) << stops[i];

  for (std::size_t i = 0; i < stops.size(); ++i) swap(stops[i], before[i]);
}

TEST(StopSignals, ReleasingGivesBackTheHandlerThereBeforeTheCatch) {
  // A program's own handler, set before the files in progress were watched
  // for, is the one a release brings back, not the default action.
  const std::vector<int> stops = platform::stopSignals();
  std::vector<Handler> before;
  for (const int sig : stops) before.push_back(swap(sig, onStop));

  platform::removeFilesInProgressOnStop();
  for (const int sig : stops) EXPECT_NE(actionOf(sig), onStop) << sig;
  // Caught twice, it still gives back the program's handler, not its own.
  platform::removeFilesInProgressOnStop();

  platform::releaseStopSignals();
  for (const int sig : stops) EXPECT_EQ(actionOf(sig), onStop) << sig;

  for (std::size_t i = 0; i < stops.size(); ++i) swap(stops[i], before[i]);
}

}  // namespace
