// Tests that compare with another program (an oracle: Pillow, ImageMagick,
// nvcompress) when that program is missing. On a developer's machine such a
// test is skipped and says what it needed. Where the environment sets CI, a
// missing oracle is a failure: CI installs every one, so an install that
// went wrong must not pass as a row of skipped tests. On Windows the oracles
// are never reachable (the tests run under Wine), so they stay skipped there.
#ifndef EXTRACTGAMEFILE_TESTS_SUPPORT_ORACLE_H_
#define EXTRACTGAMEFILE_TESTS_SUPPORT_ORACLE_H_

namespace fixture {

// True when a missing oracle fails the test: CI is set and this is not
// Windows.
bool oracleRequired();

}  // namespace fixture

// Ends the calling test (or void helper) for a missing oracle: a skip, or a
// failure where fixture::oracleRequired(). For test files, which include
// GoogleTest; the support library itself does not.
#define SKIP_WITHOUT_ORACLE(why)                                     \
  do {                                                               \
    if (fixture::oracleRequired()) {                                 \
      FAIL() << why << " (CI is set, and it runs every comparison)"; \
    } else {                                                         \
      GTEST_SKIP() << why;                                           \
    }                                                                \
  } while (0)

#endif  // EXTRACTGAMEFILE_TESTS_SUPPORT_ORACLE_H_
