// The one loop over the levels of a "/"-separated path, shared by every
// layer that walks one: the names rules, the folders the engine makes, the
// platform's folder calls and the commands' conflict keys.
#ifndef EXTRACTGAMEFILE_UTIL_PATH_LEVELS_H_
#define EXTRACTGAMEFILE_UTIL_PATH_LEVELS_H_

#include <cstddef>
#include <string>

// Calls |visit(begin, end)| with each level of |path| cut at "/", from the
// first: path[begin, end) is the level's name, and path[0, end) the path up
// to and including it. Empty levels count: "a//b" has three levels, "" has
// one. A visit that returns false ends the walk; forEachLevel then returns
// false, and true when every level was visited. For the folders of a path in
// the engine's normal form, "a/b" gives "a" (path[0, 1)) then "a/b"
// (path[0, 3)).
template <typename Visit>
bool forEachLevel(const std::string& path, Visit visit) {
  for (std::size_t begin = 0;;) {
    const std::size_t slash = path.find('/', begin);
    const std::size_t end = slash == std::string::npos ? path.size() : slash;
    if (!visit(begin, end)) return false;
    if (slash == std::string::npos) return true;
    begin = slash + 1;
  }
}

#endif  // EXTRACTGAMEFILE_UTIL_PATH_LEVELS_H_
