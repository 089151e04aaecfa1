// The copy of an entry's bytes, as a progress display follows it.
#include "engine/copy_range.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/platform_internal.h"
#include "scratch.h"

namespace {

// Keeps each amount that written reports, in order, so the test can sum them and count the
// reports.
struct Tally : CopyObserver {
  std::vector<std::uint64_t> runs;
  void written(std::uint64_t bytes) override { runs.push_back(bytes); }
};

TEST(CopyRange, AnObserverHearsOfALongCopySeveralTimesAndOfEveryByte) {
  fixture::ScratchDir dir;
  // 130 << 20 is 130 MiB, a copy long enough that at least three reports are expected.
  const std::uint64_t size = std::uint64_t{130} << 20;
  // The file is 16 bytes longer than the copy, so a copy from offset 16 ends exactly at its end.
  fixture::writeSparseFile(dir.at("in"), size + 16);
  std::int64_t inSize = 0;
  const int in = platform::openRegularFile(dir.at("in"), &inSize);
  // The reason is read at once, before createOutputFile can replace the last error.
  const std::string openError = in < 0 ? platform::lastErrorText() : "";
  const int out = platform::createOutputFile(dir.at("out"));
  ASSERT_GE(in, 0) << openError;
  ASSERT_GE(out, 0);
  Tally tally;
  observeCopies(&tally);
  std::string error;
  EXPECT_TRUE(copyRange(in, 16, size, out, &error)) << error;
  // Unset before the next copy so that it runs unobserved, and before tally leaves scope.
  observeCopies(nullptr);
  std::uint64_t total = 0;
  for (const std::uint64_t run : tally.runs) total += run;
  EXPECT_EQ(total, size);
  EXPECT_GE(tally.runs.size(), 3u);
  // Once no one observes, nothing is told.
  const std::size_t runs = tally.runs.size();
  EXPECT_TRUE(copyRange(in, 0, 16, out, &error));
  EXPECT_EQ(tally.runs.size(), runs);
  platform::closeFile(in);
  platform::closeFile(out);
}

TEST(CopyRange, AFullDiskFailsTheCopyWithTheSystemsReason) {
  const std::string full = fixture::fullDevice();
  if (full.empty()) GTEST_SKIP() << "this system has no device that is full";
  fixture::ScratchDir dir;
  fixture::writeFile(dir.at("in"), std::string(100000, 'x'));
  std::int64_t inSize = 0;
  const int in = platform::openRegularFile(dir.at("in"), &inSize);
  const std::string openError = in < 0 ? platform::lastErrorText() : "";
  const int out = platform::createOutputFile(full);
  ASSERT_GE(in, 0) << openError;
  ASSERT_GE(out, 0);
  std::string error;
  EXPECT_FALSE(copyRange(in, 0, 100000, out, &error));
  // The error text must carry the system's own wording for a full device.
  EXPECT_NE(error.find("No space left on device"), std::string::npos) << error;
  platform::closeFile(in);
  platform::closeFile(out);
}

}  // namespace
