// The copy of failures that a program without a lasting window shows again.
#include "util/report.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ErrorCopy, FailuresAreCopiedWithTheProgramsNameAndOthersAreNot) {
  setProgramName("cfsi");
  std::string copy;
  copyErrorsTo(&copy);
  reportError("a.cfsi: not a cfsi archive");
  reportWarning("passed over");
  reportInfo("serving");
  reportError("cannot listen on 127.0.0.1:80: taken");
  copyErrorsTo(nullptr);
  reportError("after the copy ended");
  EXPECT_EQ(copy,
            "cfsi: a.cfsi: not a cfsi archive\n"
            "cfsi: cannot listen on 127.0.0.1:80: taken\n");
  setProgramName("extractGameFile");
}

TEST(ErrorCopy, OnlyTheLastWholeLinesWithinTheLimitAreKept) {
  setProgramName("cfsi");
  std::string copy;
  copyErrorsTo(&copy);
  const std::string filler(1000, 'x');
  for (int i = 0; i < 10; ++i) reportError(std::to_string(i) + filler);
  copyErrorsTo(nullptr);
  setProgramName("extractGameFile");
  // Each line is "cfsi: " + 1001 bytes + "\n" = 1008 bytes: four fit.
  ASSERT_EQ(copy.size(), 4u * 1008u);
  EXPECT_EQ(copy.substr(0, 7), "cfsi: 6");
  EXPECT_EQ(copy.substr(3 * 1008, 7), "cfsi: 9");
}

}  // namespace
