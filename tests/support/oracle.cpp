/*
 * Decides whether a missing oracle fails a test instead of skipping it.
 */
#include "oracle.h"

#include <cstdlib>

namespace fixture {

bool oracleRequired() {
#ifdef _WIN32
  return false;
#else
  const char* ci = std::getenv("CI");
  return ci != nullptr && *ci != '\0';
#endif
}

}  // namespace fixture
